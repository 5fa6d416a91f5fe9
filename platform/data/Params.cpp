/*
 * Keeps named, typed parameter values as variants and finds them by name, singly or in
 * semicolon-separated lists. The typed setters fix FDataType first and then pass the value through
 * SetValue, which checks 8-bit text, to StoreValue, the place where value, null flag and bound
 * flag are set together. Binary data goes to StoreValue directly, because its bytes need not be
 * text. The type has to come before the value: StoreValue infers a type only while none is set,
 * and SetDataType outside design time discards the value.
 */
#include "platform/data/Params.h"

#include "platform/data/DBError.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Strings.h"
#include "platform/data/ValueForms.h"

namespace tarvel::data {

namespace {

// The field type a value takes when the parameter has none yet.
TFieldType FieldTypeOfVariant(std::uint16_t VarType) {
  // A currency value gives ftBCD, not ftCurrency. Empty, null and array values stay ftUnknown, so
  // a later value can still decide the type.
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

// The value converted to the variant kind a field type holds (design-time
// type changes); false when the type has none or the value does not convert.
bool CastToFieldType(const TVariant& Value, TFieldType Type, TVariant& Result) {
  try {
    switch (Type) {
      case ftSmallint: Result = TVariant::FromSmallint(static_cast<std::int16_t>(Value.AsInteger())); return true;
      case ftInteger: case ftAutoInc: Result = TVariant::FromInt(Value.AsInteger()); return true;
      case ftWord: Result = TVariant::FromWord(static_cast<std::uint16_t>(Value.AsInteger())); return true;
      case ftBoolean: Result = TVariant::FromBool(Value.AsBoolean()); return true;
      case ftFloat: Result = TVariant::FromDouble(Value.AsDouble()); return true;
      case ftCurrency: case ftBCD: Result = TVariant::FromCurrency(Value.AsCurrency()); return true;
      case ftDate: case ftTime: case ftDateTime:
        Result = TVariant::FromDate(Value.AsDateTime());
        return true;
      case ftLargeint: Result = TVariant::FromInt64(Value.AsInt64()); return true;
      case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo:
        Result = TVariant::FromString(Value.AsString(), varString);
        return true;
      default:
        // Binary and other types end here, and SetDataType then clears the value.
        return false;
    }
  } catch (const EConvertError&) {
    return false;
  }
}

// Tells AssignFieldValue which values to store without a text check. Memo types are absent because
// they hold text.
bool IsBinaryType(TFieldType Type) {
  switch (Type) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob:
      return true;
    default:
      return false;
  }
}

// Refuses text with no Windows-1252 form (its form at the engine).
void CheckText(const std::string& Text) { (void)ToBufferText(Text); }

}  // namespace

// ---- TParam

TParam::TParam(TCollection* ACollection) : TCollectionItem(ACollection) {}

TParam::TParam(TParams* AParams, TParamType AParamType) : TCollectionItem(AParams), FParamType(AParamType) {}

void TParam::SetName(const std::string& Value) {
  FName = Value;
  Changed(false);
}

std::string TParam::DisplayName() const { return FName.empty() ? TCollectionItem::DisplayName() : FName; }

// True only for a parameter whose collection has a component owner in design mode. The static_cast
// relies on the parameter living in a TParams.
bool TParam::Designing() const {
  const TParams* params = static_cast<const TParams*>(Collection());
  if (!params) return false;
  const auto* owner = dynamic_cast<const TComponent*>(params->Owner());
  return owner && owner->IsDesigning();
}

void TParam::SetDataType(TFieldType Value) {
  FDataType = Value;
  // At design time a value survives a type change if it converts, so an integer 5 becomes the text
  // "5" under ftString. Otherwise it is dropped, and a value must therefore be set after the type.
  if (Designing() && !IsNull()) {
    TVariant converted;
    if (CastToFieldType(FData, Value, converted))
      FData = converted;
    else
      Clear();
  } else {
    Clear();
  }
}

void TParam::StoreValue(const TVariant& Value) {
  // Wide text is checked before any member changes, so a refusal leaves the parameter intact. An
  // 8-bit string passes unchecked because it may be raw bytes; SetValue checks those meant as
  // text.
  if (Value.IsString() && Value.VarType() != varString) CheckText(Value.AsString());
  // An empty variant unbinds the parameter, whereas Null leaves it bound with a null value.
  FBound = !Value.IsEmpty();
  FNull = Value.IsEmptyOrNull();
  // The first value with a known kind settles the type. After an integer the type is ftInteger,
  // and a text stored later does not change it.
  if (FDataType == ftUnknown) FDataType = FieldTypeOfVariant(Value.VarType());
  FData = Value;
}

void TParam::SetValue(const TVariant& Value) {
  // 8-bit strings given through Value are text as well; only AsBlob holds
  // raw bytes.
  if (Value.VarType() == varString) CheckText(Value.AsString());
  StoreValue(Value);
}

// The type and the bound flag stay as they are; callers that need another FBound set it
// afterwards.
void TParam::Clear() {
  FNull = true;
  FData = TVariant();
}

// These getters answer a null parameter with false or zero instead of converting an empty variant,
// so callers must ask IsNull to tell null from a real zero.
bool TParam::AsBoolean() const { return IsNull() ? false : FData.AsBoolean(); }
double TParam::AsFloat() const { return IsNull() ? 0.0 : FData.AsDouble(); }
Currency TParam::AsCurrency() const { return IsNull() ? 0 : FData.AsCurrency(); }
std::int32_t TParam::AsInteger() const { return IsNull() ? 0 : FData.AsInteger(); }
std::int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : FData.AsInt64(); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0.0 : FData.AsDateTime(); }

