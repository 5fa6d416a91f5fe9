/*
 * Converts dataset column values between typed C++ values, text and raw record bytes, and keeps
 * the lists of fields, field definitions and index definitions. A typed read pulls bytes from the
 * owning dataset through ReadBuffer and GetData; a typed write checks the value, packs it and
 * hands it to SetData. Blob fields go through dataset streams instead. The base class refuses most
 * conversions, so a subclass overrides those its type supports. Definitions become live fields
 * through CreateFieldOfType, and a field can be attached only while the dataset is inactive.
 */
#include "platform/data/Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data/DataSet.h"
#include "platform/data/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/data/Streams.h"
#include "platform/data/Strings.h"

namespace tarvel::data {

namespace {

// Copies the leading bytes into a T with memcpy, so the buffer needs no particular alignment. The
// buffer must hold at least sizeof(T) bytes; no length is checked here.
template <class T>
T Load(const std::vector<std::uint8_t>& b) {
  T v;
  std::memcpy(&v, b.data(), sizeof v);
  return v;
}

// Inverse of Load: the value's bytes in host order, exactly sizeof(T) long. Callers cast to the
// stored width first, because T alone decides how many bytes reach the dataset.
template <class T>
std::vector<std::uint8_t> Bytes(T v) {
  std::vector<std::uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

}  // namespace

std::string FieldTypeName(TFieldType Type) {
  // Indexed directly by the enum value, so the order must match TFieldType up to ftFMTBcd. Values
  // beyond that give "Unknown" instead of reading past the table.
  static const char* const kNames[] = {
      "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date",
      "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo",
      "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint", "ADT",
      "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant", "Interface", "IDispatch", "Guid",
      "TimeStamp", "FMTBcd"};
  return Type <= ftFMTBcd ? kNames[Type] : "Unknown";
}

// Splits a semicolon-separated list, trims spaces (not tabs) around each name and drops empty
// entries. For example " ID ; ;Name" gives "ID" and "Name", and an empty string gives an empty
// list.
std::vector<std::string> SplitFieldNames(const std::string& Names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The test is <= so that a start equal to the size is still a valid substr position. The last
  // pass sets end to the size, start becomes size + 1, and the loop stops.
  while (start <= Names.size()) {
    std::size_t end = Names.find(';', start);
    if (end == std::string::npos) end = Names.size();
    std::string name = Names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty()) out.push_back(name);
    start = end + 1;
  }
  return out;
}

// ---- TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Takes the field out of its dataset's list first, so the list is not left with a pointer to a
// destroyed field. Unlike SetDataSet, this path does not require the dataset to be inactive.
TField::~TField() {
  Destroying();
  if (FDataSet != nullptr) {
    FDataSet->FFields.Remove(this);
    FDataSet = nullptr;
  }
}

// Moves the field between datasets. Both the old and the new dataset must be inactive, since their
// field lists change here. Passing null only detaches, and passing the current dataset does
// nothing, even while it is open.
void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet != nullptr) {
    FDataSet->CheckInactive();
    FDataSet->FFields.Remove(this);
  }
  if (Value != nullptr) {
    Value->CheckInactive();
    // The name is compared with the fields already in the list, so the field name must be set
    // before attaching. The check has to run before Add, or the field would find itself.
    if (Value->FindField(FFieldName) != nullptr) DatabaseErrorFmt(SDuplicateFieldName, {FFieldName}, Value);
    Value->FFields.Add(this);
  }
  FDataSet = Value;
}

// True for the types whose content is treated as a blob. The list is wider than what
// CreateFieldOfType can build: ftOraBlob, for example, counts as a blob but has no field class
// there.
bool TField::IsBlob() const {
  switch (FDataType) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return true;
    default:
      return false;
  }
}

void TField::SetReadOnly(bool Value) {
  if (FReadOnly == Value) return;
  FReadOnly = Value;
  // The event carries this field's address as an integer, so a receiver can tell which field
  // changed. Layout changes below pass 0 because they concern the layout as a whole.
  if (FDataSet) FDataSet->DataEvent(TDataEvent::deFieldChange, reinterpret_cast<std::intptr_t>(this));
}

void TField::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FDataSet) FDataSet->DataEvent(TDataEvent::deLayoutChange, 0);
}

void TField::SetDisplayLabel(const std::string& Value) {
  // A label identical to the field name is stored as empty, so an empty label means that no
  // separate caption was chosen. The comparison is case-sensitive: "name" for a field called
  // "Name" is kept.
  FDisplayLabel = Value == FFieldName ? std::string() : Value;
  if (FDataSet) FDataSet->DataEvent(TDataEvent::deLayoutChange, 0);
}

int TField::Index() const { return FDataSet ? FDataSet->Fields().IndexOf(this) : -1; }

