/*
 * Keeps the field and index definitions of a table as two collections of named items that can be
 * edited, searched and exchanged with the platform's own definition types. Setters store a value
 * and report the change, and the collections answer a change by marking themselves out of date and
 * notifying the table. The parameterless Update methods work the other way and refresh the lists
 * through the table. Order matters when a field definition is filled in, since writing the type
 * resets the size. Both collections need a TTarvelTable as owner, and lookups by name ignore case.
 */
#include "engine/components/TarvelDefs.h"

#include "engine/components/TarvelTable.h"
#include "platform/data/DBError.h"

namespace tarvel {

using data::TFieldType;

// SetDataType puts this size in place whenever a type is written. Types not listed get 0, a value
// that SetSize accepts without a check.
int DefaultFieldDefSize(TFieldType DataType) {
  switch (DataType) {
    case data::ftString: case data::ftFixedChar: case data::ftWideString: return 20;
    case data::ftBCD: return 4;
    case data::ftBytes: case data::ftVarBytes: return 16;
    case data::ftArray: return 10;
    case data::ftGuid: return 38;
    default: return 0;
  }
}

namespace {

// The size check of CheckFieldDefSize on a size of any width: a negative or
// over-wide value is refused, not wrapped into range.
void CheckSize(TFieldType DataType, int Size) {
  // The range is tested before the cast because the cast would hide the error: 65546 would become
  // 10, and -1 would become 65535.
  if (Size < 0 || Size > 0xFFFF) data::DatabaseError(SInvalidFieldSize);
  CheckFieldDefSize(DataType, static_cast<std::uint16_t>(Size));
}

// A null owner fails the cast just as an owner of another class does, so a collection that was
// constructed has a table in FDataSet.
TTarvelTable* TableOwner(data::TPersistent* AOwner) {
  auto* table = dynamic_cast<TTarvelTable*>(AOwner);
  if (table == nullptr) throw data::EInvalidCast();
  return table;
}

// The collection's update scope, ended on every path.
class TUpdateScope {
 public:
  // An item that belongs to no collection passes null, and the scope then does nothing.
  explicit TUpdateScope(data::TCollection* Collection) : FCollection(Collection) {
    if (FCollection != nullptr) FCollection->BeginUpdate();
  }
  // Runs during stack unwinding as well, so a setter that throws cannot leave the collection
  // locked in an update.
  ~TUpdateScope() {
    if (FCollection != nullptr) FCollection->EndUpdate();
  }
  // A copy would call EndUpdate a second time for a single BeginUpdate.
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  data::TCollection* FCollection;
};

}  // namespace

// ---- TTarvelFieldDef ----------------------------------------------------------------

TTarvelFieldDef::TTarvelFieldDef(TTarvelFieldDefs* Owner, const std::string& Name, TFieldType DataType, int Size,
                                 bool Required, const std::string& DefaultValue, const std::string& MinValue,
                                 const std::string& MaxValue, const std::string& Description,
                                 TFieldCharCase CharCase, std::uint8_t Compression, int FieldNo)
    : TNamedItem(Owner) {
  // The base constructor has already joined the item to Owner. A refused size therefore takes it
  // out again before the error travels on, so that the list keeps no half-built item.
  try {
    CheckSize(DataType, Size);
  } catch (...) {
    SetCollection(nullptr);
    throw;
  }
  SetName(Name);
  // Type and size are written directly, as SetDataType would replace the given size with the
  // default one.
  FDataType = DataType;
  FSize = Size;
  if (Required) FAttributes |= data::faRequired;
  this->DefaultValue = DefaultValue;
  this->MinValue = MinValue;
  this->MaxValue = MaxValue;
  this->Description = Description;
  this->CharCase = CharCase;
  this->Compression = Compression;
  FFieldNo = FieldNo;
}

// The value is stored and reported before it is checked, so a caller that catches the error finds
// the new size in place. An unknown type or a size of 0 is not checked at all, which lets a
// definition be filled in step by step.
void TTarvelFieldDef::SetSize(int Value) {
  FSize = Value;
  Changed(false);
  if (FDataType != data::ftUnknown && FSize != 0) CheckSize(FDataType, FSize);
}

// Discards the current size: a string of 40 that is changed to ftBytes gets 16. Code that sets
// both must therefore write the type first.
void TTarvelFieldDef::SetDataType(TFieldType Value) {
  FDataType = Value;
  FSize = DefaultFieldDefSize(Value);
  Changed(false);
}

void TTarvelFieldDef::SetAttributes(std::uint8_t Value) {
  FAttributes = Value;
  Changed(false);
}

// Changes one bit only and goes through SetAttributes so that the change is reported.
void TTarvelFieldDef::SetRequired(bool Value) {
  SetAttributes(Value ? (FAttributes | data::faRequired) : (FAttributes & ~data::faRequired));
}

// Gives null when the item is in no field definition collection; CreateField turns that into an
// error.
data::TFieldClass TTarvelFieldDef::FieldClass() const {
  auto* defs = dynamic_cast<TTarvelFieldDefs*>(Collection());
  if (defs == nullptr) return nullptr;
  return defs->DataSet()->GetFieldClass(FDataType);
}

void TTarvelFieldDef::Assign(const data::TPersistent& Source) {
  if (const auto* src = dynamic_cast<const TTarvelFieldDef*>(&Source)) {
    {
      // Covers only the setters that report changes, to group them into one update. The plain
      // members copied after the block report nothing and need no scope.
      TUpdateScope scope(Collection());
      SetFieldNo(src->FieldNo());
      SetName(src->Name());
      // Must come before SetSize, or the source's size would be overwritten by the default of its
      // type.
      SetDataType(src->DataType());
      SetSize(src->Size());
      SetAttributes(src->Attributes());
    }
    DefaultValue = src->DefaultValue;
    MinValue = src->MinValue;
    MaxValue = src->MaxValue;
    Description = src->Description;
    CharCase = src->CharCase;
    Compression = src->Compression;
    return;
  }
  // A platform definition supplies only the shared properties. DefaultValue, the limits,
  // Description, CharCase and Compression keep the values they had.
  if (const auto* src = dynamic_cast<const data::TFieldDef*>(&Source)) {
    TUpdateScope scope(Collection());
    SetFieldNo(src->FieldNo());
    SetName(src->Name());
    SetDataType(src->DataType());
    SetSize(src->Size());
    SetAttributes(src->Attributes());
    return;
  }
  TNamedItem::Assign(Source);
}

// Returns true once the copy is done; for a destination of another class the base class decides.
bool TTarvelFieldDef::AssignTo(data::TPersistent& Dest) const {
  auto* dest = dynamic_cast<data::TFieldDef*>(&Dest);
  if (dest == nullptr) return TNamedItem::AssignTo(Dest);
  TUpdateScope scope(dest->Collection());
  dest->SetFieldNo(FFieldNo);
  dest->SetName(Name());
  dest->SetDataType(FDataType);
  dest->SetSize(FSize);
  // There is no precision to pass on, so any value left in the destination is cleared.
  dest->SetPrecision(0);
  dest->SetAttributes(FAttributes);
  return true;
}

// Builds a field from the definition and attaches it to the table's data set. The new field is
// configured first and attached last, so the data set receives it with its name, size and flags
// already set.
data::TField* TTarvelFieldDef::CreateField(data::TComponent* Owner, const std::string& FieldName) const {
  data::TFieldClass fieldClass = FieldClass();
  if (fieldClass == nullptr) data::DatabaseErrorFmt(SUnknownFieldType, {Name()});
  data::TField* field = fieldClass(Owner);
  try {
    field->SetSize(FSize);
    // An empty FieldName means the definition's own name.
    field->SetFieldName(FieldName.empty() ? Name() : FieldName);
    field->SetRequired((FAttributes & data::faRequired) != 0);
    field->SetReadOnly((FAttributes & data::faReadonly) != 0);
    auto* text = dynamic_cast<data::TStringField*>(field);
    // ftFixedChar is fixed in any case, ftString only when faFixed is set. Other types that also
    // create a string field are left as they are.
    if (text != nullptr && (FDataType == data::ftString || FDataType == data::ftFixedChar))
      text->SetFixedChar((FAttributes & data::faFixed) != 0 || FDataType == data::ftFixedChar);
    // The static cast holds because FieldClass returns a class only when the collection is a
    // TTarvelFieldDefs, and null was refused above.
    auto* defs = static_cast<TTarvelFieldDefs*>(Collection());
    field->SetDataSet(defs->DataSet());
  } catch (...) {
    // The caller has not received the field yet, so it is freed here when a setter or the
    // attachment fails.
    delete field;
    throw;
  }
  return field;
}

// ---- TTarvelFieldDefs ---------------------------------------------------------------

TTarvelFieldDefs::TTarvelFieldDefs(data::TPersistent* AOwner)
    : TCollection(AOwner, [](data::TCollection* c) { return new TTarvelFieldDef(c); }),
      FDataSet(TableOwner(AOwner)) {}

// Common body of the Add and Insert overloads. A negative InsertPos appends, otherwise the item
// goes in at that position. The name is checked before an item exists, and a later failure removes
// the new item, so a refused definition leaves the list as it was.
TTarvelFieldDef* TTarvelFieldDefs::AddOrInsert(int InsertPos, int FieldNo, const std::string& Name,
                                               TFieldType DataType, int Size, bool Required,
                                               const std::string& DefaultValue, const std::string& MinValue,
                                               const std::string& MaxValue, const std::string& Description,
                                               TFieldCharCase CharCase, std::uint8_t Compression) {
  if (Name.empty()) data::DatabaseError(SFieldNameMissing, FDataSet);
  TUpdateScope scope(this);
  TTarvelFieldDef* def = InsertPos < 0 ? AddFieldDef() : InsertFieldDef(InsertPos);
  try {
    def->SetFieldNo(FieldNo);
    def->SetName(Name);
    def->SetDataType(DataType);
    // An explicit 0 replaces the default that SetDataType has just stored: a string goes from 20
    // back to 0, and the check on the next line decides whether that is allowed.
    def->SetSize(Size);
    CheckSize(DataType, Size);  // also a size of 0, which the writer lets pass
    def->SetRequired(Required);
    def->DefaultValue = DefaultValue;
    def->MinValue = MinValue;
    def->MaxValue = MaxValue;
    def->Description = Description;
    def->CharCase = CharCase;
    def->Compression = Compression;
  } catch (...) {
    // Happens while the update scope is still open, so the item is gone again before the update
    // ends.
    delete def;
    throw;
  }
  return def;
}

TTarvelFieldDef* TTarvelFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required,
                                       const std::string& DefaultValue, const std::string& MinValue,
                                       const std::string& MaxValue, const std::string& Description,
                                       TFieldCharCase CharCase, std::uint8_t Compression) {
  // The -1 selects appending; without a number from the caller, the field number is 0.
  return AddOrInsert(-1, 0, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue, Description,
                     CharCase, Compression);
}

