/*
 * Implements named, typed parameters and their list, and converts their values to and from the
 * engine's byte layouts. The value writers and IsNull go through Ref, which leads to the first
 * parameter of the same name, so repeated names share one type, value and set of flags.
 * BuildParameterBuffers packs a list into definitions, a value buffer and long values, using
 * GetDataSize and GetData; LoadFromEngine goes back through SetData and SetBlobData.
 * ReadBinaryData reads an older stored form that uses the same value layouts. Text is UTF-8 in a
 * parameter and Windows-1252 in the engine's form, while binary values pass as bytes.
 */
#include "engine/components/TarvelParams.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DataTypes.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/EngineFieldType.h"
#include "engine/components/TarvelDefs.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelTable.h"
#include "engine/files/DataFile.h"
#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Streams.h"
#include "platform/data/Strings.h"
#include "platform/data/ValueForms.h"

namespace tarvel {

using namespace data;

namespace {

// Used by StoreValue for a parameter that has no type yet. Some kinds are folded together: a byte
// becomes ftSmallint, an unsigned 32-bit integer ftInteger, and a currency ftBCD rather than
// ftCurrency. Kinds not listed leave the type unknown.
TFieldType FieldTypeOfVariant(std::uint16_t VarType) {
  switch (VarType) {
    case varSmallint: case varByte: return ftSmallint;
    case varInteger: case varLongWord: return ftInteger;
    case varSingle: case varDouble: return ftFloat;
    case varCurrency: return ftBCD;
    case varDate: return ftDateTime;
    case varOleStr: case varString: case varUString: return ftString;
    case varBoolean: return ftBoolean;
    case varWord: return ftWord;
    case varInt64: return ftLargeint;
    default: return ftUnknown;
  }
}

// The value as the variant kind a field type holds (design-time type
// changes); false when the type has none or the value does not convert.
bool CastToFieldType(const TVariant& Value, TFieldType Type, TVariant& Result) {
  try {
    switch (Type) {
      case ftSmallint: Result = TVariant::FromSmallint(static_cast<std::int16_t>(Value.AsInteger())); return true;
      case ftInteger: case ftAutoInc: Result = TVariant::FromInt(Value.AsInteger()); return true;
      case ftWord: Result = TVariant::FromWord(static_cast<std::uint16_t>(Value.AsInteger())); return true;
      case ftBoolean: Result = TVariant::FromBool(Value.AsBoolean()); return true;
      case ftFloat: Result = TVariant::FromDouble(Value.AsDouble()); return true;
      case ftCurrency: case ftBCD: Result = TVariant::FromCurrency(Value.AsCurrency()); return true;
      case ftDate: case ftTime: case ftDateTime: Result = TVariant::FromDate(Value.AsDateTime()); return true;
      case ftLargeint: Result = TVariant::FromInt64(Value.AsInt64()); return true;
      case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo: case ftGuid:
        Result = TVariant::FromString(Value.AsString(), varString);
        return true;
      default:
        return false;
    }
  } catch (const data::EConvertError&) {
    // A failed conversion becomes false, and SetDataType then clears the value. Other exceptions
    // go on to the caller.
    return false;
  }
}

// ftBlob .. ftTypedBinary: the types packed as a BLOB.
bool IsBlobType(TFieldType Type) { return Type >= ftBlob && Type <= ftTypedBinary; }
// The BLOB types whose bytes are text.
bool IsMemoType(TFieldType Type) { return Type == ftMemo || Type == ftFmtMemo; }
// ftMemo is listed here and is a BLOB type as well, so the order of the tests matters: GetDataSize
// asks IsBlobType first and counts no terminator for a memo.
bool IsStringType(TFieldType Type) {
  return Type == ftString || Type == ftFixedChar || Type == ftWideString || Type == ftGuid || Type == ftMemo;
}
// Binary values hold raw bytes; everything else is UTF-8 text.
bool IsBinaryType(TFieldType Type) {
  return Type == ftBytes || Type == ftVarBytes || (IsBlobType(Type) && !IsMemoType(Type)) || Type == ftOraBlob;
}

// The converted text is dropped. The call is made so that an error in the conversion comes up when
// the value is written and not later, when the list is packed.
void CheckText(const std::string& Text) { (void)ToEngine(Text); }

// Copies instead of writing through a cast pointer, because a value in the packed buffer follows a
// one-byte flag and is not aligned. The caller provides sizeof(T) bytes.
template <typename T>
void Put(std::uint8_t* Buffer, T Value) {
  std::memcpy(Buffer, &Value, sizeof(T));
}
// The counterpart of Put. A buffer shorter than T is refused before anything is read; extra bytes
// are ignored.
template <typename T>
T Get(const std::uint8_t* Buffer, std::size_t Size) {
  T value{};
  if (Size < sizeof(T)) DatabaseError(SInvalidParameterData);
  std::memcpy(&value, Buffer, sizeof(T));
  return value;
}

// The 8-bit bytes of a parameter's value as the engine gets them: text in
// its Windows-1252 form, binary values as they are.
std::string EngineBytes(const TTarvelParam& Param) {
  // Null gives no bytes, so GetDataSize answers 0 for a null BLOB and 1, the terminator, for a
  // null string.
  if (Param.IsNull()) return std::string();
  return IsBinaryType(Param.DataType()) ? Param.AsBlob() : ToEngine(Param.AsString());
}

}  // namespace

// Fills in just the two type bytes of a field definition and lets the field conversion decide, so
// parameters and table fields follow one mapping.
TFieldType FieldTypeFromEngine(std::uint8_t DataType, std::uint8_t SubType) {
  TFieldDefinition definition{};
  definition.DataType = DataType;
  definition.SubType = SubType;
  return ConvertFieldDefinition(definition).DataType;
}

// ---- TTarvelParam ------------------------------------------------------------------------

TTarvelParam::TTarvelParam(TCollection* ACollection) : TCollectionItem(ACollection) {}

// The name decides which parameter holds the value. Changed leads to TTarvelParams::Update, which
// drops the cached references of the whole list, because other entries may have referred to this
// one by its old name or may match the new one.
void TTarvelParam::SetName(const std::string& Value) {
  FName = Value;
  Changed(false);
}

std::string TTarvelParam::DisplayName() const { return FName.empty() ? TCollectionItem::DisplayName() : FName; }

// Finds the parameter that holds the value for this name and keeps it in FParamRef until Update
// resets it. FindParam returns the first match without regard to case, so of "id" and "ID" both
// use the first one. A parameter without a name or a list refers to itself.
TTarvelParam& TTarvelParam::Ref() const {
  if (FParamRef != nullptr) return *FParamRef;
  auto* self = const_cast<TTarvelParam*>(this);
  const auto* params = static_cast<const TTarvelParams*>(Collection());
  TTarvelParam* ref = nullptr;
  if (params != nullptr && !FName.empty()) ref = params->FindParam(FName);
  FParamRef = ref != nullptr ? ref : self;
  return *FParamRef;
}

// True only if the list's owner is a component in design mode. With no owner, or an owner that is
// not a component, the parameter behaves as at run time.
bool TTarvelParam::Designing() const {
  const auto* params = Collection();
  if (params == nullptr) return false;
  const auto* owner = dynamic_cast<const TComponent*>(params->Owner());
  return owner != nullptr && owner->IsDesigning();
}

// Outside design mode a new type drops the value, even if the type is the same as before, so
// callers set the type first and the value after it. In design mode the value is kept if it
// converts: the text "12" becomes the integer 12 under ftInteger, while text that is no number
// leaves the parameter null.
void TTarvelParam::SetDataType(TFieldType Value) {
  TTarvelParam& ref = Ref();
  ref.FDataType = Value;
  if (Designing() && !ref.IsNull()) {
    TVariant converted;
    if (CastToFieldType(ref.FData, Value, converted))
      ref.FData = converted;
    else
      ref.Clear();
  } else {
    ref.Clear();
  }
}

// Writes into this very object, so callers resolve Ref first. An empty variant gives unbound and
// null, a Null variant gives bound and null, and any other value gives bound and not null.
void TTarvelParam::StoreValue(const TVariant& Value) {
  FBound = !Value.IsEmpty();
  FNull = Value.IsEmptyOrNull();
  // A type that is already set wins over the kind of the value: an ftInteger parameter given a
  // string stays ftInteger and keeps the string, which is converted on reading.
  if (FDataType == ftUnknown) FDataType = FieldTypeOfVariant(Value.VarType());
  FData = Value;
}

void TTarvelParam::SetValue(const TVariant& Value) {
  // Checked before anything is stored, so a failure leaves the old value in place.
  if (Value.IsString()) CheckText(Value.AsString());
  Ref().StoreValue(Value);
}

// The variant counts as well as the flag: an empty or Null variant makes the parameter null
// whatever FNull says.
bool TTarvelParam::IsNull() const {
  const TTarvelParam& ref = Ref();
  return ref.FNull || ref.FData.IsEmptyOrNull();
}

// Type, name and the bound flag stay as they are. Callers that need another bound state set it
// afterwards.
void TTarvelParam::Clear() {
  TTarvelParam& ref = Ref();
  ref.FNull = true;
  ref.FData = TVariant();
}

// These readers turn null into false or zero, so a caller that must tell null from 0 has to ask
// IsNull.
bool TTarvelParam::AsBoolean() const { return IsNull() ? false : Value().AsBoolean(); }
double TTarvelParam::AsFloat() const { return IsNull() ? 0.0 : Value().AsDouble(); }
Currency TTarvelParam::AsCurrency() const { return IsNull() ? 0 : Value().AsCurrency(); }
std::int32_t TTarvelParam::AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
std::int64_t TTarvelParam::AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
TDateTime TTarvelParam::AsDateTime() const { return IsNull() ? 0.0 : Value().AsDateTime(); }

std::string TTarvelParam::AsString() const {
  if (IsNull()) return std::string();
  // A Boolean parameter reads as one of two fixed words, whatever kind of variant it holds. AsMemo
  // has no such case and returns the variant's own text.
  if (DataType() == ftBoolean) return Value().AsBoolean() ? "True" : "False";
  return Value().AsString();
}

std::string TTarvelParam::AsMemo() const { return IsNull() ? std::string() : Value().AsString(); }

// The typed writers: the type first, then the value (both in the reference).
#define TARVEL_TYPED_WRITER(Name, ArgType, FieldType, Make) \
  void TTarvelParam::Name(ArgType Value) {                   \
    TVariant v = Make;                                       \
    TTarvelParam& ref = Ref();                               \
    ref.FDataType = FieldType;                               \
    ref.StoreValue(v);                                       \
  }
// In each writer the variant is made before the reference is touched, so a text that fails
// CheckText changes neither type nor value. SetAsBlob makes no such check, because its bytes are
// not text. SetAsSmallInt and SetAsWord keep a 32-bit integer; GetData narrows it to 16 bits.
TARVEL_TYPED_WRITER(SetAsBoolean, bool, ftBoolean, TVariant::FromBool(Value))
TARVEL_TYPED_WRITER(SetAsFloat, double, ftFloat, TVariant::FromDouble(Value))
TARVEL_TYPED_WRITER(SetAsCurrency, Currency, ftCurrency, TVariant::FromCurrency(Value))
TARVEL_TYPED_WRITER(SetAsBCD, Currency, ftBCD, TVariant::FromCurrency(Value))
TARVEL_TYPED_WRITER(SetAsInteger, std::int32_t, ftInteger, TVariant::FromInt(Value))
TARVEL_TYPED_WRITER(SetAsSmallInt, std::int32_t, ftSmallint, TVariant::FromInt(Value))
TARVEL_TYPED_WRITER(SetAsWord, std::int32_t, ftWord, TVariant::FromInt(Value))
TARVEL_TYPED_WRITER(SetAsLargeInt, std::int64_t, ftLargeint, TVariant::FromInt64(Value))
TARVEL_TYPED_WRITER(SetAsDate, TDateTime, ftDate, TVariant::FromDate(Value))
TARVEL_TYPED_WRITER(SetAsTime, TDateTime, ftTime, TVariant::FromDate(Value))
TARVEL_TYPED_WRITER(SetAsDateTime, TDateTime, ftDateTime, TVariant::FromDate(Value))
TARVEL_TYPED_WRITER(SetAsString, const std::string&, ftString, (CheckText(Value), TVariant::FromString(Value, varString)))
TARVEL_TYPED_WRITER(SetAsMemo, const std::string&, ftMemo, (CheckText(Value), TVariant::FromString(Value, varString)))
TARVEL_TYPED_WRITER(SetAsBlob, const std::string&, ftBlob, TVariant::FromString(Value, varString))
#undef TARVEL_TYPED_WRITER

void TTarvelParam::SetText(const std::string& Value) { SetValue(TVariant::FromString(Value, varString)); }

// ---- copying

namespace {
// A table or query component, which copies to and from a parameter as a
// table stream; nullptr for anything else.
TTarvelDataSet* TableOrQuery(TPersistent& Object) {
  if (auto* table = dynamic_cast<TTarvelTable*>(&Object)) return table;
  if (auto* query = dynamic_cast<TTarvelQuery*>(&Object)) return query;
  return nullptr;
}
}  // namespace

// Tries the source as a parameter of this class, a platform parameter, a field, a string list and
// a dataset, in that order, and leaves the rest to the base class.
void TTarvelParam::Assign(const TPersistent& Source) {
  if (const auto* p = dynamic_cast<const TTarvelParam*>(&Source)) {
    if (p == this) return;
    // The source is read completely before the rename, because it may stand in the same list. If
    // this entry comes before the source, taking over its name makes the source refer to this one,
    // and its value would then be read from here.
    const TFieldType type = p->DataType();
    const bool null = p->IsNull();
    const TVariant value = p->Value();
    const bool bound = p->Bound();
    const std::string name = p->Name();
    SetName(name);  // first: the name decides the reference
    TTarvelParam& ref = Ref();
    ref.FDataType = type;
    if (null)
      ref.Clear();
    else
      ref.StoreValue(value);
    // Last, because StoreValue sets the flag from the value, and the source may hold a value
    // without being bound.
    ref.FBound = bound;
    return;
  }
  if (const auto* p = dynamic_cast<const TParam*>(&Source)) {
    SetName(p->Name());
    // Taken after SetName, so that type and value go to the parameter that the new name leads to.
    TTarvelParam& ref = Ref();
    ref.FDataType = p->DataType();
    if (p->IsNull())
      ref.Clear();
    else
      ref.StoreValue(p->Value());
    ref.FBound = p->Bound();
    return;
  }
  if (const auto* f = dynamic_cast<const TField*>(&Source)) {
    AssignField(f);
    return;
  }
  if (const auto* s = dynamic_cast<const TStrings*>(&Source)) {
    SetAsMemo(s->Text());
    return;
  }
  if (TTarvelDataSet* dataSet = TableOrQuery(const_cast<TPersistent&>(Source))) {
    // The whole dataset as a table stream, held as BLOB bytes.
    data::TMemoryStream stream;
    dataSet->SaveToStream(stream);
    LoadFromStream(stream, ftBlob);
    return;
  }
  TCollectionItem::Assign(Source);
}

bool TTarvelParam::AssignTo(TPersistent& Dest) const {
  if (auto* f = dynamic_cast<TField*>(&Dest)) {
    f->SetValue(IsNull() ? TVariant::Null() : Value());
    return true;
  }
  if (auto* p = dynamic_cast<TParam*>(&Dest)) {
    auto* collection = p->Collection();
    // Groups the four changes into one notification of the target's list. EndUpdate has to run on
    // the error path too, or that list would stay in its updating state.
    if (collection != nullptr) collection->BeginUpdate();
    try {
      p->SetDataType(DataType());
      if (IsNull())
        p->Clear();
      else
        p->SetValue(Value());
      p->SetBound(Bound());
      p->SetName(Name());
    } catch (...) {
      if (collection != nullptr) collection->EndUpdate();
      throw;
    }
    if (collection != nullptr) collection->EndUpdate();
    return true;
  }
  if (TTarvelDataSet* dataSet = TableOrQuery(Dest)) {
    // The value's bytes are a table stream, loaded into the dataset.
    data::TMemoryStream stream;
    SaveToStream(stream);
    dataSet->LoadFromStream(stream);
    return true;
  }
  return TCollectionItem::AssignTo(Dest);
}

void TTarvelParam::AssignField(const TField* Field) {
  // Without a field both the value and the name stay unchanged.
  if (Field == nullptr) return;
  AssignFieldValue(Field, Field->Value());
  SetName(Field->FieldName());
}

// Takes the type from the field and the value from the caller, so the value need not be the one
// the field holds at the moment.
void TTarvelParam::AssignFieldValue(const TField* Field, const TVariant& Value) {
  if (Field == nullptr) return;
  TFieldType type = Field->DataType();
  // A fixed-width field also reports ftString and differs only by a flag. It needs its own type
  // here because BuildParameterBuffers keeps trailing blanks for fixed-width text alone.
  if (type == ftString && dynamic_cast<const TStringField*>(Field) != nullptr &&
      static_cast<const TStringField*>(Field)->FixedChar())
    type = ftFixedChar;
  if (type == ftMemo) type = Field->Size() <= 512 ? ftMemo : ftString;
  // Must come before the value is stored, since SetDataType clears it outside design mode.
  SetDataType(type);
  if (Value.IsNull())
    Clear();
  else if (IsBinaryType(type))
    Ref().StoreValue(Value);  // bytes: not converted
  else
    SetValue(Value);
  // Needed for a null field: Clear does not touch the flag, so without this line the parameter
  // could stay unbound.
  SetBound(true);
}

bool TTarvelParam::IsEqual(const TTarvelParam& Value) const {
  // The variant kinds must match before the values are compared, so an integer 1 and a double 1.0
  // are not equal. Two empty variants are equal without a comparison. Names compare with case
  // here, unlike in FindParam.
  const TVariant a = this->Value(), b = Value.Value();
  return a.VarType() == b.VarType() && (a.IsEmpty() || a == b) && FName == Value.FName &&
         DataType() == Value.DataType() && IsNull() == Value.IsNull() && Bound() == Value.Bound();
}

// ---- engine value layout

void TTarvelParam::TypeError() const {
  // This call must not return: GetDataSize ends with TypeError and has no value to give after it.
  DatabaseErrorFmt(DataType() == ftUnknown ? SUnknownFieldType : SUnsupportedFieldType, {FName});
}

// The number of bytes GetData writes for the same value, without the flag byte of a packed slot.
// "abc" takes 4 bytes as ftString, with its terminator, and 3 as ftMemo.
int TTarvelParam::GetDataSize() const {
  const TFieldType type = DataType();
  switch (type) {
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftFloat: case ftCurrency: case ftDateTime: case ftLargeint: return 8;
    case ftBCD: return static_cast<int>(sizeof(TBCDValue));
    case ftBytes: case ftVarBytes: {
      const TVariant v = Value();
      // The high bound is the last index, counted from 0, so an array with high bound 9 has 10
      // bytes. A value that is no array has size 0, and GetData writes nothing for it.
      return v.IsArray() ? v.ArrayHighBound() + 1 : 0;
    }
    default:
      break;
  }
  if (IsBlobType(type)) return static_cast<int>(EngineBytes(*this).size());
  if (IsStringType(type)) return static_cast<int>(EngineBytes(*this).size()) + 1;
  TypeError();
}

// Buffer must have room for GetDataSize bytes, as the method is given no size to check against. A
// null number is written as 0; it is the caller who marks the slot as null.
void TTarvelParam::GetData(std::uint8_t* Buffer) const {
  const TFieldType type = DataType();
  switch (type) {
    case ftSmallint: Put<std::int16_t>(Buffer, static_cast<std::int16_t>(AsInteger())); return;
    case ftWord: Put<std::uint16_t>(Buffer, static_cast<std::uint16_t>(AsInteger())); return;
    case ftBoolean: Put<std::uint16_t>(Buffer, AsBoolean() ? 1 : 0); return;
    case ftInteger: case ftAutoInc: Put<std::int32_t>(Buffer, AsInteger()); return;
    // A time stamp splits the value into a day number and the milliseconds since midnight. A date
    // keeps the first part and a time the second: 06:00 is written as 21600000.
    case ftDate: Put<std::int32_t>(Buffer, DateTimeToTimeStamp(AsDate()).Date); return;
    case ftTime: Put<std::int32_t>(Buffer, DateTimeToTimeStamp(AsTime()).Time); return;
    case ftFloat: Put<double>(Buffer, AsFloat()); return;
    // The currency's value, not its scaled integer: the engine's money
    // fields are doubles of the amount.
    case ftCurrency: Put<double>(Buffer, CurrToDouble(AsCurrency())); return;
    // Day and time together as one count of milliseconds, held in a double. SetData undoes this
    // with MSecsToTimeStamp.
    case ftDateTime: Put<double>(Buffer, TimeStampToMSecs(DateTimeToTimeStamp(AsDateTime()))); return;
    case ftLargeint: Put<std::int64_t>(Buffer, AsLargeInt()); return;
    case ftBCD: {
      TBCDValue bcd{};
      // Four places are the fixed scale of Currency, and BuildParameterBuffers states the same
      // number in the definition.
      CurrToBCDValue(4, bcd, AsBCD());
      std::memcpy(Buffer, &bcd, sizeof bcd);
      return;
    }
    case ftBytes: case ftVarBytes: {
      const TVariant v = Value();
      if (!v.IsArray()) return;
      for (int i = 0; i <= v.ArrayHighBound(); ++i) Buffer[i] = static_cast<std::uint8_t>(v[i].AsInteger());
      return;
    }
    default:
      break;
  }
  if (IsBlobType(type) || IsStringType(type)) {
    // BLOB bytes as they are (GetDataSize counts no terminator), text with
    // its zero.
    const std::string bytes = EngineBytes(*this);
    std::memcpy(Buffer, bytes.data(), bytes.size());
    if (!IsBlobType(type)) Buffer[bytes.size()] = 0;
    return;
  }
  TypeError();
}

// Reads the layout GetData writes, going by the type the parameter has now, so the type must be
// set before the call. Size bounds the read: a fixed-size value with too few bytes is refused by
// Get.
void TTarvelParam::SetData(const std::uint8_t* Buffer, std::size_t Size) {
  const TFieldType type = DataType();
  switch (type) {
    case ftSmallint: SetAsSmallInt(Get<std::int16_t>(Buffer, Size)); return;
    case ftWord: SetAsWord(Get<std::uint16_t>(Buffer, Size)); return;
    case ftBoolean: SetAsBoolean(Get<std::uint16_t>(Buffer, Size) != 0); return;
    case ftInteger: case ftAutoInc: {
      const auto value = Get<std::int32_t>(Buffer, Size);
      SetAsInteger(value);
      // SetAsInteger has just made the type ftInteger, so it is put back for ftAutoInc.
      Ref().FDataType = type;
      return;
    }
    case ftDate: {
      TTimeStamp stamp;
      stamp.Date = Get<std::int32_t>(Buffer, Size);
      SetAsDate(TimeStampToDateTime(stamp));
      return;
    }
    case ftTime: {
      TTimeStamp stamp;
      stamp.Date = DateTimeToTimeStamp(0).Date;  // day 693594, the date of date-time 0
      // With the date of date-time 0 in the stamp, the result is the bare fraction of a day:
      // 21600000 gives 0.25.
      stamp.Time = Get<std::int32_t>(Buffer, Size);
      SetAsTime(TimeStampToDateTime(stamp));
      return;
    }
    case ftFloat: SetAsFloat(Get<double>(Buffer, Size)); return;
    case ftCurrency: {
      // The double is the amount: rounded to four places it is the value
      // that was written, exactly.
      Currency value = 0;
      // An amount that does not fit into Currency is an error here and leaves the old value in
      // place.
      if (!TryDoubleToCurr(Get<double>(Buffer, Size), value)) DatabaseError(SInvalidParameterData);
      SetAsCurrency(value);
      return;
    }
    case ftDateTime: SetAsDateTime(TimeStampToDateTime(MSecsToTimeStamp(Get<double>(Buffer, Size)))); return;
    case ftLargeint: SetAsLargeInt(Get<std::int64_t>(Buffer, Size)); return;
    case ftBCD: {
      const auto bcd = Get<TBCDValue>(Buffer, Size);
      Currency value = 0;
      // A BCD number that does not convert is stored as 0 instead of being refused.
      if (!TryBCDValueToCurr(bcd, value)) value = 0;
      SetAsBCD(value);
      return;
    }
    default:
      break;
  }
  if (IsBlobType(type)) {
    // On this path a BLOB ends at its first zero byte: the bytes 41 42 00 43 give two bytes.
    // Callers that know the exact length call SetBlobData directly, as LoadFromEngine and
    // ReadBinaryData do.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(Buffer, 0, Size));
    SetBlobData(Buffer, end != nullptr ? static_cast<std::size_t>(end - Buffer) : Size);
    return;
  }
  if (IsStringType(type)) {
    // The text ends at its terminator, or at Size if there is none. Five bytes holding "ab", a
    // zero and two more give "ab".
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(Buffer, 0, Size));
    const std::string text = FromEngine(
        std::string(reinterpret_cast<const char*>(Buffer), end != nullptr ? static_cast<std::size_t>(end - Buffer) : Size));
    if (type == ftMemo) {
      SetAsMemo(text);
    } else {
      // StoreValue keeps the type that is set, so ftFixedChar and ftGuid survive; SetAsString
      // would turn them into ftString.
      TTarvelParam& ref = Ref();
      ref.StoreValue(TVariant::FromString(text, varString));
    }
    return;
  }
  TypeError();
}