// Keeps the free notification in step with the pointer: the old dataset is unregistered before the
// new one is registered. Notification relies on this to drop the pointer when the lookup dataset
// is destroyed.
void TField::SetLookupDataSet(TDataSet* Value) {
  if (FLookupDataSet) FLookupDataSet->RemoveFreeNotification(this);
  FLookupDataSet = Value;
  if (Value) Value->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == TOperation::opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

// Only lookup fields do anything here, and only when binding. All four parts of the lookup
// description must be present, and a closed lookup dataset is opened as a side effect. Unbinding
// does not close it again.
void TField::Bind(bool Binding) {
  if (FFieldKind == TFieldKind::fkLookup && Binding) {
    if (FLookupDataSet == nullptr || KeyFields.empty() || LookupKeyFields.empty() || LookupResultField.empty())
      DatabaseErrorFmt(SLookupInfoError, {DisplayName()}, FDataSet);
    if (!FLookupDataSet->Active()) FLookupDataSet->Open();
  }
}

// Reads the raw value and returns false for null. A null Buffer asks only whether a value exists,
// which is how IsNull uses it. The buffer must otherwise have room for DataSize bytes.
bool TField::GetData(void* Buffer) const {
  if (FDataSet == nullptr) DatabaseError(SDataSetClosed, this);
  // While OnValidate runs, reads are answered from the pending value and not from the record. A
  // null pending buffer stands for a null value, so IsNull inside the handler reports the new
  // state.
  if (FValidating) {
    if (FValidateBuffer != nullptr && Buffer != nullptr) std::memcpy(Buffer, FValidateBuffer, DataSize());
    return FValidateBuffer != nullptr;
  }
  return FDataSet->GetFieldData(this, Buffer);
}

void TField::SetData(const void* Buffer) {
  if (FDataSet == nullptr) DatabaseError(SDataSetClosed, this);
  FDataSet->SetFieldData(this, Buffer);
}

bool TField::ReadBuffer(std::vector<std::uint8_t>& Buffer) const {
  // At least one byte is allocated even when DataSize is 0, so data() is not null. GetData would
  // take a null pointer as a null test and copy nothing. Zero filling gives defined bytes where
  // the dataset writes less.
  Buffer.assign(static_cast<std::size_t>(std::max(DataSize(), 1)), 0);
  return GetData(Buffer.data());
}

bool TField::IsNull() const {
  // A detached field or a closed dataset counts as null, so callers can test this without an
  // exception, whereas GetData raises an error when there is no dataset.
  if (FDataSet == nullptr || !FDataSet->Active()) return true;
  return !GetData(nullptr);
}

// Runs OnValidate against the pending bytes. A nested call returns at once, so a handler that
// triggers validation again does not recurse. An exception from the handler passes through to the
// caller, which is how a value is rejected.
void TField::Validate(const void* Buffer) {
  if (!OnValidate || FValidating) return;
  // OnValidate reads the value about to be stored: run it with the new
  // value in place (the dataset stores it only when OnValidate returns).
  FValidating = true;
  FValidateBuffer = Buffer;
  try {
    OnValidate(this);
  } catch (...) {
    // The flag must drop on failure too. Otherwise later reads would come from this call's buffer
    // instead of the record, and later validations would be skipped.
    FValidating = false;
    throw;
  }
  FValidating = false;
}

void TField::SetValue(const TVariant& Value) {
  if (Value.IsEmptyOrNull())
    Clear();
  else
    SetVarValue(Value);
}

// Old, new and current values are produced by the dataset, which is asked for the field as seen in
// the given state. The field must be attached to a dataset. The cast is needed because that call
// takes a non-const field.
TVariant TField::OldValue() const {
  return FDataSet->GetStateFieldValue(TDataSetState::dsOldValue, const_cast<TField*>(this));
}

TVariant TField::NewValue() const {
  return FDataSet->GetStateFieldValue(TDataSetState::dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const TVariant& Value) {
  FDataSet->SetStateFieldValue(TDataSetState::dsNewValue, this, Value);
}

TVariant TField::CurValue() const {
  return FDataSet->GetStateFieldValue(TDataSetState::dsCurValue, const_cast<TField*>(this));
}

// OnGetText takes over completely when assigned, and it is also called for null fields, starting
// from empty text. Without a handler null becomes empty text, so the GetText overrides can assume
// that there is a value.
std::string TField::GetTextValue(bool Display) const {
  if (OnGetText) {
    std::string t;
    OnGetText(const_cast<TField*>(this), t, Display);
    return t;
  }
  if (IsNull()) return std::string();
  return GetText(Display);
}

// An assigned OnSetText replaces the built-in conversion, so the handler itself has to store the
// value. SetAsStringImpl is not called afterwards.
void TField::SetText(const std::string& Value) {
  if (OnSetText)
    OnSetText(this, Value);
  else
    SetAsStringImpl(Value);
}

// Copies from another field through its variant value, so the two field types may differ as long
// as the target accepts that variant. A null source clears this field. A string list is stored as
// its whole text, and other sources go to the base class.
void TField::Assign(const TPersistent& Source) {
  if (const auto* f = dynamic_cast<const TField*>(&Source)) {
    if (f->IsNull())
      Clear();
    else
      SetValue(f->Value());
    return;
  }
  if (const auto* s = dynamic_cast<const TStrings*>(&Source)) {
    SetAsString(s->Text());
    return;
  }
  TComponent::Assign(Source);
}

// Reports a conversion that this field does not support. It does not return to its caller, and the
// accessors below that have no return statement depend on that.
void TField::AccessError(const std::string& TypeName) const {
  DatabaseErrorFmt(SFieldAccessError, {DisplayName(), TypeName});
}

void TField::RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const {
  DatabaseErrorFmt(SFieldRangeError, {Value, DisplayName(), Min, Max});
}

// Default for a type without this conversion, as with most accessors below. The large integer and
// currency ones are built on the integer and float accessors, so a subclass that overrides those
// gets them too.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringImpl(const std::string&) { AccessError("String"); }
std::int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerImpl(std::int32_t) { AccessError("Integer"); }
std::int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeIntImpl(std::int64_t Value) {
  // The range is tested before narrowing, because the cast would otherwise change the value. For
  // example 3000000000 is refused here and not stored as a negative number.
  if (Value < std::numeric_limits<std::int32_t>::min() || Value > std::numeric_limits<std::int32_t>::max())
    AccessError("LargeInt");
  SetAsIntegerImpl(static_cast<std::int32_t>(Value));
}
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatImpl(double) { AccessError("Float"); }
Currency TField::GetAsCurrency() const {
  Currency c;
  // The double may lie outside what Currency can hold, so a failed conversion is reported as an
  // access error and not returned as a value.
  if (!TryDoubleToCurr(GetAsFloat(), c)) AccessError("Currency");
  return c;
}
void TField::SetAsCurrencyImpl(Currency Value) { SetAsFloatImpl(CurrToDouble(Value)); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanImpl(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeImpl(TDateTime) { AccessError("DateTime"); }
TVariant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const TVariant&) { AccessError("Variant"); }

// ---- TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftString);
  SetSize(20);
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
  SetDataType(ftGuid);
  SetSize(38);
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

// Returns the stored bytes up to the first zero, before any character conversion. A null field
// gives an empty string, the same result as empty text.
std::string TStringField::AsBufferText() const {
  std::vector<std::uint8_t> b;
  if (!ReadBuffer(b)) return std::string();
  b.back() = 0;  // the buffer is Size + 1 bytes; the text ends at the first zero
  return std::string(reinterpret_cast<const char*>(b.data()));
}

std::string TStringField::GetAsString() const { return FromBufferText(AsBufferText()); }

// Stores text in the record's byte form. Text longer than Size is cut without an error, and an
// embedded zero ends the text because reading stops there too. Text that ends up empty is stored
// as null.
void TStringField::SetAsStringImpl(const std::string& Value) {
  std::string bytes = ToBufferText(Value);  // refuses text with no Windows-1252 form
  // The limit counts encoded bytes, so the cut is made after ToBufferText and not on the incoming
  // string.
  if (bytes.size() > static_cast<std::size_t>(Size())) bytes.resize(Size());
  const auto zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
  if (bytes.empty()) {
    SetData(nullptr);
    return;
  }
  // The buffer starts as zeros, so text shorter than Size is already terminated when it is copied
  // in.
  std::vector<std::uint8_t> b(static_cast<std::size_t>(DataSize()), 0);
  std::memcpy(b.data(), bytes.data(), bytes.size());
  SetData(b.data());
}

std::int32_t TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
std::int64_t TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
void TStringField::SetAsFloatImpl(double Value) { SetAsStringImpl(FloatToStr(Value)); }
// Only the first character counts: T, t, Y or y means true. "Yes" and "true" give true, while "1",
// empty text and null give false.
bool TStringField::GetAsBoolean() const {
  const std::string s = GetAsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeImpl(TDateTime Value) { SetAsStringImpl(DateTimeToStr(Value)); }

// ---- TIntegerField

TIntegerField::TIntegerField(TComponent* AOwner) : TIntegerField(AOwner, ftInteger) {}
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }

// Stored width by type. Load in GetAsLargeInt and Bytes in SetAsLargeIntImpl must use integer
// types of the same width.
int TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint: case ftWord: return 2;
    case ftLargeint: return 8;
    default: return 4;
  }
}

// Intersects the range of the stored type with the user's limits. Both limits at 0 mean that none
// are set. With only MaxValue at 100 the lower limit is 0, so negatives are refused; a smallint
// with limits 0 to 100000 still ends at 32767.
void TIntegerField::Limits(std::int64_t& Min, std::int64_t& Max) const {
  switch (DataType()) {
    case ftSmallint: Min = INT16_MIN; Max = INT16_MAX; break;
    case ftWord: Min = 0; Max = UINT16_MAX; break;
    case ftLargeint: Min = INT64_MIN; Max = INT64_MAX; break;
    default: Min = INT32_MIN; Max = INT32_MAX; break;
  }
  if (MinValue != 0 || MaxValue != 0) {
    Min = std::max(Min, MinValue);
    Max = std::min(Max, MaxValue);
  }
}

// Widens the stored integer to 64 bits. Word is loaded as unsigned, so bytes FF FF give 65535 and
// not -1. Null reads as 0, so a caller that must tell them apart has to ask IsNull.
std::int64_t TIntegerField::GetAsLargeInt() const {
  std::vector<std::uint8_t> b;
  if (!ReadBuffer(b)) return 0;
  switch (DataType()) {
    case ftSmallint: return Load<std::int16_t>(b);
    case ftWord: return Load<std::uint16_t>(b);
    case ftLargeint: return Load<std::int64_t>(b);
    default: return Load<std::int32_t>(b);
  }
}

std::int32_t TIntegerField::GetAsInteger() const {
  const std::int64_t v = GetAsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
  return static_cast<std::int32_t>(v);
}

// The integer, text and float setters meet here, so the limits are applied in one place. The range
// check comes before the narrowing casts, which is why they cannot lose digits.
void TIntegerField::SetAsLargeIntImpl(std::int64_t Value) {
  std::int64_t lo, hi;
  Limits(lo, hi);
  if (Value < lo || Value > hi) RangeError(std::to_string(Value), std::to_string(lo), std::to_string(hi));
  std::vector<std::uint8_t> b;
  switch (DataType()) {
    case ftSmallint: b = Bytes(static_cast<std::int16_t>(Value)); break;
    case ftWord: b = Bytes(static_cast<std::uint16_t>(Value)); break;
    case ftLargeint: b = Bytes(Value); break;
    default: b = Bytes(static_cast<std::int32_t>(Value)); break;
  }
  SetData(b.data());
}

std::string TIntegerField::GetAsString() const { return IsNull() ? std::string() : std::to_string(GetAsLargeInt()); }

// Empty text means null, not 0. Other text is parsed as 64 bits first, so a number too large for
// the column gets the field's range error with its limits.
void TIntegerField::SetAsStringImpl(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsLargeIntImpl(StrToInt64(Value));
}

// Rounds to a whole number before storing. With the default rounding mode ties go to the even
// neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
void TIntegerField::SetAsFloatImpl(double Value) {
  const double r = std::nearbyint(Value);
  // The constant is 2 to the power 63. The lower end is allowed because int64 can hold it, but the
  // upper end is one above the largest int64, hence >=. Casting a value outside this range would
  // be undefined.
  if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
    RangeError(FloatToStr(Value), "", "");
  SetAsLargeIntImpl(static_cast<std::int64_t>(r));
}

Currency TIntegerField::GetAsCurrency() const {
  const std::int64_t v = GetAsLargeInt();
  // Currency is an integer scaled by kCurrencyScale. Comparing with the limit divided by the scale
  // catches an overflow before the multiplication can happen.
  if (v > INT64_MAX / kCurrencyScale || v < INT64_MIN / kCurrencyScale) AccessError("Currency");
  return v * kCurrencyScale;
}

void TIntegerField::SetAsCurrencyImpl(Currency Value) { SetVarValue(TVariant::FromCurrency(Value)); }

// Keeps the variant's type equal to the column's type, so a smallint does not come back as a wider
// integer. The narrowing casts lose nothing because the value was loaded at that same width.
TVariant TIntegerField::GetAsVariant() const {
  switch (DataType()) {
    case ftSmallint: return TVariant::FromSmallint(static_cast<std::int16_t>(GetAsLargeInt()));
    case ftWord: return TVariant::FromWord(static_cast<std::uint16_t>(GetAsLargeInt()));
    case ftLargeint: return TVariant::FromInt64(GetAsLargeInt());
    default: return TVariant::FromInt(static_cast<std::int32_t>(GetAsLargeInt()));
  }
}

// ---- TFloatField

TFloatField::TFloatField(TComponent* AOwner) : TFloatField(AOwner, ftFloat) {}
TFloatField::TFloatField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }

double TFloatField::GetAsFloat() const {
  std::vector<std::uint8_t> b;
  return ReadBuffer(b) ? Load<double>(b) : 0.0;
}

// Infinity and NaN are refused before the limits are looked at; NaN would pass them, since its
// comparisons are false. As with integers, both limits at 0 mean no limit, and the limits
// themselves are allowed values.
void TFloatField::SetAsFloatImpl(double Value) {
  if (!std::isfinite(Value)) RangeError(FloatToStr(Value), "", "");
  if ((MinValue != 0 || MaxValue != 0) && (Value < MinValue || Value > MaxValue))
    RangeError(FloatToStr(Value), FloatToStr(MinValue), FloatToStr(MaxValue));
  const auto b = Bytes(Value);
  SetData(b.data());
}

// Goes through TVariant so that turning a fraction into an integer follows the variant's
// conversion instead of a plain C++ cast, which would cut the fraction off.
std::int32_t TFloatField::GetAsInteger() const { return TVariant::FromDouble(GetAsFloat()).AsInteger(); }
std::int64_t TFloatField::GetAsLargeInt() const { return TVariant::FromDouble(GetAsFloat()).AsInt64(); }

Currency TFloatField::GetAsCurrency() const {
  Currency c;
  if (!TryDoubleToCurr(GetAsFloat(), c)) AccessError("Currency");
  return c;
}

