#pragma once
// Fields: the value objects of a dataset's current record, their list
// (TFields), and the field and index definitions (TFieldDefs, TIndexDefs).
//
// A field reads and writes its value through its dataset (GetFieldData /
// SetFieldData), in the buffer form of ValueForms.h; the field converts
// between that form and the accessors (AsString, AsInteger, AsCurrency,
// AsDateTime, Value ...). Text is UTF-8 at the accessors and Windows-1252
// in the buffer: text with no Windows-1252 form is refused with
// EConvertError (SNoWindows1252Form) before anything is written. An empty
// text written to a string field makes it null (the engine keeps no empty
// non-null strings).
//
// Kinds: fkData (a column of the record), fkCalculated (computed by
// OnCalcFields into the dataset's calculated-field area), fkLookup (looked
// up in LookupDataSet: the current values of KeyFields are searched in its
// LookupKeyFields and LookupResultField's value is shown), fkInternalCalc.
//
// Accessors a field does not support raise EDatabaseError "Cannot access
// field '%s' as type %s". Writing checks the dataset's state and the
// field's ReadOnly through the dataset; OnValidate runs before a value is
// stored (the dataset calls Validate), OnChange after.
//
// Ownership: a field belongs to its owner component (the dataset for
// default fields, a data module for persistent ones) and is listed in its
// dataset's Fields while DataSet is set.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/Variant.h"

namespace tarvel::data {

class TDataSet;
class TStrings;
class TStream;

// Ordinals are stored in legacy parameter data: do not reorder.
enum TFieldType : std::uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
  ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo,
  ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT,
  ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid,
  ftTimeStamp, ftFMTBcd
};
std::string FieldTypeName(TFieldType Type);

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