void TTarvelParam::SetBlobData(const std::uint8_t* Buffer, std::size_t Size) {
  const TFieldType type = DataType();
  // Buffer may be null when Size is 0, which is how LoadFromEngine passes an empty BLOB, so the
  // pointer is not used in that case.
  std::string bytes = Size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(Buffer), Size);
  // This sets the type to ftBlob, which is why the earlier type was read first. A BLOB type is
  // restored below; any other type ends up as ftBlob.
  SetAsBlob(bytes);
  // A BLOB type stays (a memo's bytes are Windows-1252 text).
  if (IsBlobType(type)) {
    TTarvelParam& ref = Ref();
    ref.FDataType = type;
    // The raw bytes are replaced by UTF-8 text, the form a memo has in a parameter. EngineBytes
    // converts it back when the list is packed.
    if (IsMemoType(type)) ref.FData = TVariant::FromString(FromEngine(bytes), varString);
  }
}

// ---- files and streams

void TTarvelParam::LoadFromStream(TStream& Stream, TFieldType BlobType) {
  // Rewinds first, so a stream that was just written, as in Assign from a dataset, is read from
  // its start.
  Stream.SetPosition(0);
  const std::string bytes = Stream.ReadAll();
  TTarvelParam& ref = Ref();
  ref.FDataType = BlobType;
  ref.StoreValue(TVariant::FromString(bytes, varString));
}

