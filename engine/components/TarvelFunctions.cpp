// TTarvelFunctions and its items, and their engine definition records.

#include "engine/components/TarvelFunctions.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/DataTypes.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/EngineFieldType.h"
#include "engine/components/TarvelEngine.h"
#include "engine/components/TarvelEngineInstance.h"
#include "platform/data/DBError.h"

namespace tarvel {

namespace {

// The guard that setters and mutators call before they write anything. With an engine instance
// present, that instance decides; with none, an initialized data engine alone is enough to raise,
// so the absence of an instance does not by itself permit a change.
void CheckEngineInactive() {
  if (TTarvelEngineInstance* instance = GetEngineInstance()) {
    instance->CheckEngineInactive();
  } else if (GetDataEngine().Initialized()) {
    data::DatabaseError(SEngineActive);
  }
}

}  // namespace

TEngineFieldType FunctionFieldType(data::TFieldType Type) {
  TEngineFieldType engine = EngineFieldType(Type);
  // Replaces only the data type; the subtype found by EngineFieldType stays, which keeps the
  // different blob kinds apart. The test relies on the enumerators between ftBlob and
  // ftTypedBinary all being blob kinds.
  if (Type >= data::ftBlob && Type <= data::ftTypedBinary) engine.DataType = dtBlob;
  return engine;
}

// ---- TTarvelFunctionParam ------------------------------------------------------------

void TTarvelFunctionParam::SetDataType(data::TFieldType Value) {
  // Compared before the engine check, so writing the held value again succeeds even while the
  // engine runs.
  if (FDataType == Value) return;
  CheckEngineInactive();
  FDataType = Value;
}

void TTarvelFunctionParam::Assign(const data::TPersistent& Source) {
  if (const auto* param = dynamic_cast<const TTarvelFunctionParam*>(&Source)) {
    CheckEngineInactive();
    FDataType = param->FDataType;
    return;
  }
  data::TCollectionItem::Assign(Source);
}

// ---- TTarvelFunctionParams -------------------------------------------------------------

TTarvelFunctionParams::TTarvelFunctionParams(data::TPersistent* AOwner)
    : data::TCollection(AOwner, [](data::TCollection* c) { return new TTarvelFunctionParam(c); }) {}

TTarvelFunctionParam* TTarvelFunctionParams::CreateFunctionParam(data::TFieldType DataType) {
  // Checked before Add, so a refusal leaves no untyped parameter behind in the list.
  CheckEngineInactive();
  auto* param = static_cast<TTarvelFunctionParam*>(Add());
  param->SetDataType(DataType);
  return param;
}

bool TTarvelFunctionParams::IsEqual(const TTarvelFunctionParams& Value) const {
  // Equal counts keep the index valid in both lists in the loop below.
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->DataType() != Value.Items(i)->DataType()) return false;
  return true;
}

void TTarvelFunctionParams::Assign(const data::TPersistent& Source) {
  if (dynamic_cast<const TTarvelFunctionParams*>(&Source) != nullptr) CheckEngineInactive();
  data::TCollection::Assign(Source);
}

// ---- TTarvelFunction ------------------------------------------------------------------------

TTarvelFunction::TTarvelFunction(data::TCollection* ACollection)
    : data::TCollectionItem(ACollection), FFunctionParams(new TTarvelFunctionParams(this)) {}

TTarvelFunction::~TTarvelFunction() { delete FFunctionParams; }

// Resolves the entry that holds the shared name and result type, and caches it in FFunctionRef. In
// a list holding "Tax" and then "TAX", both resolve to the first, while an entry with no name or
// outside a TTarvelFunctions stands for itself.
TTarvelFunction* TTarvelFunction::GetFunctionRef() {
  if (FFunctionRef != nullptr) return FFunctionRef;
  auto* functions = dynamic_cast<TTarvelFunctions*>(Collection());
  if (functions != nullptr && !FName.empty()) {
    FFunctionRef = functions->FindFunction(FName);
    if (FFunctionRef == nullptr) FFunctionRef = this;
  } else {
    FFunctionRef = this;
  }
  return FFunctionRef;
}