std::string TFloatField::GetAsString() const { return IsNull() ? std::string() : FloatToStr(GetAsFloat()); }

void TFloatField::SetAsStringImpl(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsFloatImpl(StrToFloat(Value));
}

// Currency formatting applies only to text for display. Text for editing stays a plain number,
// because it comes back through SetAsStringImpl, which parses it with StrToFloat.
std::string TFloatField::GetText(bool DisplayText) const {
  const double v = GetAsFloat();
  if (Currency_ && DisplayText)
    return FromBufferText(FormatCurrencyText(v, FormatSettings().CurrencyDecimals, FormatSettings()));
  return FloatToStr(v);
}

// ---- TBCDField

TBCDField::TBCDField(TComponent* AOwner) : TField(AOwner) {
  SetDataType(ftBCD);
  SetSize(4);
}

// Unpacks the BCD record value into Currency. Null gives 0, and a BCD number that Currency cannot
// represent raises an error instead of returning a changed amount.
Currency TBCDField::GetAsCurrency() const {
  std::vector<std::uint8_t> b;
  if (!ReadBuffer(b)) return 0;
  TBCDValue bcd;
  std::memcpy(&bcd, b.data(), sizeof bcd);
  Currency c;
  if (!TryBCDValueToCurr(bcd, c)) DatabaseErrorFmt(SFieldAccessError, {DisplayName(), "BCD"});
  return c;
}

// The currency, integer, float and text setters end here, so the limits and the digit check are
// applied once. Limits are compared as scaled Currency values, and both at 0 switch them off.
void TBCDField::SetAsCurrencyImpl(Currency Value) {
  if ((MinValue != 0 || MaxValue != 0) && (Value < MinValue || Value > MaxValue))
    RangeError(CurrToStr(Value), CurrToStr(MinValue), CurrToStr(MaxValue));
  if (Precision > 0) {
    // Digits before the point may not exceed Precision - Size.
    const int whole = Precision - std::min(Size(), 4);
    // Example: Precision 6 and Size 2 leave 4 whole digits, so the limit is 10000; 9999.99 passes
    // and 12345 is refused. At most 4 decimals are subtracted. If none are left for whole digits,
    // the limit stays 1 and only amounts below 1 pass.
    __int128 limit = 1;
    for (int i = 0; i < whole; ++i) limit *= 10;
    // The negation is done in 128 bits because the smallest int64 has no positive counterpart in
    // 64 bits. The wide type also leaves room for powers of ten beyond int64.
    const __int128 mag = Value < 0 ? -static_cast<__int128>(Value) : Value;
    if (mag / kCurrencyScale >= limit) RangeError(CurrToStr(Value), "", "");
  }
  TBCDValue bcd;
  CurrToBCDValue(static_cast<std::uint8_t>(Size()), bcd, Value);
  SetData(&bcd);
}

