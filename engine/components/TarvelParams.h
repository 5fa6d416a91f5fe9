#pragma once
// TTarvelParams / TTarvelParam: the named, typed values that travel with
// SQL statements, custom-function calls and server procedures.
//
// A query owns one list as its Params: the entries come from the parameter
// markers of its SQL text (ParseSQL), the application sets them
// (ParamByName (..).SetAsDate ...), a master dataset may fill them, and
// BuildParameterBuffers packs them in the engine's value layout when a
// statement runs.
//
// Repeated names. A marker used twice in a statement gives two entries of
// the same name. Each entry's value state (DataType, value, null and bound
// flags) lives in its reference parameter: the list's first entry of that
// name (an entry without a name or list is its own reference). Items (i)
// answers the reference of entry i, and every reader and writer of the
// value state works on the reference, so all entries of a name share one
// type and value. Any change of the list forgets the references.
//
// Values. SetValue: Bound := the value is not unassigned; null when it is
// unassigned or null; while DataType is ftUnknown it is taken from the
// variant's type code (smallint and byte ftSmallint; integer and long word
// ftInteger; single and double ftFloat; currency ftBCD; date ftDateTime;
// the string codes ftString; boolean ftBoolean; word ftWord; 64-bit
// ftLargeint; any other stays ftUnknown). The typed writers set their own
// DataType first (AsString ftString, AsMemo ftMemo, AsBlob ftBlob, ...,
// AsDate ftDate, AsTime ftTime, AsDateTime ftDateTime); Text keeps it.
// Readers give 0, false or an empty text for a null value. Writing
// DataType clears the value, except at design time, when a value that is
// not null is converted to the new type (cleared when it does not convert).
//
// Text is UTF-8 (the engine gets the Windows-1252 form); text with no
// Windows-1252 form is refused with EConvertError and the value stays.
// AsBlob holds raw bytes and is never converted.
//
// Engine value layout (GetDataSize / GetData / SetData), one value:
//
//   DataType                     size        bytes
//   ftSmallint, ftWord           2           16-bit integer
//   ftBoolean                    2           16-bit 1 or 0
//   ftInteger, ftAutoInc         4           32-bit integer
//   ftDate                       4           32-bit day number (1 January
//                                            of year 1 = day 1)
//   ftTime                       4           32-bit milliseconds since
//                                            midnight
//   ftFloat, ftCurrency          8           double (currency as its value,
//                                            read back rounded to 4 places)
//   ftDateTime                   8           double: milliseconds since the
//                                            start of day 1
//   ftLargeint                   8           64-bit integer
//   ftBCD                        34          BCD record, 4 decimals
//   ftBytes, ftVarBytes          n           the bytes of an array value
//                                            (0 for other values; never read)
//   ftBlob .. ftTypedBinary      n           the bytes (memo: Windows-1252)
//   ftString, ftFixedChar,       n + 1       Windows-1252 text and a zero
//     ftWideString, ftGuid,
//     ftMemo
//
// ftUnknown raises "Field '%s' is of an unknown type", every other type
// "Field '%s' is of an unsupported type".
//
// Not thread-safe: one thread uses a list.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/FieldDefinition.h"
#include "platform/data/Component.h"
#include "platform/data/Fields.h"
#include "platform/data/Params.h"
#include "platform/data/Streams.h"
#include "platform/data/Variant.h"

namespace tarvel {

class TTarvelParams;

class TTarvelParam : public data::TCollectionItem {
 public:
  explicit TTarvelParam(data::TCollection* ACollection);
  std::string ClassName() const override { return "TTarvelParam"; }

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  // Name, else the collection item's default.
  std::string DisplayName() const override;

  // ---- value state, of the reference parameter
  data::TFieldType DataType() const { return Ref().FDataType; }
  void SetDataType(data::TFieldType Value);
  data::TVariant Value() const { return Ref().FData; }
  void SetValue(const data::TVariant& Value);
  bool Bound() const { return Ref().FBound; }
  void SetBound(bool Value) { Ref().FBound = Value; }
  bool IsNull() const;
  // Null and unassigned; Bound stays.
  void Clear();

  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  data::Currency AsCurrency() const;
  void SetAsCurrency(data::Currency Value);
  data::Currency AsBCD() const { return AsCurrency(); }
  void SetAsBCD(data::Currency Value);
  std::int32_t AsInteger() const;
  void SetAsInteger(std::int32_t Value);
  std::int32_t AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(std::int32_t Value);
  std::int32_t AsWord() const { return AsInteger(); }
  void SetAsWord(std::int32_t Value);
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t Value);
  // Empty when null; "True" / "False" for ftBoolean; else the value as text.
  std::string AsString() const;
  void SetAsString(const std::string& Value);
  std::string AsMemo() const;
  void SetAsMemo(const std::string& Value);
  std::string AsBlob() const { return AsString(); }
  void SetAsBlob(const std::string& Bytes);
  data::TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(data::TDateTime Value);
  data::TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(data::TDateTime Value);
  data::TDateTime AsDateTime() const;
  void SetAsDateTime(data::TDateTime Value);
  std::string Text() const { return AsString(); }
  void SetText(const std::string& Value);