TTarvelFieldDef* TTarvelFieldDefs::Add(int FieldNo, const std::string& Name, TFieldType DataType, int Size,
                                       bool Required, const std::string& DefaultValue, const std::string& MinValue,
                                       const std::string& MaxValue, const std::string& Description,
                                       TFieldCharCase CharCase, std::uint8_t Compression) {
  return AddOrInsert(-1, FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                     Description, CharCase, Compression);
}

TTarvelFieldDef* TTarvelFieldDefs::Insert(int InsertPos, const std::string& Name, TFieldType DataType, int Size,
                                          bool Required, const std::string& DefaultValue,
                                          const std::string& MinValue, const std::string& MaxValue,
                                          const std::string& Description, TFieldCharCase CharCase,
                                          std::uint8_t Compression) {
  // Position is passed on unchecked, so a negative one appends, just as Add does.
  return AddOrInsert(InsertPos, 0, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                     Description, CharCase, Compression);
}

TTarvelFieldDef* TTarvelFieldDefs::Insert(int InsertPos, int FieldNo, const std::string& Name,
                                          TFieldType DataType, int Size, bool Required,
                                          const std::string& DefaultValue, const std::string& MinValue,
                                          const std::string& MaxValue, const std::string& Description,
                                          TFieldCharCase CharCase, std::uint8_t Compression) {
  return AddOrInsert(InsertPos, FieldNo, Name, DataType, Size, Required, DefaultValue, MinValue, MaxValue,
                     Description, CharCase, Compression);
}