void TTarvelParam::SaveToStream(TStream& Stream) const {
  Stream.SetPosition(0);
  const std::string bytes = AsBlob();
  Stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TTarvelParam::LoadFromFile(const std::string& FileName, TFieldType BlobType) {
  // Other programs may go on reading the file during the load but cannot open it for writing.
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream, BlobType);
}

void TTarvelParam::SaveToFile(const std::string& FileName) const {
  // An existing file of this name is replaced.
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}

// ---- TTarvelParams -----------------------------------------------------------------------

TTarvelParams::TTarvelParams(TPersistent* AOwner)
    : TCollection(AOwner, [](TCollection* c) -> TCollectionItem* { return new TTarvelParam(c); }) {}

// Runs after a change to the list or to a name. Any entry may now be the first of its name, and a
// cached pointer may lead to a removed parameter, so all references are dropped and Ref finds them
// again when next asked.
void TTarvelParams::Update(TCollectionItem*) {
  for (int i = 0; i < Count(); ++i) Entry(i)->FParamRef = nullptr;
}

// Returns the parameter that the entry refers to, which need not be the entry itself: with the
// names A, B and a, Items(2) is Items(0). Code that needs the entry's own name uses Entry.
TTarvelParam* TTarvelParams::Items(int Index) const { return &Entry(Index)->Ref(); }