class TField : public TComponent {
 public:
  explicit TField(TComponent* AOwner);
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  TDataSet* DataSet() const { return FDataSet; }
  // Adds the field to the dataset's Fields (removing it from the old one).
  // REQUIRES: the dataset is closed.
  void SetDataSet(TDataSet* Value);

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value) { FFieldName = Value; }
  int FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind Value) { FFieldKind = Value; }
  bool Calculated() const { return FFieldKind == TFieldKind::fkCalculated; }
  bool Lookup() const { return FFieldKind == TFieldKind::fkLookup; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  virtual void SetSize(int Value) { FSize = Value; }
  // Bytes of the field's value in a record buffer.
  virtual int DataSize() const { return 0; }
  bool IsBlob() const;
  // Offset of the value in the dataset's calculated-field area (calculated
  // and lookup fields; set when the fields are bound).
  int Offset() const { return FOffset; }

  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // DisplayLabel, or FieldName when it is empty.
  std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const std::string& Value);
  std::string DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }
  void SetDisplayWidth(int Value) { FDisplayWidth = Value; }
  const std::string& Origin() const { return FOrigin; }
  void SetOrigin(const std::string& Value) { FOrigin = Value; }
  const std::string& DefaultExpression() const { return FDefaultExpression; }
  void SetDefaultExpression(const std::string& Value) { FDefaultExpression = Value; }
  int Index() const;
  // A key field of the dataset's active index.
  bool IsIndexField() const;

  // Lookup definition (fkLookup).
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* Value);
  std::string KeyFields, LookupKeyFields, LookupResultField;

  // Value access.
  bool IsNull() const;
  void Clear() { ClearImpl(); }
  std::string AsString() const { return GetAsString(); }
  void SetAsString(const std::string& Value) { SetAsStringImpl(Value); }
  std::int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(std::int32_t Value) { SetAsIntegerImpl(Value); }
  std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(std::int64_t Value) { SetAsLargeIntImpl(Value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double Value) { SetAsFloatImpl(Value); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(Currency Value) { SetAsCurrencyImpl(Value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool Value) { SetAsBooleanImpl(Value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime Value) { SetAsDateTimeImpl(Value); }
  TVariant Value() const { return IsNull() ? TVariant::Null() : GetAsVariant(); }
  void SetValue(const TVariant& Value);
  TVariant AsVariant() const { return Value(); }
  void SetAsVariant(const TVariant& V) { SetValue(V); }
  // The value before the current edit (dsOldValue), the value as being
  // edited (dsNewValue; writable) and the record's current value in the
  // table (dsCurValue), through the dataset's state field values.
  TVariant OldValue() const;
  TVariant NewValue() const;
  void SetNewValue(const TVariant& Value);
  TVariant CurValue() const;
  // Text for editing (Text) and for display (DisplayText); OnGetText and
  // OnSetText replace the conversion.
  std::string Text() const { return GetTextValue(false); }
  std::string DisplayText() const { return GetTextValue(true); }
  void SetText(const std::string& Value);
  // Assigns a value of any kind (the field's generic assignment).
  void AssignValue(const TVariant& Value) { SetValue(Value); }
  // Field: its value (null copies as null); TStrings: the lines as text
  // (memo and string fields).
  void Assign(const TPersistent& Source) override;
  // Runs OnValidate with the value about to be stored (buffer form,
  // nullptr for null).
  void Validate(const void* Buffer);

  // Raw buffer-form access through the dataset. GetData answers whether the
  // value is not null; Buffer may be nullptr to ask only that.
  bool GetData(void* Buffer) const;
  void SetData(const void* Buffer);

  std::function<void(TField*)> OnChange;
  std::function<void(TField*)> OnValidate;
  std::function<void(TField*, std::string& Text, bool DisplayText)> OnGetText;
  std::function<void(TField*, const std::string& Text)> OnSetText;

  // Called by the dataset.
  void Bind(bool Binding);
  void SetFieldNo(int Value) { FFieldNo = Value; }
  void SetOffset(int Value) { FOffset = Value; }
  void Change() {
    if (OnChange) OnChange(this);
  }
  // Reads the value into a scratch buffer of DataSize bytes.
  bool ReadBuffer(std::vector<std::uint8_t>& Buffer) const;

 protected:
  void SetDataType(TFieldType Value) { FDataType = Value; }
  virtual int DefaultDisplayWidth() const { return 10; }
  virtual std::string GetAsString() const;
  virtual void ClearImpl() { SetData(nullptr); }
  virtual void SetAsStringImpl(const std::string& Value);
  virtual std::int32_t GetAsInteger() const;
  virtual void SetAsIntegerImpl(std::int32_t Value);
  virtual std::int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntImpl(std::int64_t Value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatImpl(double Value);
  virtual Currency GetAsCurrency() const;
  virtual void SetAsCurrencyImpl(Currency Value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanImpl(bool Value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeImpl(TDateTime Value);
  virtual TVariant GetAsVariant() const;
  virtual void SetVarValue(const TVariant& Value);
  virtual std::string GetText(bool DisplayText) const { return GetAsString(); }
  void Notification(TComponent* AComponent, TOperation Operation) override;
  [[noreturn]] void AccessError(const std::string& TypeName) const;
  [[noreturn]] void RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const;

 private:
  friend class TDataSet;
  std::string GetTextValue(bool Display) const;
  TDataSet* FDataSet = nullptr;
  TDataSet* FLookupDataSet = nullptr;
  std::string FFieldName, FDisplayLabel, FOrigin, FDefaultExpression;
  int FFieldNo = 0;
  int FSize = 0;
  int FOffset = 0;
  int FDisplayWidth = 0;
  TFieldKind FFieldKind = TFieldKind::fkData;
  TFieldType FDataType = ftUnknown;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  bool FValidating = false;
  const void* FValidateBuffer = nullptr;
};

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner);
  std::string ClassName() const override { return "TStringField"; }
  int DataSize() const override { return Size() + 1; }
  // The text as the buffer holds it (Windows-1252).
  std::string AsBufferText() const;
  bool FixedChar() const { return DataType() == ftFixedChar; }
  void SetFixedChar(bool Value) { SetDataType(Value ? ftFixedChar : ftString); }

 protected:
  int DefaultDisplayWidth() const override { return Size(); }
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsStringImpl(std::to_string(Value)); }
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(std::int64_t Value) override { SetAsStringImpl(std::to_string(Value)); }
  double GetAsFloat() const override;
  void SetAsFloatImpl(double Value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanImpl(bool Value) override { SetAsStringImpl(Value ? "T" : "F"); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeImpl(TDateTime Value) override;
  TVariant GetAsVariant() const override { return TVariant::FromString(GetAsString()); }
  void SetVarValue(const TVariant& Value) override { SetAsStringImpl(Value.AsString()); }
};

// A string field that holds a GUID in its text form ("{...}"): Size 38.
class TGuidField : public TStringField {
 public:
  explicit TGuidField(TComponent* AOwner);
  std::string ClassName() const override { return "TGuidField"; }
};

// A string field of the wide-string type (the text is UTF-8 like every
// other string field's).
class TWideStringField : public TStringField {
 public:
  explicit TWideStringField(TComponent* AOwner);
  std::string ClassName() const override { return "TWideStringField"; }
};

// Integer kinds share one implementation: the value is read as a 64-bit
// integer and range-checked against the kind's limits (and MinValue /
// MaxValue when either is non-zero) on writing.
class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* AOwner);
  std::string ClassName() const override { return "TIntegerField"; }
  int DataSize() const override;
  std::int64_t MinValue = 0, MaxValue = 0;

 protected:
  TIntegerField(TComponent* AOwner, TFieldType Type);
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsLargeIntImpl(Value); }
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntImpl(std::int64_t Value) override;
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloatImpl(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrencyImpl(Currency Value) override;
  bool GetAsBoolean() const override { return GetAsLargeInt() != 0; }
  TVariant GetAsVariant() const override;
  void SetVarValue(const TVariant& Value) override { SetAsLargeIntImpl(Value.AsInt64()); }
  void Limits(std::int64_t& Min, std::int64_t& Max) const;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint) {}
  std::string ClassName() const override { return "TSmallintField"; }
};
class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* AOwner) : TIntegerField(AOwner, ftWord) {}
  std::string ClassName() const override { return "TWordField"; }
};
class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner, ftAutoInc) {}
  std::string ClassName() const override { return "TAutoIncField"; }
};
class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(TComponent* AOwner) : TIntegerField(AOwner, ftLargeint) {}
  std::string ClassName() const override { return "TLargeintField"; }

 protected:
  int DefaultDisplayWidth() const override { return 15; }
};