// Never returns null: a missing name raises an error, so callers need no test of the result.
TTarvelFieldDef* TTarvelFieldDefs::Find(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (data::SameText(Items(i)->Name(), Name)) return Items(i);
  data::DatabaseErrorFmt(data::SFieldNotFound, {Name}, FDataSet);
}

// Any change makes the list count as out of date, so the next refresh does its work again.
void TTarvelFieldDefs::Update(data::TCollectionItem*) {
  Updated = false;
  if (FDataSet != nullptr) FDataSet->DefChanged(this);
}

// Leaves the decision to the platform list: it receives this list's flag, refreshes if it needs
// to, and its resulting flag is copied back.
void TTarvelFieldDefs::Update() {
  data::TFieldDefs& platformDefs = FDataSet->FieldDefs();
  platformDefs.Updated = Updated;
  platformDefs.Update();
  Updated = platformDefs.Updated;
}

// ---- TTarvelIndexDef ----------------------------------------------------------------

TTarvelIndexDef::TTarvelIndexDef(TTarvelIndexDefs* Owner, const std::string& Name, const std::string& Fields,
                                 std::uint8_t Options, const std::string& DescFields,
                                 TIndexCompression Compression, bool NoKeyStats)
    : TNamedItem(Owner),
      Compression(Compression),
      NoKeyStatistics(NoKeyStats),
      FFieldExpression(Fields),
      FDescFields(DescFields),
      FOptions(Options) {
  // Options and descending fields were taken exactly as given, without the links that
  // SetDescFields and SetOptions make between the two.
  SetName(Name);
}