std::string TParam::AsString() const {
  if (IsNull()) return std::string();
  // The parameter's type decides, not the variant's kind: an integer 1 in a Boolean parameter
  // reads "True".
  if (FDataType == ftBoolean) return FData.AsBoolean() ? "True" : "False";
  return FData.AsString();
}

std::string TParam::AsMemo() const { return IsNull() ? std::string() : FData.AsString(); }

void TParam::SetAsBoolean(bool Value) {
  FDataType = ftBoolean;
  SetValue(TVariant::FromBool(Value));
}
void TParam::SetAsFloat(double Value) {
  FDataType = ftFloat;
  SetValue(TVariant::FromDouble(Value));
}
void TParam::SetAsCurrency(Currency Value) {
  // Set explicitly, since inference from a currency variant would give ftBCD.
  FDataType = ftCurrency;
  SetValue(TVariant::FromCurrency(Value));
}
void TParam::SetAsBCD(Currency Value) {
  FDataType = ftBCD;
  SetValue(TVariant::FromCurrency(Value));
}
void TParam::SetAsInteger(std::int32_t Value) {
  FDataType = ftInteger;
  SetValue(TVariant::FromInt(Value));
}
void TParam::SetAsSmallInt(std::int32_t Value) {
  FDataType = ftSmallint;
  // The variant is built from the whole 32-bit value; the narrower type is recorded in FDataType
  // alone. SetAsWord does the same.
  SetValue(TVariant::FromInt(Value));
}
void TParam::SetAsWord(std::int32_t Value) {
  FDataType = ftWord;
  SetValue(TVariant::FromInt(Value));
}
void TParam::SetAsLargeInt(std::int64_t Value) {
  FDataType = ftLargeint;
  SetValue(TVariant::FromInt64(Value));
}
// The date, time and date-time setters store the value unaltered, without cutting off a day or
// time part. They differ in the type they record.
void TParam::SetAsDate(TDateTime Value) {
  FDataType = ftDate;
  SetValue(TVariant::FromDate(Value));
}
void TParam::SetAsTime(TDateTime Value) {
  FDataType = ftTime;
  SetValue(TVariant::FromDate(Value));
}
void TParam::SetAsDateTime(TDateTime Value) {
  FDataType = ftDateTime;
  SetValue(TVariant::FromDate(Value));
}

void TParam::SetAsString(const std::string& Value) {
  CheckText(Value);  // before anything changes
  FDataType = ftString;
  SetValue(TVariant::FromString(Value, varString));
}

void TParam::SetAsMemo(const std::string& Value) {
  // Checked first, as in SetAsString, so a refused text does not leave the type changed.
  CheckText(Value);
  FDataType = ftMemo;
  SetValue(TVariant::FromString(Value, varString));
}

void TParam::SetAsBlob(const std::string& Value) {
  FDataType = ftBlob;
  StoreValue(TVariant::FromString(Value, varString));  // bytes: not converted
}

// Keeps a type already set: text given to an ftInteger parameter is stored as a string and the
// type remains ftInteger. Only an untyped parameter becomes ftString.
void TParam::SetText(const std::string& Value) { SetValue(TVariant::FromString(Value, varString)); }

void TParam::AssignParam(const TParam& Param) {
  FDataType = Param.FDataType;
  if (Param.IsNull())
    Clear();
  else
    StoreValue(Param.FData);  // already checked when it entered Param
  // Comes after the value, because Clear leaves FBound alone and StoreValue derives it from the
  // variant. Source and copy then agree even when the source is null.
  FBound = Param.FBound;
  SetName(Param.FName);
  // A direction already chosen for this parameter wins over the source's.
  if (FParamType == TParamType::ptUnknown) FParamType = Param.FParamType;
}