std::int32_t TBCDField::GetAsInteger() const { return TVariant::FromCurrency(GetAsCurrency()).AsInteger(); }
std::int64_t TBCDField::GetAsLargeInt() const { return TVariant::FromCurrency(GetAsCurrency()).AsInt64(); }

void TBCDField::SetAsLargeIntImpl(std::int64_t Value) {
  // Tested before scaling, since the multiplication in the call below could overflow. Limits and
  // precision are then checked by SetAsCurrencyImpl.
  if (Value > INT64_MAX / kCurrencyScale || Value < INT64_MIN / kCurrencyScale)
    RangeError(std::to_string(Value), "", "");
  SetAsCurrencyImpl(Value * kCurrencyScale);
}

void TBCDField::SetAsFloatImpl(double Value) {
  Currency c;
  if (!TryDoubleToCurr(Value, c)) RangeError(FloatToStr(Value), "", "");
  SetAsCurrencyImpl(c);
}

std::string TBCDField::GetAsString() const { return IsNull() ? std::string() : CurrToStr(GetAsCurrency()); }

void TBCDField::SetAsStringImpl(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsCurrencyImpl(StrToCurr(Value));
}

std::string TBCDField::GetText(bool DisplayText) const {
  const Currency c = GetAsCurrency();
  if (Currency_ && DisplayText)
    return FromBufferText(FormatCurrencyText(c, FormatSettings().CurrencyDecimals, FormatSettings()));
  return CurrToStr(c);
}

// ---- TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

// Splits at the first semicolon: "Yes;No" gives "Yes" for true and "No" for false. Without a
// semicolon the whole text stands for true and the false text is empty.
void TBooleanField::SetDisplayValues(const std::string& Value) {
  const auto semi = Value.find(';');
  FTrueText = Value.substr(0, semi);
  FFalseText = semi == std::string::npos ? std::string() : Value.substr(semi + 1);
}

// The value is stored as 16 bits, and any nonzero pattern counts as true. The setter writes
// exactly 1 or 0. Null reads as false.
bool TBooleanField::GetAsBoolean() const {
  std::vector<std::uint8_t> b;
  return ReadBuffer(b) && Load<std::uint16_t>(b) != 0;
}

void TBooleanField::SetAsBooleanImpl(bool Value) {
  const auto b = Bytes(static_cast<std::uint16_t>(Value ? 1 : 0));
  SetData(b.data());
}

std::string TBooleanField::GetAsString() const {
  if (IsNull()) return std::string();
  return GetAsBoolean() ? FTrueText : FFalseText;
}

// Accepts any beginning of the display texts, ignoring case: with "Yes;No", "y" and "YE" are true
// and "n" is false. The true text is tried first, so it wins when both texts share the typed
// beginning. Other text raises an error.
void TBooleanField::SetAsStringImpl(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  auto matches = [&](const std::string& Text) {
    // An empty display text matches nothing, so a field without a false text cannot be set to
    // false by typing. The length test keeps input longer than the display text from matching.
    return !Text.empty() && Value.size() <= Text.size() && SameText(Text.substr(0, Value.size()), Value);
  };
  if (matches(FTrueText))
    SetAsBooleanImpl(true);
  else if (matches(FFalseText))
    SetAsBooleanImpl(false);
  else
    DatabaseErrorFmt(SNotABoolean, {Value, DisplayName()});
}

// ---- TDateTimeField

TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}
TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }

// Date and time columns hold one 32-bit integer each; a combined value holds a millisecond count
// as a double, hence 8 bytes.
int TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

// Rebuilds a timestamp from the stored form: a day number for dates, milliseconds within the day
// for times, or one millisecond count for both. Null reads as 0.
TDateTime TDateTimeField::GetAsDateTime() const {
  std::vector<std::uint8_t> b;
  if (!ReadBuffer(b)) return 0;
  TTimeStamp ts;
  switch (DataType()) {
    case ftDate:
      ts.Date = Load<std::int32_t>(b);
      break;
    case ftTime:
      // A time column stores no date, so a fixed base day is supplied to make the timestamp
      // complete.
      ts.Date = kDateDelta;
      ts.Time = Load<std::int32_t>(b);
      break;
    default:
      ts = MSecsToTimeStamp(Load<double>(b));
      break;
  }
  return TimeStampToDateTime(ts);
}

// Stores only the part that the column type keeps: a date column drops the time of day and a time
// column drops the day. The day number is checked for all three kinds, even for a time column
// where it is not stored.
void TDateTimeField::SetAsDateTimeImpl(TDateTime Value) {
  const TTimeStamp ts = DateTimeToTimeStamp(Value);
  if (ts.Date < 1 || ts.Date > 3652059) RangeError(FloatToStr(Value), "", "");
  std::vector<std::uint8_t> b;
  switch (DataType()) {
    case ftDate: b = Bytes(ts.Date); break;
    case ftTime: b = Bytes(ts.Time); break;
    default: b = Bytes(TimeStampToMSecs(ts)); break;
  }
  SetData(b.data());
}

void TDateTimeField::SetAsStringImpl(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  // The parser matches the column type, and GetText picks its default formatter the same way, so
  // text shown without a DisplayFormat has the form expected here.
  switch (DataType()) {
    case ftDate: SetAsDateTimeImpl(StrToDate(Value)); break;
    case ftTime: SetAsDateTimeImpl(StrToTime(Value)); break;
    default: SetAsDateTimeImpl(StrToDateTime(Value)); break;
  }
}

std::string TDateTimeField::GetText(bool DisplayText) const {
  const TDateTime v = GetAsDateTime();
  // A custom format is used only for display. Editing text keeps the default form, which
  // SetAsStringImpl can parse.
  if (DisplayText && !DisplayFormat.empty()) return FormatDateTime(DisplayFormat, v);
  switch (DataType()) {
    case ftDate: return DateToStr(v);
    case ftTime: return TimeToStr(v);
    default: return DateTimeToStr(v);
  }
}