// One member holds either the field list or an expression, and ixExpression tells which. For an
// expression index the field list is empty.
std::string TTarvelIndexDef::Fields() const {
  return (FOptions & data::ixExpression) ? std::string() : FFieldExpression;
}

void TTarvelIndexDef::SetFields(const std::string& Value) {
  // Equal text is no reason to return while the definition is an expression, because the write
  // must still turn it into an index on fields.
  if (Value == FFieldExpression && !(FOptions & data::ixExpression)) return;
  FOptions &= ~data::ixExpression;
  FFieldExpression = Value;
  Changed(false);
}

void TTarvelIndexDef::SetDescFields(const std::string& Value) {
  if (Value == FDescFields) return;
  // A list of descending fields implies the option. Emptying the list does not take the option
  // away again.
  if (!Value.empty()) FOptions |= data::ixDescending;
  FDescFields = Value;
  Changed(false);
}

void TTarvelIndexDef::SetOptions(std::uint8_t Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  // Descending without a list means all fields: with Fields "A;B" the list becomes "A;B" too.
  if ((FOptions & data::ixDescending) && FDescFields.empty()) FDescFields = Fields();
  Changed(false);
}

// The placeholder is for display only. Name stays empty, so a search for "<Primary>" does not find
// the index.
std::string TTarvelIndexDef::DisplayName() const {
  if (Name().empty() && (FOptions & data::ixPrimary)) return "<Primary>";
  return Name();
}

void TTarvelIndexDef::Assign(const data::TPersistent& Source) {
  if (const auto* src = dynamic_cast<const TTarvelIndexDef*>(&Source)) {
    TUpdateScope scope(Collection());
    SetName(src->Name());
    SetFields(src->Fields());
    SetDescFields(src->DescFields());
    // Written last because the two setters before it alter option bits; this way the source's
    // options have the final word.
    SetOptions(src->Options());
    Compression = src->Compression;
    NoKeyStatistics = src->NoKeyStatistics;
    return;
  }
  if (const auto* src = dynamic_cast<const data::TIndexDef*>(&Source)) {
    TUpdateScope scope(Collection());
    SetName(src->Name());
    SetFields(src->Fields());
    SetDescFields(src->DescFields);
    SetOptions(src->Options());
    // The platform definition gives no values for these two, so they are reset instead of keeping
    // what an earlier assignment left.
    Compression = icNone;
    NoKeyStatistics = false;
    return;
  }
  TNamedItem::Assign(Source);
}

// Compression and NoKeyStatistics are not passed on to the platform definition.
bool TTarvelIndexDef::AssignTo(data::TPersistent& Dest) const {
  auto* dest = dynamic_cast<data::TIndexDef*>(&Dest);
  if (dest == nullptr) return TNamedItem::AssignTo(Dest);
  TUpdateScope scope(dest->Collection());
  dest->SetName(Name());
  dest->SetFields(Fields());
  dest->DescFields = FDescFields;
  dest->SetOptions(FOptions);
  return true;
}