// Floats; Currency marks a money amount (TCurrencyField sets it): its
// display text has CurrencyDecimals decimals and the currency string.
class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* AOwner);
  std::string ClassName() const override { return "TFloatField"; }
  int DataSize() const override { return 8; }
  bool Currency_ = false;
  int Precision = 15;
  double MinValue = 0, MaxValue = 0;

 protected:
  TFloatField(TComponent* AOwner, TFieldType Type);
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsFloatImpl(Value); }
  void SetAsLargeIntImpl(std::int64_t Value) override { SetAsFloatImpl(static_cast<double>(Value)); }
  double GetAsFloat() const override;
  void SetAsFloatImpl(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrencyImpl(Currency Value) override { SetAsFloatImpl(CurrToDouble(Value)); }
  TVariant GetAsVariant() const override { return TVariant::FromDouble(GetAsFloat()); }
  void SetVarValue(const TVariant& Value) override { SetAsFloatImpl(Value.AsDouble()); }
  std::string GetText(bool DisplayText) const override;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* AOwner) : TFloatField(AOwner, ftCurrency) { Currency_ = true; }
  std::string ClassName() const override { return "TCurrencyField"; }
};

// BCD: the 34-byte BCD in the buffer; Size is the number of decimals
// (default 4), Precision the digits (0: no limit). Values are exact
// Currency amounts; AsFloat converts.
class TBCDField : public TField {
 public:
  explicit TBCDField(TComponent* AOwner);
  std::string ClassName() const override { return "TBCDField"; }
  int DataSize() const override { return 34; }
  int Precision = 0;
  bool Currency_ = false;
  Currency MinValue = 0, MaxValue = 0;

 protected:
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
  std::int32_t GetAsInteger() const override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsCurrencyImpl(Currency{Value} * kCurrencyScale); }
  void SetAsLargeIntImpl(std::int64_t Value) override;
  double GetAsFloat() const override { return CurrToDouble(GetAsCurrency()); }
  void SetAsFloatImpl(double Value) override;
  Currency GetAsCurrency() const override;
  void SetAsCurrencyImpl(Currency Value) override;
  TVariant GetAsVariant() const override { return TVariant::FromCurrency(GetAsCurrency()); }
  void SetVarValue(const TVariant& Value) override { SetAsCurrencyImpl(Value.AsCurrency()); }
  std::string GetText(bool DisplayText) const override;
};

// Boolean: the 16-bit word; text "True" / "False" (DisplayValues
// "Yes;No" form: the first for true, the second for false).
class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* AOwner);
  std::string ClassName() const override { return "TBooleanField"; }
  int DataSize() const override { return 2; }
  void SetDisplayValues(const std::string& Value);

 protected:
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanImpl(bool Value) override;
  std::int32_t GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
  void SetAsIntegerImpl(std::int32_t Value) override { SetAsBooleanImpl(Value != 0); }
  TVariant GetAsVariant() const override { return TVariant::FromBool(GetAsBoolean()); }
  void SetVarValue(const TVariant& Value) override { SetAsBooleanImpl(Value.AsBoolean()); }

 private:
  std::string FTrueText = "True", FFalseText = "False";
};