// Accepts another parameter, a field or a string list, which becomes memo text; other sources are
// left to the base class. Assigning a parameter to itself does nothing.
void TParam::Assign(const TPersistent& Source) {
  if (const auto* p = dynamic_cast<const TParam*>(&Source)) {
    if (p != this) AssignParam(*p);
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
  TCollectionItem::Assign(Source);
}

bool TParam::AssignTo(TPersistent& Dest) const {
  if (auto* f = dynamic_cast<TField*>(&Dest)) {
    // A cleared parameter holds an empty variant, so an explicit Null is passed to the field.
    f->SetValue(IsNull() ? TVariant::Null() : FData);
    return true;
  }
  return TCollectionItem::AssignTo(Dest);
}

// Also renames the parameter after the field. AssignFieldValue copies type and value but keeps the
// name.
void TParam::AssignField(const TField* Field) {
  if (!Field) return;
  AssignFieldValue(Field, Field->Value());
  SetName(Field->FieldName());
}

void TParam::AssignFieldValue(const TField* Field, const TVariant& Value) {
  if (!Field) return;
  // Must precede the value, which it would otherwise clear.
  SetDataType(Field->DataType());
  if (Value.IsNull())
    Clear();
  else if (IsBinaryType(Field->DataType()))
    StoreValue(Value);  // bytes: not converted
  else
    SetValue(Value);
  // Marks the parameter bound even for a null field, where Clear alone would leave the old flag.
  FBound = true;
}

// The variant kinds are compared before the values, so an integer 1 and a double 1 differ although
// they are numerically equal. Two empty values skip the value comparison.
bool TParam::IsEqual(const TParam& Value) const {
  return FData.VarType() == Value.FData.VarType() && (FData.IsEmpty() || FData == Value.FData) &&
         FName == Value.FName && FDataType == Value.FDataType && FParamType == Value.FParamType &&
         IsNull() == Value.IsNull() && FBound == Value.FBound;
}

// ---- TParams

TParams::TParams(TPersistent* AOwner)
    : TCollection(AOwner, [](TCollection* c) -> TCollectionItem* { return new TParam(c); }) {}

// Add builds the item with the factory given to the constructor, which is why the cast to TParam
// holds. The new parameter has a type but no value yet.
TParam* TParams::CreateParam(TFieldType FldType, const std::string& ParamName, TParamType ParamType) {
  auto* p = static_cast<TParam*>(Add());
  p->SetParamType(ParamType);
  p->SetName(ParamName);
  p->SetDataType(FldType);
  return p;
}

void TParams::AddParam(TParam* Value) { Value->SetCollection(this); }

// Detaches the parameter from the list; nothing here deletes it.
void TParams::RemoveParam(TParam* Value) { Value->SetCollection(nullptr); }

// Letter case is ignored under the user's locale. With duplicate names the first in the list is
// returned, and with no match the result is null.
TParam* TParams::FindParam(const std::string& Value) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), Value)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(const std::string& Value) const {
  TParam* p = FindParam(Value);
  // An owner that is not a component is passed as null.
  if (!p) DatabaseErrorFmt(SParamNotFound, {Value}, dynamic_cast<const TComponent*>(Owner()));
  return p;
}

// Resolves names in the order given, so " A; B ;;C" yields A, B, C: blanks are trimmed and empty
// parts skipped. An unknown name raises, and an empty string gives an empty list.
std::vector<TParam*> TParams::ParamList(const std::string& ParamNames) const {
  std::vector<TParam*> out;
  std::size_t pos = 0;
  // Equality is allowed so that the part after a final semicolon is handled too; pos then becomes
  // size + 1 and the loop ends.
  while (pos <= ParamNames.size()) {
    std::size_t end = ParamNames.find(';', pos);
    if (end == std::string::npos) end = ParamNames.size();
    std::string name = ParamNames.substr(pos, end - pos);
    // Blanks around a name are not part of it.
    const std::size_t first = name.find_first_not_of(' ');
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (!name.empty()) out.push_back(ParamByName(name));
    pos = end + 1;
  }
  return out;
}

TVariant TParams::ParamValues(const std::string& ParamName) const {
  // A single name gives the value itself. A semicolon always leads to an array, so "A;" returns
  // one with a single element.
  if (ParamName.find(';') == std::string::npos) return ParamByName(ParamName)->Value();
  std::vector<TVariant> values;
  for (TParam* p : ParamList(ParamName)) values.push_back(p->Value());
  return TVariant::FromArray(std::move(values));
}

void TParams::SetParamValues(const std::string& ParamName, const TVariant& Value) {
  if (ParamName.find(';') == std::string::npos) {
    ParamByName(ParamName)->SetValue(Value);
    return;
  }
  // The names are resolved before any value is stored, so an unknown name leaves the parameters
  // unchanged. Value must be indexable in the same order as the names.
  const std::vector<TParam*> list = ParamList(ParamName);
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetValue(Value[static_cast<int>(i)]);
}

// Matches by name, not position. Parameters without a counterpart keep their values; a matched one
// also takes over the type, the bound flag and the spelling of the name.
void TParams::AssignValues(const TParams& Value) {
  for (int i = 0; i < Value.Count(); ++i)
    if (TParam* p = FindParam(Value[i]->Name())) p->Assign(*Value[i]);
}

// Order matters: the same parameters in another sequence are not equal.
bool TParams::IsEqual(const TParams& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (!Items(i)->IsEqual(*Value[i])) return false;
  return true;
}

}  // namespace tarvel::data