TTarvelParam* TTarvelParams::CreateParam(TFieldType FldType, const std::string& ParamName) {
  auto* p = static_cast<TTarvelParam*>(Add());
  p->SetName(ParamName);
  // The name is already set, so a repeated name changes the type of the first parameter that has
  // it. Writing the field directly, instead of calling SetDataType, keeps a value that parameter
  // already holds. The pointer returned is still the new entry.
  p->Ref().FDataType = FldType;
  return p;
}

TTarvelParam* TTarvelParams::FindParam(const std::string& Value) const {
  // Must go through Entry and not Items: Items calls Ref, and Ref calls this method, which would
  // never end.
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Entry(i)->Name(), Value)) return Entry(i);
  return nullptr;
}

TTarvelParam* TTarvelParams::ParamByName(const std::string& Value) const {
  TTarvelParam* p = FindParam(Value);
  // DatabaseErrorFmt throws, so callers get a parameter and need no test for null.
  if (p == nullptr) DatabaseErrorFmt(SParamNotFound, {Value}, dynamic_cast<const TComponent*>(Owner()));
  return p;
}

// Splits the names at semicolons, trims blanks and skips empty pieces, so " a; ;b" gives a and b.
// The order of the names is kept, and an unknown one is an error.
std::vector<TTarvelParam*> TTarvelParams::ParamList(const std::string& ParamNames) const {
  std::vector<TTarvelParam*> out;
  std::size_t pos = 0;
  // The equal sign lets the loop handle an empty piece at the end. For "a;" the second pass starts
  // at 2, finds nothing and moves on to 3, which ends the loop.
  while (pos <= ParamNames.size()) {
    std::size_t end = ParamNames.find(';', pos);
    if (end == std::string::npos) end = ParamNames.size();
    std::string name = ParamNames.substr(pos, end - pos);
    const std::size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (!name.empty()) out.push_back(ParamByName(name));
    pos = end + 1;
  }
  return out;
}