// Date (day number), time (milliseconds) and date-time (milliseconds of
// day x 86,400,000 + time) fields. Text follows the format settings.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* AOwner);
  std::string ClassName() const override { return "TDateTimeField"; }
  int DataSize() const override;
  std::string DisplayFormat;

 protected:
  TDateTimeField(TComponent* AOwner, TFieldType Type);
  std::string GetAsString() const override { return GetText(false); }
  void SetAsStringImpl(const std::string& Value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatImpl(double Value) override { SetAsDateTimeImpl(Value); }
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeImpl(TDateTime Value) override;
  TVariant GetAsVariant() const override { return TVariant::FromDate(GetAsDateTime()); }
  void SetVarValue(const TVariant& Value) override { SetAsDateTimeImpl(Value.AsDateTime()); }
  std::string GetText(bool DisplayText) const override;
};
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}
  std::string ClassName() const override { return "TDateField"; }
};
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}
  std::string ClassName() const override { return "TTimeField"; }
};

// Fixed bytes (ftBytes, Size bytes) and variable bytes (ftVarBytes: a
// 16-bit length, then up to Size bytes). Values are raw byte strings.
class TBinaryField : public TField {
 public:
  explicit TBinaryField(TComponent* AOwner, TFieldType Type = ftBytes);
  std::string ClassName() const override { return DataType() == ftVarBytes ? "TVarBytesField" : "TBytesField"; }
  int DataSize() const override { return DataType() == ftVarBytes ? Size() + 2 : Size(); }

 protected:
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
  TVariant GetAsVariant() const override { return TVariant::FromString(GetAsString(), varString); }
  void SetVarValue(const TVariant& Value) override { SetAsStringImpl(Value.AsString()); }
};
class TBytesField : public TBinaryField {
 public:
  explicit TBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftBytes) {}
};
class TVarBytesField : public TBinaryField {
 public:
  explicit TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftVarBytes) {}
};

// BLOB fields read and write through the dataset's BLOB streams. Memo
// text is UTF-8 at the accessors and Windows-1252 in the BLOB; other
// BLOBs are raw bytes.
class TBlobField : public TField {
 public:
  explicit TBlobField(TComponent* AOwner, TFieldType Type = ftBlob);
  std::string ClassName() const override;
  // The raw BLOB bytes.
  std::string AsBytes() const;
  void SetAsBytes(const std::string& Value);
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  bool Modified = false;

 protected:
  std::string GetAsString() const override;
  void SetAsStringImpl(const std::string& Value) override;
  TVariant GetAsVariant() const override { return TVariant::FromString(GetAsString(), IsMemo() ? varUString : varString); }
  void SetVarValue(const TVariant& Value) override { SetAsStringImpl(Value.AsString()); }
  std::string GetText(bool DisplayText) const override;
  // The BLOB itself is emptied: the record's BLOB buffer, not only its
  // null flag, is what a post stores.
  void ClearImpl() override { SetAsBytes({}); }

 private:
  bool IsMemo() const { return DataType() == ftMemo || DataType() == ftFmtMemo; }
};
class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* AOwner) : TBlobField(AOwner, ftMemo) {}
};
class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* AOwner) : TBlobField(AOwner, ftGraphic) {}
};

// A new field of the class for Type (nullptr for types with no class).
TField* CreateFieldOfType(TFieldType Type, TComponent* AOwner);
// The maker of a field class: a new field of that class owned by AOwner.
using TFieldClass = TField* (*)(TComponent* AOwner);
// The class for Type (as CreateFieldOfType), or nullptr when it has none.
TFieldClass FieldClassOf(TFieldType Type);

// The fields of a dataset, in order.
class TFields {
 public:
  explicit TFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}
  int Count() const { return static_cast<int>(FList.size()); }
  TField* operator[](int Index) const;
  TField* Fields(int Index) const { return (*this)[Index]; }
  void Add(TField* Field);
  void Remove(TField* Field);
  void Clear() { FList.clear(); }
  int IndexOf(const TField* Field) const;
  TField* FindField(const std::string& FieldName) const;
  // FindField, else EDatabaseError "Field '%s' not found".
  TField* FieldByName(const std::string& FieldName) const;
  TField* FieldByNumber(int FieldNo) const;
  void SetFieldIndex(TField* Field, int Value);
  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

 private:
  TDataSet* FDataSet;
  std::vector<TField*> FList;
};