// ---- TBinaryField

TBinaryField::TBinaryField(TComponent* AOwner, TFieldType Type) : TField(AOwner) {
  SetDataType(Type);
  SetSize(16);
}

// Returns raw bytes in a string, zeros included. For ftVarBytes the first two bytes hold the
// length and the data starts at offset 2; other types return all Size bytes, including any zero
// padding.
std::string TBinaryField::GetAsString() const {
  std::vector<std::uint8_t> b;
  if (!ReadBuffer(b)) return std::string();
  if (DataType() == ftVarBytes) {
    std::uint16_t n;
    std::memcpy(&n, b.data(), 2);
    // The stored length is capped at Size, so a larger number in the record cannot make the copy
    // run past the data area.
    n = std::min<std::uint16_t>(n, static_cast<std::uint16_t>(Size()));
    return std::string(reinterpret_cast<const char*>(b.data() + 2), n);
  }
  return std::string(reinterpret_cast<const char*>(b.data()), static_cast<std::size_t>(Size()));
}

// Input beyond Size is cut and shorter input is padded with zeros. With Size 16, storing 3 bytes
// in a ftVarBytes field writes the length 3 and then the data, so reading returns 3 bytes; a fixed
// field returns all 16.
void TBinaryField::SetAsStringImpl(const std::string& Value) {
  std::vector<std::uint8_t> b(static_cast<std::size_t>(DataSize()), 0);
  const std::size_t n = std::min(Value.size(), static_cast<std::size_t>(Size()));
  if (DataType() == ftVarBytes) {
    const auto len = static_cast<std::uint16_t>(n);
    std::memcpy(b.data(), &len, 2);
    std::memcpy(b.data() + 2, Value.data(), n);
  } else {
    std::memcpy(b.data(), Value.data(), n);
  }
  SetData(b.data());
}

// ---- TBlobField

TBlobField::TBlobField(TComponent* AOwner, TFieldType Type) : TField(AOwner) { SetDataType(Type); }

std::string TBlobField::ClassName() const {
  switch (DataType()) {
    case ftMemo: return "TMemoField";
    case ftGraphic: return "TGraphicField";
    default: return "TBlobField";
  }
}

// Reads the whole content into memory through a read stream from the dataset. It needs an attached
// dataset, as the pointer is used directly, and it does no character conversion.
std::string TBlobField::AsBytes() const {
  auto s = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
  return s->ReadAll();
}

void TBlobField::SetAsBytes(const std::string& Value) {
  auto s = DataSet()->CreateBlobStream(this, TBlobStreamMode::bmWrite);
  // The old content is dropped first. Without this, writing a shorter value could leave the tail
  // of the longer one behind it.
  s->SetSize(0);
  s->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
  Modified = true;
}

// Takes the whole stream, not the part after its current position. SaveToStream differs: it writes
// from wherever the target stream stands.
void TBlobField::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  SetAsBytes(Stream.ReadAll());
}

void TBlobField::SaveToStream(TStream& Stream) const {
  const std::string b = AsBytes();
  Stream.WriteBuffer(b.data(), static_cast<std::int64_t>(b.size()));
}

// Memo text ends at the first zero byte and is then converted from the record's character form.
// Other blobs are returned unchanged, since a zero is ordinary data there.
std::string TBlobField::GetAsString() const {
  std::string b = AsBytes();
  if (!IsMemo()) return b;
  const auto zero = b.find('\0');
  if (zero != std::string::npos) b.resize(zero);
  return FromBufferText(b);
}

void TBlobField::SetAsStringImpl(const std::string& Value) {
  SetAsBytes(IsMemo() ? ToBufferText(Value) : Value);
}

// Display text is only a placeholder such as "(Memo)", so the blob is not read just to draw a
// cell. Text for editing is the full content.
std::string TBlobField::GetText(bool DisplayText) const {
  if (DisplayText) return "(" + FieldTypeName(DataType()) + ")";
  return GetAsString();
}

// Maps a column type to a new field object, or to null when there is no class for the type;
// callers must test for that. A fixed-length string shares TStringField and differs only by its
// flag. FieldClassOf below must list the same types.
TField* CreateFieldOfType(TFieldType Type, TComponent* AOwner) {
  switch (Type) {
    case ftString: return new TStringField(AOwner);
    case ftFixedChar: {
      auto* f = new TStringField(AOwner);
      f->SetFixedChar(true);
      return f;
    }
    case ftGuid: return new TGuidField(AOwner);
    case ftWideString: return new TWideStringField(AOwner);
    case ftSmallint: return new TSmallintField(AOwner);
    case ftInteger: return new TIntegerField(AOwner);
    case ftWord: return new TWordField(AOwner);
    case ftAutoInc: return new TAutoIncField(AOwner);
    case ftLargeint: return new TLargeintField(AOwner);
    case ftBoolean: return new TBooleanField(AOwner);
    case ftFloat: return new TFloatField(AOwner);
    case ftCurrency: return new TCurrencyField(AOwner);
    case ftBCD: return new TBCDField(AOwner);
    case ftDate: return new TDateField(AOwner);
    case ftTime: return new TTimeField(AOwner);
    case ftDateTime: return new TDateTimeField(AOwner);
    case ftBytes: return new TBytesField(AOwner);
    case ftVarBytes: return new TVarBytesField(AOwner);
    case ftBlob: return new TBlobField(AOwner);
    case ftMemo: return new TMemoField(AOwner);
    case ftFmtMemo: return new TBlobField(AOwner, ftFmtMemo);
    case ftGraphic: return new TGraphicField(AOwner);
    default: return nullptr;
  }
}