TVariant TTarvelParams::ParamValues(const std::string& ParamName) const {
  // The semicolon alone decides the form of the result: "a" gives the value itself, "a;" an array
  // with one element.
  if (ParamName.find(';') == std::string::npos) return ParamByName(ParamName)->Value();
  std::vector<TVariant> values;
  for (TTarvelParam* p : ParamList(ParamName)) values.push_back(p->Value());
  return TVariant::FromArray(std::move(values));
}

void TTarvelParams::SetParamValues(const std::string& ParamName, const TVariant& Value) {
  if (ParamName.find(';') == std::string::npos) {
    ParamByName(ParamName)->SetValue(Value);
    return;
  }
  // The names are resolved before the first value is written, so an unknown name changes nothing.
  // Element 0 of Value goes to the first name, element 1 to the second.
  const std::vector<TTarvelParam*> list = ParamList(ParamName);
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetValue(Value[static_cast<int>(i)]);
}

// Matches by name. Source parameters without a counterpart are skipped, and parameters here that
// the source lacks keep their values. Assign copies the name too, so a match that differs in case
// takes over the source's spelling.
void TTarvelParams::AssignValues(const TTarvelParams& Value) {
  for (int i = 0; i < Value.Count(); ++i)
    if (TTarvelParam* p = FindParam(Value.Entry(i)->Name())) p->Assign(*Value.Entry(i));
}