const std::string& TTarvelFunction::Name() const { return FName; }

void TTarvelFunction::SetName(const std::string& Value) {
  TTarvelFunction* ref = GetFunctionRef();
  // An exact comparison, unlike the lookup: changing "tax" to "Tax" counts as a change and needs
  // an inactive engine.
  if (ref->FName == Value) return;
  CheckEngineInactive();
  ref->FName = Value;
  // A new name can alter which entry comes first under it, so the list has to be notified and the
  // cached references dropped.
  Changed(false);
}

data::TFieldType TTarvelFunction::ResultType() const {
  // The cast is needed because resolving the reference may fill the FFunctionRef cache; name and
  // type are left alone.
  return const_cast<TTarvelFunction*>(this)->GetFunctionRef()->FResultType;
}

void TTarvelFunction::SetResultType(data::TFieldType Value) {
  TTarvelFunction* ref = GetFunctionRef();
  if (ref->FResultType == Value) return;
  CheckEngineInactive();
  ref->FResultType = Value;
  Changed(false);
}

void TTarvelFunction::SetParams(const TTarvelFunctionParams& Value) {
  CheckEngineInactive();
  // Parameters are not shared through the reference: this writes the entry's own list.
  FFunctionParams->Assign(Value);
}

std::string TTarvelFunction::DisplayName() const {
  return FName.empty() ? data::TCollectionItem::DisplayName() : FName;
}

void TTarvelFunction::Assign(const data::TPersistent& Source) {
  const auto* function = dynamic_cast<const TTarvelFunction*>(&Source);
  if (function == nullptr) {
    data::TCollectionItem::Assign(Source);
    return;
  }
  CheckEngineInactive();
  // The type goes in before the name. While a fresh entry is still unnamed it refers to itself, so
  // the type lands on it and not on an earlier entry with the same name.
  SetResultType(function->ResultType());
  SetName(function->FName);
  FFunctionParams->Assign(*function->FFunctionParams);
}

// ---- TTarvelFunctions -------------------------------------------------------------------------

TTarvelFunctions::TTarvelFunctions(data::TComponent* AOwner)
    : data::TCollection(AOwner, [](data::TCollection* c) { return new TTarvelFunction(c); }),
      FOwner(AOwner) {}

TTarvelFunction* TTarvelFunctions::Items(int Index) const {
  return RawItem(Index)->GetFunctionRef();
}

TTarvelFunction* TTarvelFunctions::CreateFunction(data::TFieldType ResultType,
                                                  const std::string& FunctionName) {
  CheckEngineInactive();
  auto* function = static_cast<TTarvelFunction*>(Add());
  function->SetName(FunctionName);
  // The name is already set here, so a duplicate resolves to the earlier entry: with "Tax" in the
  // list, creating "tax" overwrites the result type of "Tax", yet the new entry is what gets
  // returned.
  function->SetResultType(ResultType);
  return function;
}

TTarvelFunction* TTarvelFunctions::FindFunction(const std::string& Value) const {
  for (int i = 0; i < Count(); ++i) {
    // Reads the raw entry and its own FName. Going through Items would call GetFunctionRef, which
    // calls this method again.
    TTarvelFunction* function = RawItem(i);
    if (data::SameText(function->FName, Value)) return function;
  }
  return nullptr;
}

TTarvelFunction* TTarvelFunctions::FunctionByName(const std::string& Value) const {
  TTarvelFunction* function = FindFunction(Value);
  if (function == nullptr) {
    // The owner is named only while it is still the default engine
    // component (it may have been freed before this list).
    data::TComponent* owner = FOwner != nullptr && FOwner == GetDefaultEngine() ? FOwner : nullptr;
    data::DatabaseErrorFmt(SFunctionNotFound, {Value}, owner);
  }
  return function;
}