  // ---- copying
  // From a TTarvelParam or a platform TParam (type, value or Clear, Bound,
  // Name), a TField (AssignField), a TStrings (AsMemo := its text) or a
  // table or query (its table stream as BLOB bytes, SaveToStream).
  void Assign(const data::TPersistent& Source) override;
  // Nothing for a null Field; else AssignFieldValue (Field, its value) and
  // Name := its name.
  void AssignField(const data::TField* Field);
  // DataType := the field's (fixed-width strings ftFixedChar; memos of at
  // most 512 characters ftMemo, longer ones ftString), then Clear or the
  // value; Bound := true. Nothing for a null Field.
  void AssignFieldValue(const data::TField* Field, const data::TVariant& Value);
  // Same variant type and (unless unassigned) equal values, equal names
  // (letter case counts), DataType, IsNull and Bound.
  bool IsEqual(const TTarvelParam& Value) const;

  // ---- engine value layout (see the header comment)
  int GetDataSize() const;
  // REQUIRES: Buffer holds GetDataSize () bytes.
  void GetData(std::uint8_t* Buffer) const;
  // Reads one value of DataType from Size bytes (text up to its zero or
  // the end); ftBytes and ftVarBytes are unsupported.
  void SetData(const std::uint8_t* Buffer, std::size_t Size);
  // The bytes become the value of AsBlob.
  void SetBlobData(const std::uint8_t* Buffer, std::size_t Size);

  // ---- files and streams: the whole stream, from position 0, is the value
  // (bytes, not converted); DataType := BlobType.
  void LoadFromStream(data::TStream& Stream, data::TFieldType BlobType);
  void SaveToStream(data::TStream& Stream) const;
  // The file is opened for reading with others denied writing.
  void LoadFromFile(const std::string& FileName, data::TFieldType BlobType);
  // Creates or overwrites the file.
  void SaveToFile(const std::string& FileName) const;

 protected:
  // Into a TField (its Value), a platform TParam, or a table or query,
  // which loads the value's bytes as a table stream (LoadFromStream).
  bool AssignTo(data::TPersistent& Dest) const override;

 private:
  friend class TTarvelParams;
  TTarvelParam& Ref() const;
  // Stores Value in this (the reference) parameter.
  void StoreValue(const data::TVariant& Value);
  bool Designing() const;
  [[noreturn]] void TypeError() const;

  mutable TTarvelParam* FParamRef = nullptr;
  data::TVariant FData;
  bool FNull = true;
  std::string FName;
  data::TFieldType FDataType = data::ftUnknown;
  bool FBound = false;
};

// The packed form of a parameter list for TQueryStatement::ExecuteStatement:
// one zeroed 768-byte definition per parameter (FieldNum i + 1, name,
// engine type and subtype, DataSize, DataDecimals 4 for BCD, Offset) and
// one value block in which parameter i occupies DataSize + 1 bytes at its
// Offset: a not-null byte, then the value. BLOBs and strings longer than
// 512 characters travel as a BLOB (strings as memos): DataSize 8, a 32-bit
// length and the 32-bit index of the bytes in LongValues. Owns everything
// it holds.
struct TParameterBuffers {
  std::vector<std::unique_ptr<TFieldDefinition>> Definitions;
  std::vector<const TFieldDefinition*> DefinitionPointers;
  std::vector<std::uint8_t> Values;
  std::vector<std::string> LongValues;
};

class TTarvelParams : public data::TCollection {
 public:
  // Owner: the query (messages name it), or nullptr.
  explicit TTarvelParams(data::TPersistent* AOwner = nullptr);
  std::string ClassName() const override { return "TTarvelParams"; }