// ---- TTarvelIndexDefs ---------------------------------------------------------------

TTarvelIndexDefs::TTarvelIndexDefs(data::TPersistent* AOwner)
    : TCollection(AOwner, [](data::TCollection* c) { return new TTarvelIndexDef(c); }),
      FDataSet(TableOwner(AOwner)) {}

// Gives the first match or -1. Add uses it to refuse duplicates and Find to locate an item.
int TTarvelIndexDefs::IndexOf(const std::string& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (data::SameText(Items(i)->Name(), Name)) return i;
  return -1;
}

TTarvelIndexDef* TTarvelIndexDefs::Add(const std::string& Name, const std::string& Fields, std::uint8_t Options,
                                       const std::string& DescFields, TIndexCompression Compression,
                                       bool NoKeyStatistics) {
  // Tested before an item is created, so a refusal leaves the list unchanged. An empty name counts
  // as well, which allows only one unnamed index through this method.
  if (IndexOf(Name) >= 0) data::DatabaseErrorFmt(data::SDuplicateIndexName, {Name}, FDataSet);
  TTarvelIndexDef* def = AddIndexDef();
  def->SetName(Name);
  def->SetFields(Fields);
  def->SetDescFields(DescFields);
  // SetDescFields may just have switched ixDescending on. With Options 0 and DescFields "B",
  // passing 0 alone would clear the bit again, so it is merged in.
  def->SetOptions(Options | (def->Options() & data::ixDescending));
  def->Compression = Compression;
  def->NoKeyStatistics = NoKeyStatistics;
  return def;
}

TTarvelIndexDef* TTarvelIndexDefs::Find(const std::string& Name) const {
  int i = IndexOf(Name);
  if (i < 0) data::DatabaseErrorFmt(data::SIndexNotFound, {Name}, FDataSet);
  return Items(i);
}

void TTarvelIndexDefs::Update(data::TCollectionItem*) {
  Updated = false;
  if (FDataSet != nullptr) FDataSet->DefChanged(this);
}

void TTarvelIndexDefs::Update() {
  if (Updated) return;
  FDataSet->UpdateIndexDefs();
  // Set only after the refresh, since changes to items during it clear the flag. If the refresh
  // throws, the list stays out of date and is tried again.
  Updated = true;
}

// Looks for an index whose keys begin with the given fields. The first pass accepts only an exact
// field list, so an exact match wins over a longer index that stands earlier in the collection.
// Gives null when neither pass finds one.
TTarvelIndexDef* TTarvelIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) {
  Update();
  // Descending and expression indexes never qualify. A case-insensitive request needs an index
  // with that option, while an ordinary request accepts either sort.
  auto usable = [&](const TTarvelIndexDef* def) {
    if (def->Options() & (data::ixDescending | data::ixExpression)) return false;
    return !CaseInsensitive || (def->Options() & data::ixCaseInsensitive) != 0;
  };
  for (int i = 0; i < Count(); ++i)
    if (usable(Items(i)) && data::SameText(Items(i)->Fields(), Fields)) return Items(i);
  for (int i = 0; i < Count(); ++i) {
    TTarvelIndexDef* def = Items(i);
    if (!usable(def)) continue;
    std::string keys = def->Fields();
    if (keys.size() < Fields.size() || !data::SameText(keys.substr(0, Fields.size()), Fields)) continue;
    // The match must end at a field boundary. For "Num" the keys "Numero;Nombre" start alike, but
    // the next character is "e", so they are passed over; for "Numero" it is ";" and they fit.
    if (keys.size() == Fields.size() || keys[Fields.size()] == ';') return def;
  }
  return nullptr;
}

// Raises an error where GetIndexForFields gives null, so the result can be used without a test.
TTarvelIndexDef* TTarvelIndexDefs::FindIndexForFields(const std::string& Fields) {
  TTarvelIndexDef* def = GetIndexForFields(Fields, false);
  if (def == nullptr) data::DatabaseErrorFmt(SNoIndexForFields, {Fields}, FDataSet);
  return def;
}

}  // namespace tarvel