bool TTarvelFunctions::IsEqual(const TTarvelFunctions& Value) const {
  if (Count() != Value.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    // Items resolves duplicates, so {"Tax", "TAX"} and {"Tax", "Tax"} have equal names here:
    // position 1 answers "Tax" in both.
    const TTarvelFunction* mine = Items(i);
    const TTarvelFunction* theirs = Value.Items(i);
    if (mine->Name() != theirs->Name() || mine->ResultType() != theirs->ResultType())
      return false;
  }
  return true;
}

void TTarvelFunctions::Assign(const data::TPersistent& Source) {
  if (dynamic_cast<const TTarvelFunctions*>(&Source) != nullptr) CheckEngineInactive();
  data::TCollection::Assign(Source);
}

void TTarvelFunctions::Update(data::TCollectionItem*) {
  // Clears every entry, not just the changed one, since any of them may point to an item that was
  // renamed or removed. RawItem is used because Items would fill the caches again.
  for (int i = 0; i < Count(); ++i) RawItem(i)->FFunctionRef = nullptr;
}

int TTarvelFunctions::BuildFunctionDefinitions(TFunctionDefinition** Definitions,
                                               std::int32_t DefinitionsHigh) const {
  const int count = Count();
  // DefinitionsHigh is the last index, not a count: the default 1022 gives 1023 slots, and -1
  // gives none, so only an empty list passes.
  const int slots = std::min<std::int32_t>(kMaxCustomFunctions, DefinitionsHigh + 1);
  if (count > slots) data::DatabaseErrorFmt(STooManyFunctions, {std::to_string(count)});

  // Every record is made before any reaches the engine, so that a refused
  // definition leaves the engine's table empty.
  std::vector<std::unique_ptr<TFunctionDefinition>> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TTarvelFunction* function = Items(i);
    auto record = std::make_unique<TFunctionDefinition>();
    std::memset(record.get(), 0, sizeof(TFunctionDefinition));
    std::string name = ToEngine(function->Name());
    // FunctionName has 129 bytes and the first holds the length, leaving 128 for text. "Tax" is
    // stored as 3, 'T', 'a', 'x' and 125 zeros.
    if (name.size() > 128) name.resize(128);
    record->FunctionName[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(record->FunctionName + 1, name.data(), name.size());
    const TEngineFieldType result = FunctionFieldType(function->ResultType());
    if (result.DataType == 0)
      data::DatabaseErrorFmt(SNoFunctionResultType, {function->Name()});
    record->ResultType = result.DataType;
    record->ResultSubType = result.SubType;
    const TTarvelFunctionParams& params = function->Params();
    // Must precede the loop below, which would otherwise write past the 64 pairs of the record.
    if (params.Count() > kMaxFunctionParams)
      data::DatabaseErrorFmt(STooManyFunctionParams,
                             {function->Name(), std::to_string(params.Count())});
    record->ParamCount = static_cast<std::uint8_t>(params.Count());
    for (int j = 0; j < params.Count(); ++j) {
      const TEngineFieldType param = FunctionFieldType(params.Items(j)->DataType());
      if (param.DataType == 0)
        data::DatabaseErrorFmt(SFunctionParamTypeMissing, {function->Name()});
      // Parameter j sits at record offset 132 + 2 * j, so the second one fills bytes 134 and 135.
      record->ParamDefinitions[j][0] = param.DataType;
      record->ParamDefinitions[j][1] = param.SubType;
    }
    records.push_back(std::move(record));
  }
  // Ownership passes to the caller only here, after the last check. An error raised earlier frees
  // the records through the vector and leaves Definitions untouched; slots from count onward are
  // not written.
  for (int i = 0; i < count; ++i) Definitions[i] = records[static_cast<std::size_t>(i)].release();
  return count;
}

}  // namespace tarvel