  // The reference parameter of entry Index (see the header comment).
  TTarvelParam* Items(int Index) const;
  TTarvelParam* operator[](int Index) const { return Items(Index); }
  // Entry Index itself.
  TTarvelParam* Entry(int Index) const { return static_cast<TTarvelParam*>(TCollection::Items(Index)); }
  // Entry Index takes a copy of Value.
  void SetItems(int Index, const TTarvelParam& Value) { Entry(Index)->Assign(Value); }

  TTarvelParam* CreateParam(data::TFieldType FldType, const std::string& ParamName);
  // The first entry of that name without regard to case, or nullptr.
  TTarvelParam* FindParam(const std::string& Value) const;
  // FindParam, else EDatabaseError "Parameter '%s' not found" (with the
  // owner component).
  TTarvelParam* ParamByName(const std::string& Value) const;
  // Names separated by ';' give a variant array (0 .. n - 1) of their
  // values, a single name its value; writing assigns element i to the
  // i-th name.
  data::TVariant ParamValues(const std::string& ParamName) const;
  void SetParamValues(const std::string& ParamName, const data::TVariant& Value);
  // Each entry of Value is copied into the entry of this list with the
  // same name, when there is one; the others stay.
  void AssignValues(const TTarvelParams& Value);
  void AssignValues(const data::TParams& Value);
  bool IsEqual(const TTarvelParams& Value) const;

  // Reads the next statement of SQL (UTF-8) from Pos, a 1-based character
  // index, into StatementText with each parameter marker (":Name",
  // ':"quoted name"', ":[bracketed name]") replaced by '?'; with DoCreate
  // the list is cleared first and takes one ftUnknown parameter per named
  // marker, in marker order. The statement ends after a ';' (not copied)
  // and the blanks and comments that follow it, or at the end of the text;
  // quoted literals, bracketed names and comments are copied unchanged and
  // end nothing. Pos then stands where the next statement starts.
  // LastLine / LastColumn receive where this statement starts, Line /
  // Column where the next one starts (both count from 1; CR LF, LF and a
  // lone CR each end a line). See SqlTextSplitting.cpp.
  void ParseSQL(const std::string& SQL, int& Pos, std::string& StatementText, bool DoCreate,
                int& LastColumn, int& LastLine, int& Column, int& Line);
  // The same on the text's Windows-1252 form (what the query keeps, so
  // that a long script is converted once, not once per statement).
  void ParseEngineSQL(const std::string& SQL, int& Pos, std::string& StatementText, bool DoCreate,
                      int& LastColumn, int& LastLine, int& Column, int& Line);

  // Packs the parameters, taken through Items, into Buffers (emptied
  // first); answers the count. A parameter without type raises "No
  // parameter type for parameter '%s'"; more than 1023 parameters, or
  // values past 65,535 bytes, raise "Too many parameters" / "Parameter
  // values too large".
  int BuildParameterBuffers(TParameterBuffers& Buffers) const;
  // The list is cleared, then one parameter per definition: Name, the
  // type from the engine's type and subtype, and the value at its Offset
  // (a BLOB's bytes from LongValues by index) or Clear. A definition whose
  // value lies outside Values, or a BLOB naming no long value, raises
  // EDatabaseError "Invalid parameter data".
  void LoadFromEngine(int Count, const TFieldDefinition* const* Definitions,
                      std::span<const std::uint8_t> Values, std::span<const std::string> LongValues);
  // Reads the legacy binary property "Data" (see the .cpp for its layout);
  // damaged data raises EStreamError "Stream read error". Cleared first.
  void ReadBinaryData(std::span<const std::uint8_t> Data);

 protected:
  // Any change of the list forgets the references.
  void Update(data::TCollectionItem* Item) override;

 private:
  std::vector<TTarvelParam*> ParamList(const std::string& ParamNames) const;
};

// The field type of an engine type and subtype (ConvertFieldDefinition,
// then ftFixedChar, ftGuid, the BLOB kinds, ftAutoInc and ftCurrency).
data::TFieldType FieldTypeFromEngine(std::uint8_t DataType, std::uint8_t SubType);

inline constexpr const char* SNoParameterType = "No parameter type for parameter '%s'";
inline constexpr const char* SUnsupportedFieldType = "Field '%s' is of an unsupported type";
inline constexpr const char* STooManyParameters = "Too many parameters";
inline constexpr const char* SParameterValuesTooLarge = "Parameter values too large";
inline constexpr const char* SInvalidParameterData = "Invalid parameter data";

}  // namespace tarvel