void TTarvelParams::AssignValues(const TParams& Value) {
  for (int i = 0; i < Value.Count(); ++i)
    if (TTarvelParam* p = FindParam(Value[i]->Name())) p->Assign(*Value[i]);
}

// Compares position by position, so the same parameters in another order are not equal.
bool TTarvelParams::IsEqual(const TTarvelParams& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (!Entry(i)->IsEqual(*Value.Entry(i))) return false;
  return true;
}

// ---- packing for the engine

namespace {

constexpr int kMaxParameters = 1023;
// Counted in engine bytes without the terminator: a string of 512 bytes stays in its slot, one of
// 513 is sent as a memo BLOB.
constexpr int kLongStringLength = 512;

bool IsPlainStringType(TFieldType Type) { return Type == ftString || Type == ftFixedChar || Type == ftWideString; }

}  // namespace

// Works in two passes: the first fixes the size of each slot, so that Values is allocated once,
// and the second fills in definitions and slots. A slot is one flag byte, 0 for null, followed by
// the value. An integer and the string "abc" take 4 + 1 and 4 + 1 bytes, at offsets 0 and 5, in a
// buffer of 10. Returns the number of parameters.
int TTarvelParams::BuildParameterBuffers(TParameterBuffers& Buffers) const {
  Buffers = TParameterBuffers{};
  const int n = Count();
  if (n == 0) return 0;
  if (n > kMaxParameters) DatabaseError(STooManyParameters, dynamic_cast<const TComponent*>(Owner()));
  // Packed sizes: BLOBs and long strings 8 (length and index), the rest
  // their value size.
  std::vector<bool> asBlob(static_cast<std::size_t>(n));
  std::vector<std::size_t> sizes(static_cast<std::size_t>(n));
  std::size_t total = 0;
  for (int i = 0; i < n; ++i) {
    const TTarvelParam& p = *Items(i);
    const TFieldType type = p.DataType();
    const bool blob =
        IsBlobType(type) || (IsPlainStringType(type) && EngineBytes(p).size() > static_cast<std::size_t>(kLongStringLength));
    asBlob[static_cast<std::size_t>(i)] = blob;
    // An unknown type gets size 0 here, because GetDataSize would throw. The test of d.DataType in
    // the second pass then reports it with the parameter's name.
    const std::size_t size = blob ? 8 : static_cast<std::size_t>(type == ftUnknown ? 0 : p.GetDataSize());
    sizes[static_cast<std::size_t>(i)] = size;
    total += size + 1;
    // Offsets are 16-bit in the engine's definitions.
    if (total > 0xFFFF) DatabaseError(SParameterValuesTooLarge, dynamic_cast<const TComponent*>(Owner()));
  }
  // The zeros mark every slot as null to begin with, so a null parameter needs no write below. The
  // buffer does not grow afterwards, which keeps the slot pointers valid.
  Buffers.Values.assign(total, 0);
  std::size_t offset = 0;
  for (int i = 0; i < n; ++i) {
    const TTarvelParam& p = *Items(i);
    const bool blob = asBlob[static_cast<std::size_t>(i)];
    const std::size_t size = sizes[static_cast<std::size_t>(i)];
    // Each definition has its own allocation, so the addresses in DefinitionPointers stay valid
    // while the Definitions vector grows.
    auto definition = std::make_unique<TFieldDefinition>();
    std::memset(definition.get(), 0, sizeof(TFieldDefinition));
    Buffers.Definitions.push_back(std::move(definition));
    TFieldDefinition& d = *Buffers.Definitions.back();
    Buffers.DefinitionPointers.push_back(&d);
    d.FieldNum = static_cast<std::uint16_t>(i + 1);
    // The name comes from the entry itself, while type and value come from the parameter it refers
    // to. A repeated name thus gets a slot at each position, with the same value in both.
    SetShortString(d.FieldName, kMaxFieldNameLength, ToEngine(Entry(i)->Name()));
    const TEngineFieldType engine = EngineFieldType(p.DataType());
    // A long string is sent as a BLOB, but its field type still maps to a string, so type and
    // subtype are replaced below.
    const bool longString = blob && !IsBlobType(p.DataType());
    d.DataType = blob ? std::uint8_t{dtBlob} : engine.DataType;
    d.SubType = longString ? std::uint8_t{stMemo} : engine.SubType;
    if (d.DataType == 0)
      DatabaseErrorFmt(SNoParameterType, {Entry(i)->Name()}, dynamic_cast<const TComponent*>(Owner()));
    d.DataSize = static_cast<std::uint16_t>(size);
    if (d.DataType == dtBCD) d.DataDecimals = 4;
    d.Offset = static_cast<std::uint16_t>(offset);
    std::uint8_t* slot = Buffers.Values.data() + offset;
    offset += size + 1;
    // Null leaves the loop only here, because the engine needs the type, size and offset of a null
    // parameter as well.
    if (p.IsNull()) continue;
    if (blob) {
      const std::string bytes = EngineBytes(p);
      const auto length = static_cast<std::uint32_t>(bytes.size());
      const auto index = static_cast<std::uint32_t>(Buffers.LongValues.size());
      // The bytes go into LongValues, and the slot holds their length and their index. If the
      // first such value has 700 bytes, its slot holds flag 1, length 700 and index 0.
      Buffers.LongValues.push_back(bytes);
      Put<std::uint32_t>(slot + 1, length);
      Put<std::uint32_t>(slot + 5, index);
      // Set for an empty BLOB too, so a BLOB of length 0 stays distinct from null, unlike an empty
      // string.
      slot[0] = 1;
      continue;
    }
    p.GetData(slot + 1);
    if (d.DataType == dtString) {
      // Trailing blanks go, except for fixed-width text; an empty text is
      // NULL to the engine.
      std::size_t length = std::strlen(reinterpret_cast<const char*>(slot + 1));
      // The text starts at slot[1], so slot[length] is its last character. "ab" with two blanks
      // has length 4: slot[4] and slot[3] are cleared, and 2 remains. Text made of blanks alone
      // ends at 0 and is marked null.
      if (d.SubType != stFixedChar)
        while (length > 0 && slot[length] == ' ') slot[length--] = 0;
      slot[0] = length > 0 ? 1 : 0;
    } else {
      slot[0] = 1;
    }
  }
  return n;
}