bool TField::IsIndexField() const { return FDataSet != nullptr && FDataSet->GetIsIndexField(this); }

namespace {
// Bakes the type into a function of its own, so that FieldClassOf can return a plain function
// address that needs only the owner and carries no extra data.
template <TFieldType Type>
TField* MakeFieldOf(TComponent* AOwner) {
  return CreateFieldOfType(Type, AOwner);
}
}  // namespace

// Gives a creator function for a type without creating anything. Null means unsupported, for the
// same types where CreateFieldOfType returns null, so a new type has to be added to both switches.
TFieldClass FieldClassOf(TFieldType Type) {
  switch (Type) {
    case ftString: return &MakeFieldOf<ftString>;
    case ftFixedChar: return &MakeFieldOf<ftFixedChar>;
    case ftGuid: return &MakeFieldOf<ftGuid>;
    case ftWideString: return &MakeFieldOf<ftWideString>;
    case ftSmallint: return &MakeFieldOf<ftSmallint>;
    case ftInteger: return &MakeFieldOf<ftInteger>;
    case ftWord: return &MakeFieldOf<ftWord>;
    case ftAutoInc: return &MakeFieldOf<ftAutoInc>;
    case ftLargeint: return &MakeFieldOf<ftLargeint>;
    case ftBoolean: return &MakeFieldOf<ftBoolean>;
    case ftFloat: return &MakeFieldOf<ftFloat>;
    case ftCurrency: return &MakeFieldOf<ftCurrency>;
    case ftBCD: return &MakeFieldOf<ftBCD>;
    case ftDate: return &MakeFieldOf<ftDate>;
    case ftTime: return &MakeFieldOf<ftTime>;
    case ftDateTime: return &MakeFieldOf<ftDateTime>;
    case ftBytes: return &MakeFieldOf<ftBytes>;
    case ftVarBytes: return &MakeFieldOf<ftVarBytes>;
    case ftBlob: return &MakeFieldOf<ftBlob>;
    case ftMemo: return &MakeFieldOf<ftMemo>;
    case ftFmtMemo: return &MakeFieldOf<ftFmtMemo>;
    case ftGraphic: return &MakeFieldOf<ftGraphic>;
    default: return nullptr;
  }
}

// ---- TFields

TField* TFields::operator[](int Index) const {
  if (Index < 0 || Index >= Count()) DatabaseError(SFieldIndexError, FDataSet);
  return FList[Index];
}

void TFields::Add(TField* Field) { FList.push_back(Field); }

// Only takes the pointer out of the list; the field is not deleted. A field that is not in the
// list changes nothing, so a repeated call does no harm.
void TFields::Remove(TField* Field) { FList.erase(std::remove(FList.begin(), FList.end(), Field), FList.end()); }

int TFields::IndexOf(const TField* Field) const {
  const auto it = std::find(FList.begin(), FList.end(), Field);
  return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

// Compares names without regard to case and returns null when nothing matches. FieldByName is the
// variant that raises an error instead.
TField* TFields::FindField(const std::string& FieldName) const {
  for (TField* f : FList)
    if (SameText(f->FieldName(), FieldName)) return f;
  return nullptr;
}

TField* TFields::FieldByName(const std::string& FieldName) const {
  TField* f = FindField(FieldName);
  if (f == nullptr) DatabaseErrorFmt(SFieldNotFound, {FieldName}, FDataSet);
  return f;
}

TField* TFields::FieldByNumber(int FieldNo) const {
  for (TField* f : FList)
    if (f->FieldNo() == FieldNo) return f;
  return nullptr;
}

// Moves a field to a new position, clamped to the list; a field that is not in the list is
// ignored. The index counts positions after the move: in A, B, C, D, moving A to 2 gives B, C, A,
// D.
void TFields::SetFieldIndex(TField* Field, int Value) {
  const int cur = IndexOf(Field);
  if (cur < 0) return;
  Value = std::clamp(Value, 0, Count() - 1);
  FList.erase(FList.begin() + cur);
  FList.insert(FList.begin() + Value, Field);
}

// ---- Definitions

void TFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  switch (Value) {
    case ftString: case ftFixedChar: case ftWideString: FSize = 20; break;
    case ftGuid: FSize = 38; break;
    case ftBCD: FSize = 4; break;
    case ftBytes: case ftVarBytes: FSize = 16; break;
    default: FSize = 0; break;
  }
  Changed(false);
}

void TFieldDef::SetRequired(bool Value) {
  if (Value)
    FAttributes |= faRequired;
  else
    FAttributes &= static_cast<std::uint8_t>(~faRequired);
}

// Builds a live field from this definition. If the definition belongs to a dataset's collection,
// the field is attached to that dataset, which must be inactive; otherwise it is returned
// unattached. An unsupported type raises an error.
TField* TFieldDef::CreateField(TComponent* Owner) const {
  TField* f = CreateFieldOfType(FDataType, Owner);
  if (f == nullptr) DatabaseErrorFmt(SFieldTypeMismatch, {Name(), "known type", FieldTypeName(FDataType)});
  try {
    f->SetFieldName(Name());
    // Only types with a variable size take FSize. For the others the definition usually holds 0,
    // and the field keeps what its constructor set up.
    if (FDataType == ftString || FDataType == ftFixedChar || FDataType == ftWideString || FDataType == ftGuid ||
        FDataType == ftBCD || FDataType == ftBytes || FDataType == ftVarBytes)
      f->SetSize(FSize);
    if (auto* bcd = dynamic_cast<TBCDField*>(f)) bcd->Precision = FPrecision;
    f->SetRequired(Required());
    f->SetReadOnly((FAttributes & faReadonly) != 0);
    f->SetFieldNo(FFieldNo);
    const auto* defs = static_cast<const TFieldDefs*>(Collection());
    // Attaching comes last because SetDataSet checks the field name for duplicates, and the
    // dataset should receive a field that is already configured.
    if (defs != nullptr && defs->DataSet() != nullptr) f->SetDataSet(defs->DataSet());
  } catch (...) {
    // A field that could not be set up or attached is destroyed here, so a failure leaves no
    // half-built field with the owner.
    delete f;
    throw;
  }
  return f;
}

