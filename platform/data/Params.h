#pragma once
// TParam / TParams: named, typed values handed to statements, providers and
// procedures (the platform's parameters).
//
// A TParam holds one value as a TVariant with a TFieldType (DataType) and a
// TParamType. A new parameter has DataType ftUnknown, an unassigned value,
// IsNull true and Bound false.
//
// Values. SetValue: Bound := the value is not unassigned; the parameter is
// null when the value is unassigned or null; while DataType is ftUnknown it
// is taken from the variant's type code:
//   smallint (2), byte (17)            ftSmallint
//   integer (3), long word (19)        ftInteger
//   single (4), double (5)             ftFloat
//   currency (6)                       ftBCD
//   date (7)                           ftDateTime
//   OLE / 8-bit / Unicode string       ftString
//   boolean (11)                       ftBoolean
//   word (18)                          ftWord
//   64-bit integer (20)                ftLargeint
//   any other                          stays ftUnknown
// The typed writers set their own DataType first (AsString ftString,
// AsMemo ftMemo, AsBlob ftBlob, AsInteger ftInteger, AsSmallInt
// ftSmallint, AsWord ftWord, AsLargeInt ftLargeint, AsFloat ftFloat,
// AsCurrency ftCurrency, AsBCD ftBCD, AsBoolean ftBoolean, AsDate ftDate,
// AsTime ftTime, AsDateTime ftDateTime); SetText keeps DataType. The typed
// readers give 0, 0.0, false or an empty text for a null parameter, else
// the value converted by the variant rules (EConvertError when it does not
// convert); AsString of a boolean parameter is "True" or "False".
//
// Text is UTF-8. Text with no Windows-1252 form (the form in which it
// reaches the engine) is refused with EConvertError (SNoWindows1252Form)
// wherever it enters a parameter (SetValue with a text, AsString, AsMemo,
// Text), and the parameter keeps its old value. AsBlob holds raw bytes
// (variant code varString) and is never converted.
//
// Writing DataType clears the value, except while the owning component is
// at design time: then a value that is not null is converted to the
// variant type of the new field type, or cleared when it does not convert.
//
// Clear: null and unassigned (Bound unchanged). Assign copies a TParam
// (DataType, value or Clear, Bound, Name, and ParamType when this one's is
// ptUnknown), a TField (AssignField) or a TStrings (AsMemo := its text);
// AssignTo a TField sets the field's Value.
//
// TParams: the collection; names are found without regard to case in the
// user's locale (AnsiCompareText). Not thread-safe.

#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"

namespace tarvel::data {

class TParams;

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam : public TCollectionItem {
 public:
  explicit TParam(TCollection* ACollection);
  TParam(TParams* AParams, TParamType AParamType);
  std::string ClassName() const override { return "TParam"; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value);
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType Value) { FParamType = Value; }
  bool Bound() const { return FBound; }
  void SetBound(bool Value) { FBound = Value; }
  // Name, else the collection item's default.
  std::string DisplayName() const override;

  TVariant Value() const { return FData; }
  void SetValue(const TVariant& Value);
  bool IsNull() const { return FNull || FData.IsEmptyOrNull(); }
  void Clear();

  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency Value);
  Currency AsBCD() const { return AsCurrency(); }
  void SetAsBCD(Currency Value);
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t Value);
  std::int32_t AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(std::int32_t Value);
  std::int32_t AsWord() const { return AsInteger(); }
  void SetAsWord(std::int32_t Value);
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t Value);
  std::string AsString() const;
  void SetAsString(const std::string& Value);
  std::string AsMemo() const;
  void SetAsMemo(const std::string& Value);
  // Raw bytes.
  std::string AsBlob() const { return AsString(); }
  void SetAsBlob(const std::string& Value);
  TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(TDateTime Value);
  TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(TDateTime Value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime Value);
  std::string Text() const { return AsString(); }
  void SetText(const std::string& Value);

  void Assign(const TPersistent& Source) override;
  // Nothing for a null Field; else AssignFieldValue (Field, its value) and
  // Name := its FieldName.
  void AssignField(const TField* Field);
  // DataType := the field's (clearing the value), then the value or Clear;
  // Bound := true. Nothing for a null Field.
  void AssignFieldValue(const TField* Field, const TVariant& Value);
  // Same variant type and (unless unassigned) equal values; equal Name
  // (letter case counts), DataType, ParamType, IsNull and Bound.
  bool IsEqual(const TParam& Value) const;

 protected:
  bool AssignTo(TPersistent& Dest) const override;

 private:
  void StoreValue(const TVariant& Value);
  void AssignParam(const TParam& Param);
  bool Designing() const;

  TVariant FData;
  bool FNull = true;
  std::string FName;
  TFieldType FDataType = ftUnknown;
  TParamType FParamType = TParamType::ptUnknown;
  bool FBound = false;
};

class TParams : public TCollection {
 public:
  // Owner: the component the parameters belong to (messages name it), or
  // nullptr.
  explicit TParams(TPersistent* AOwner = nullptr);
  std::string ClassName() const override { return "TParams"; }

  TParam* Items(int Index) const { return static_cast<TParam*>(TCollection::Items(Index)); }
  TParam* operator[](int Index) const { return Items(Index); }

  TParam* CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType);
  void AddParam(TParam* Value);
  void RemoveParam(TParam* Value);
  // The first parameter of that name (AnsiCompareText), or nullptr.
  TParam* FindParam(const std::string& Value) const;
  // FindParam, else EDatabaseError "Parameter '%s' not found" (with the
  // owner component's name when it has one).
  TParam* ParamByName(const std::string& Value) const;
  // Names separated by ';' give a variant array (bounds 0 .. n - 1) of their
  // values; a single name its value. Writing assigns element i of an array
  // to the i-th name (a single name takes the value itself).
  TVariant ParamValues(const std::string& ParamName) const;
  void SetParamValues(const std::string& ParamName, const TVariant& Value);
  // Each parameter of Value is assigned to the parameter of this list with
  // the same name, when there is one; the others are left alone.
  void AssignValues(const TParams& Value);
  bool IsEqual(const TParams& Value) const;

 private:
  std::vector<TParam*> ParamList(const std::string& ParamNames) const;
};

}  // namespace tarvel::data