// Rebuilds the list from the layout that BuildParameterBuffers produces. The name is set before
// Ref is taken, so for a repeated name the later slot writes into the first parameter.
void TTarvelParams::LoadFromEngine(int Count, const TFieldDefinition* const* Definitions,
                                   std::span<const std::uint8_t> Values, std::span<const std::string> LongValues) {
  Clear();
  for (int i = 0; i < Count; ++i) {
    const TFieldDefinition& d = *Definitions[i];
    auto* p = static_cast<TTarvelParam*>(Add());
    p->SetName(FromEngine(GetShortString(d.FieldName, kMaxFieldNameLength)));
    TTarvelParam& ref = p->Ref();
    ref.FDataType = FieldTypeFromEngine(d.DataType, d.SubType);
    // DataSize leaves out the flag byte, hence the 1. The sum is made in size_t because the 16-bit
    // fields could wrap.
    const std::size_t slotSize = std::size_t{d.DataSize} + 1;
    if (std::size_t{d.Offset} + slotSize > Values.size()) DatabaseError(SInvalidParameterData);
    const std::uint8_t* slot = Values.data() + d.Offset;
    if (slot[0] == 0) {
      ref.Clear();
      continue;
    }
    if (d.DataType == dtBlob) {
      const auto length = Get<std::uint32_t>(slot + 1, d.DataSize);
      // The index follows the four bytes of the length, so Get is told how many bytes remain. A
      // BLOB slot with a DataSize below 8 is refused by one of these two calls.
      const auto index = Get<std::uint32_t>(slot + 5, d.DataSize >= 4 ? d.DataSize - 4u : 0u);
      // An empty BLOB is not null. Its index is not checked, since no bytes are fetched.
      if (length == 0) {
        ref.SetBlobData(nullptr, 0);
        continue;
      }
      if (index >= LongValues.size() || length > LongValues[index].size()) DatabaseError(SInvalidParameterData);
      ref.SetBlobData(reinterpret_cast<const std::uint8_t*>(LongValues[index].data()), length);
    } else {
      ref.SetData(slot + 1, d.DataSize);
    }
  }
}