void TFieldDef::Assign(const TPersistent& Source) {
  if (const auto* d = dynamic_cast<const TFieldDef*>(&Source)) {
    TNamedItem::Assign(Source);
    FDataType = d->FDataType;
    FSize = d->FSize;
    FPrecision = d->FPrecision;
    FAttributes = d->FAttributes;
    FFieldNo = d->FFieldNo;
    return;
  }
  // Another class may know how to copy itself into a definition.
  TPersistent::Assign(Source);
}

TFieldDefs::TFieldDefs(TDataSet* ADataSet)
    : TCollection(ADataSet, [](TCollection* c) { return new TFieldDef(c); }), FDataSet(ADataSet) {}

// Adds a named definition; empty names and names that differ only in case are refused before
// anything is created. A Size of 0 keeps the type's default, such as 20 for a string.
TFieldDef* TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required) {
  if (Name.empty()) DatabaseError(SFieldNameMissing, FDataSet);
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {Name}, FDataSet);
  BeginUpdate();
  TFieldDef* d = nullptr;
  try {
    d = AddFieldDef();
    d->SetName(Name);
    d->SetDataType(DataType);
    if (Size != 0) d->SetSize(Size);
    d->SetRequired(Required);
    // The new definition is already in the collection, so Count includes it and numbering starts
    // at 1: the third definition gets field number 3.
    d->SetFieldNo(Count());
  } catch (...) {
    // BeginUpdate and EndUpdate must balance even when a setter fails, or the collection would
    // stay in its updating state.
    EndUpdate();
    throw;
  }
  EndUpdate();
  return d;
}

int TFieldDefs::IndexOf(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), Name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& Name) const {
  const int i = IndexOf(Name);
  if (i < 0) DatabaseErrorFmt(SFieldNotFound, {Name}, FDataSet);
  return Items(i);
}

// Asks the dataset for its definitions once and then relies on Updated until that flag is cleared.
// The flag is set after the call, so an attempt that throws is repeated next time.
void TFieldDefs::Update() {
  if (FDataSet != nullptr && !Updated) {
    FDataSet->InitFieldDefs();
    Updated = true;
  }
}

void TIndexDef::Assign(const TPersistent& Source) {
  if (const auto* d = dynamic_cast<const TIndexDef*>(&Source)) {
    TNamedItem::Assign(Source);
    FFields = d->FFields;
    FOptions = d->FOptions;
    DescFields = d->DescFields;
    CaseInsFields = d->CaseInsFields;
    return;
  }
  // Another class may know how to copy itself into a definition.
  TPersistent::Assign(Source);
}

TIndexDefs::TIndexDefs(TDataSet* ADataSet)
    : TCollection(ADataSet, [](TCollection* c) { return new TIndexDef(c); }), FDataSet(ADataSet) {}

// Adds an index definition. Unlike field definitions, an empty name is accepted, but the duplicate
// check covers it too, so a second unnamed index is refused.
TIndexDef* TIndexDefs::Add(const std::string& Name, const std::string& Fields, std::uint8_t Options) {
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, {Name}, FDataSet);
  TIndexDef* d = AddIndexDef();
  d->SetName(Name);
  d->SetFields(Fields);
  d->SetOptions(Options);
  return d;
}

int TIndexDefs::IndexOf(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), Name)) return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& Name) const {
  const int i = IndexOf(Name);
  if (i < 0) DatabaseErrorFmt(SIndexNotFound, {Name}, FDataSet);
  return Items(i);
}

namespace {
// Compares the first N names in order, ignoring case. A list shorter than N does not match, which
// also keeps the loop inside both vectors.
bool SameNames(const std::vector<std::string>& A, const std::vector<std::string>& B, std::size_t N) {
  if (A.size() < N || B.size() < N) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (!SameText(A[i], B[i])) return false;
  return true;
}
}  // namespace

// Needs the same fields in the same order and number: "A;B" matches neither "A;B;C" nor "B;A".
// Lists are split before comparing, so spaces and case do not matter.
TIndexDef* TIndexDefs::FindIndexForFields(const std::string& Fields) const {
  const auto want = SplitFieldNames(Fields);
  for (int i = 0; i < Count(); ++i) {
    const auto have = SplitFieldNames(Items(i)->Fields());
    if (have.size() == want.size() && SameNames(have, want, want.size())) return Items(i);
  }
  return nullptr;
}

// Accepts an index that merely begins with the wanted fields: "A;B" is served by an index on
// "A;B;C", but not by one on "B;A". The first match in collection order wins, and an empty list
// matches the first index with the right case option.
TIndexDef* TIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const {
  const auto want = SplitFieldNames(Fields);
  for (int i = 0; i < Count(); ++i) {
    TIndexDef* d = Items(i);
    // The case option must be equal, not just sufficient: a case-insensitive index is skipped when
    // a case-sensitive one is wanted, and the reverse.
    if (((d->Options() & ixCaseInsensitive) != 0) != CaseInsensitive) continue;
    if (SameNames(SplitFieldNames(d->Fields()), want, want.size())) return d;
  }
  return nullptr;
}

// Loads the index definitions once, as TFieldDefs::Update does for fields. A failed load leaves
// Updated false, so the next call tries again.
void TIndexDefs::Update() {
  if (FDataSet != nullptr && !Updated) {
    FDataSet->UpdateIndexDefs();
    Updated = true;
  }
}

}  // namespace tarvel::data