// ---- Definitions

enum TFieldAttribute : std::uint8_t { faHiddenCol = 1, faReadonly = 2, faRequired = 4, faLink = 8, faUnNamed = 16, faFixed = 32 };

class TFieldDefs;

class TFieldDef : public TNamedItem {
 public:
  explicit TFieldDef(TCollection* Owner) : TNamedItem(Owner) {}
  std::string ClassName() const override { return "TFieldDef"; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType Value);
  int Size() const { return FSize; }
  void SetSize(int Value) { FSize = Value; }
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value) { FPrecision = Value; }
  std::uint8_t Attributes() const { return FAttributes; }
  void SetAttributes(std::uint8_t Value) { FAttributes = Value; }
  bool Required() const { return (FAttributes & faRequired) != 0; }
  void SetRequired(bool Value);
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int Value) { FFieldNo = Value; }
  // A new field of the definition's class, owned by Owner, on the
  // definition's dataset.
  TField* CreateField(TComponent* Owner) const;
  void Assign(const TPersistent& Source) override;

 private:
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FPrecision = 0;
  std::uint8_t FAttributes = 0;
  int FFieldNo = 0;
};

// Field definitions of a dataset; Update reads them from the dataset
// (InitFieldDefs) when they are out of date.
class TFieldDefs : public TCollection {
 public:
  explicit TFieldDefs(TDataSet* ADataSet);
  std::string ClassName() const override { return "TFieldDefs"; }
  TFieldDef* Items(int Index) const { return static_cast<TFieldDef*>(TCollection::Items(Index)); }
  TFieldDef* operator[](int Index) const { return Items(Index); }
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // A name already present raises "Duplicate field name '%s'".
  TFieldDef* Add(const std::string& Name, TFieldType DataType, int Size = 0, bool Required = false);
  TFieldDef* Find(const std::string& Name) const;  // else "Field '%s' not found"
  int IndexOf(const std::string& Name) const;
  void Update();
  bool Updated = false;
  TDataSet* DataSet() const { return FDataSet; }

 protected:
  void Update(TCollectionItem* Item) override { Updated = false; }

 private:
  TDataSet* FDataSet;
};

enum TIndexOption : std::uint8_t {
  ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16, ixNonMaintained = 32
};

class TIndexDef : public TNamedItem {
 public:
  explicit TIndexDef(TCollection* Owner) : TNamedItem(Owner) {}
  std::string ClassName() const override { return "TIndexDef"; }
  // Key field names separated by ';' (empty for an expression index).
  std::string Fields() const { return (FOptions & ixExpression) ? std::string() : FFields; }
  void SetFields(const std::string& Value) { FFields = Value; }
  const std::string& Expression() const { return FFields; }
  std::uint8_t Options() const { return FOptions; }
  void SetOptions(std::uint8_t Value) { FOptions = Value; }
  std::string DescFields;
  std::string CaseInsFields;
  void Assign(const TPersistent& Source) override;

 private:
  std::string FFields;
  std::uint8_t FOptions = 0;
};

class TIndexDefs : public TCollection {
 public:
  explicit TIndexDefs(TDataSet* ADataSet);
  std::string ClassName() const override { return "TIndexDefs"; }
  TIndexDef* Items(int Index) const { return static_cast<TIndexDef*>(TCollection::Items(Index)); }
  TIndexDef* operator[](int Index) const { return Items(Index); }
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  // A name already present raises "Duplicate index name '%s'".
  TIndexDef* Add(const std::string& Name, const std::string& Fields, std::uint8_t Options);
  TIndexDef* Find(const std::string& Name) const;  // else "Index '%s' not found"
  int IndexOf(const std::string& Name) const;
  // The index whose fields are exactly Fields (case-insensitive names), or
  // nullptr.
  TIndexDef* FindIndexForFields(const std::string& Fields) const;
  // The first index whose leading fields are Fields and whose case
  // sensitivity matches; nullptr when none.
  TIndexDef* GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const;
  void Update();
  bool Updated = false;

 protected:
  void Update(TCollectionItem* Item) override { Updated = false; }

 private:
  TDataSet* FDataSet;
};

// Splits a ';'-separated list of names (blanks around names dropped).
std::vector<std::string> SplitFieldNames(const std::string& Names);

}  // namespace tarvel::data