// Legacy "Data" layout, all integers little-endian:
//
//   4        parameter count
//   per parameter:
//     4      name length n
//     n      name (Windows-1252)
//     1      TFieldType
//     when the type is not 0:
//       4    value size s
//       s    the value in the engine value layout
//     1      null flag (non-zero: the value is null)
//     1      Bound
void TTarvelParams::ReadBinaryData(std::span<const std::uint8_t> Data) {
  std::size_t pos = 0;
  auto need = [&](std::size_t n) {
    // Compares with what is left instead of adding n to pos, so a huge length in the data cannot
    // overflow the sum. No step moves pos past the end, so the subtraction does not wrap.
    if (n > Data.size() - pos) throw EStreamError(std::string(SStreamReadError));
  };
  auto read32 = [&]() {
    need(4);
    std::uint32_t v;
    std::memcpy(&v, Data.data() + pos, 4);
    pos += 4;
    return v;
  };
  auto read8 = [&]() {
    need(1);
    return Data[pos++];
  };
  // The old parameters are gone before the first read. If the data then turns out to be too short,
  // the list holds what was read up to that point.
  Clear();
  const std::uint32_t count = read32();
  // An entry takes at least 7 bytes: 4 for the name length and 1 each for type, null flag and
  // bound flag. A count larger than the data can hold therefore ends in the read error of need.
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t nameLength = read32();
    need(nameLength);
    const std::string name(reinterpret_cast<const char*>(Data.data() + pos), nameLength);
    pos += nameLength;
    const std::uint8_t type = read8();
    // Checked before the cast below, so that no number beyond the last known type becomes a
    // TFieldType.
    if (type > ftFMTBcd) throw EStreamError(std::string(SStreamReadError));
    auto* p = static_cast<TTarvelParam*>(Add());
    p->SetName(FromEngine(name));
    TTarvelParam& ref = p->Ref();
    ref.FDataType = static_cast<TFieldType>(type);
    if (type != 0) {
      const std::uint32_t size = read32();
      need(size);
      const std::uint8_t* value = Data.data() + pos;
      // Moves on by the stated size, however many of the bytes the value uses, so the flags are
      // read from the right place.
      pos += size;
      // BLOBs skip SetData, which would end them at the first zero byte.
      if (IsBlobType(ref.FDataType))
        ref.SetBlobData(value, size);
      else
        ref.SetData(value, size);
    }
    // The flags follow the value, so a null parameter may still carry one, which is read and then
    // dropped. The bound flag is written last because storing the value has already set it.
    if (read8() != 0) ref.Clear();
    ref.FBound = read8() != 0;
  }
}

}  // namespace tarvel
