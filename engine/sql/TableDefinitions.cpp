// Column and index clauses of CREATE TABLE (and, with the table cursor,
// CREATE INDEX and ALTER TABLE) turned into the engine's 768-byte field and
// index definitions.

#include <cstring>

#include "engine/base/DataTypes.h"
#include "engine/base/TextRoutines.h"
#include "engine/expr/ExpressionVerifier.h"
#include "engine/files/DataFile.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryStatement.h"

namespace tarvel {

namespace {

constexpr std::uint8_t kMaxValueTextLength = 100;

}  // namespace

void TDataQuery::BuildFieldDefinition(const TCreateField& Field, std::uint16_t FieldNum,
                                      TFieldDefinition& Definition) {
  std::memset(&Definition, 0, sizeof(Definition));
  Definition.FieldNum = FieldNum;
  SetShortString(Definition.FieldName, kMaxFieldNameLength, Field.FFieldName);
  SetShortString(Definition.Description, kMaxDescriptionLength, Field.FDescription);
  Definition.DataType = Field.FDataType;
  Definition.SubType = Field.FSubType;
  if (Field.FDataType == dtString || Field.FDataType == dtBytes || Field.FDataType == dtVarBytes)
    Definition.Length = Field.FLength;
  if (Field.FDataType == dtBCD) Definition.Decimals = Field.FDecimals;
  Definition.ExpressionField = 0;
  Definition.CharCase = Field.FCharCase;
  Definition.Required = Field.FRequired ? 1 : 0;
  SetShortString(Definition.Minimum, kMaxValueTextLength, Field.FMinimumValue);
  SetShortString(Definition.Maximum, kMaxValueTextLength, Field.FMaximumValue);
  SetShortString(Definition.Default, kMaxValueTextLength, Field.FDefaultValue);
  Definition.Compression = Field.FCompression;
}

namespace {

// The field number a key field name stands for: the first definition of
// that name; "RecordID" -1 and "RecordHash" -2 unless a definition met
// before carries the name. 0 when nothing matches.
std::uint16_t LookUpKeyField(const std::string& Name, TFieldDefinition* const* FieldDefinitions,
                             std::int32_t FieldCount) {
  auto special = [&]() -> std::uint16_t {
    if (CompareTextInsensitive(Name, "RecordID") == 0) return kKeyFieldRecordID;
    if (CompareTextInsensitive(Name, "RecordHash") == 0) return kKeyFieldRecordHash;
    return 0;
  };
  for (std::int32_t i = 0; i < FieldCount; ++i) {
    const TFieldDefinition* definition = FieldDefinitions[i];
    if (definition == nullptr) continue;
    if (CompareTextInsensitive(GetShortString(definition->FieldName, kMaxFieldNameLength), Name) ==
        0)
      return definition->FieldNum;
    if (std::uint16_t s = special()) return s;
  }
  return special();
}

}  // namespace

void TDataQuery::BuildIndexDefinition(const TCreateIndex& Index, TIndexDefinition& Definition,
                                      TFieldDefinition* const* FieldDefinitions,
                                      std::int32_t FieldCount) {
  std::memset(&Definition, 0, sizeof(Definition));
  SetShortString(Definition.IndexName, kMaxIndexNameLength, Index.FIndexName);
  Definition.KeyUnique = Index.FUnique ? 1 : 0;
  Definition.KeyCaseInsensitive = Index.FCaseInsensitive ? 1 : 0;
  Definition.KeyCompressionType = Index.FCompressionLevel;
  Definition.NoKeyStatistics = Index.FNoKeyStats ? 1 : 0;
  const auto count = static_cast<std::int32_t>(Index.FFieldsList.size());
  if (count > kMaxKeyFields) {
    const TExpToken* at = Index.FFieldsList[kMaxKeyFields]->FExpressionTokens;
    Verifier().GeneralError(at != nullptr ? at->FLine : Index.FLine,
                            at != nullptr ? at->FColumn : Index.FColumn,
                            "Maximum number of index columns (128) exceeded");
  }
  Definition.KeyFieldCount = static_cast<std::uint8_t>(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const TCreateIndexField& field = *Index.FFieldsList[static_cast<std::size_t>(i)];
    const std::uint16_t number = LookUpKeyField(field.FFieldName, FieldDefinitions, FieldCount);
    if (number == 0) Verifier().ExpectedTokenTypesError(field.FExpressionTokens, {etFIELD});
    Definition.KeyFields[i] = number;
    if (field.FDescending) {
      Definition.KeyDescending = 1;
      Definition.KeyDescendingFields[i] = 1;
    }
  }
}

void TDataQuery::BuildTextIndexDefinition(const TCreateIndex* Index, TIndexDefinition& Definition,
                                          TFieldDefinition* const* FieldDefinitions,
                                          std::int32_t FieldCount) {
  std::memset(&Definition, 0, sizeof(Definition));
  if (Index == nullptr) return;
  // Key fields are looked up like those of any index; errors point at the
  // clause's own tokens.
  const auto count = static_cast<std::int32_t>(Index->FFieldsList.size());
  if (count > kMaxKeyFields) {
    const TExpToken* at = Index->FFieldsList[kMaxKeyFields]->FExpressionTokens;
    Verifier().GeneralError(at->FLine, at->FColumn,
                            "Maximum number of index columns (128) exceeded");
  }
  SetShortString(Definition.IndexName, kMaxIndexNameLength, kTextIndexName);
  Definition.KeyCompressionType = icFull;
  Definition.NoKeyStatistics = 1;
  Definition.KeyFieldCount = static_cast<std::uint8_t>(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const TCreateIndexField& field = *Index->FFieldsList[static_cast<std::size_t>(i)];
    const std::uint16_t number = LookUpKeyField(field.FFieldName, FieldDefinitions, FieldCount);
    if (number == 0) Verifier().ExpectedTokenTypesError(field.FExpressionTokens, {etFIELD});
    Definition.KeyFields[i] = number;
  }
}

void TDataQuery::BuildCreateTableDefinitions() {
  FreeFieldDefinitions();
  FreeIndexDefinitions();
  if (FCreateFields.size() > static_cast<std::size_t>(kMaxQueryFieldDefinitions)) {
    const TExpToken* at = FCreateFields[kMaxQueryFieldDefinitions]->FExpressionTokens;
    Verifier().GeneralError(at->FLine, at->FColumn, "Maximum number of columns (1024) exceeded");
  }
  for (std::size_t i = 0; i < FCreateFields.size(); ++i) {
    auto* definition = new TFieldDefinition;
    FFieldDefinitions[i] = definition;
    FFieldCount = static_cast<std::uint16_t>(i + 1);
    BuildFieldDefinition(*FCreateFields[i], static_cast<std::uint16_t>(i + 1), *definition);
  }

  // The PRIMARY KEY clause makes the primary index wherever it stands in
  // the text; every other index clause (a column's UNIQUE) is a secondary
  // index, in text order.
  const TCreateIndex* primary = nullptr;
  for (const auto& index : FCreateIndexes) {
    if (!index->FPrimaryKey) continue;
    if (primary != nullptr)
      Verifier().GeneralError(index->FLine, index->FColumn,
                              "Only one PRIMARY KEY clause is allowed");
    primary = index.get();
  }
  auto* slot0 = new TIndexDefinition;
  FIndexDefinitions[kPrimaryIndexPos] = slot0;
  if (primary != nullptr) {
    BuildIndexDefinition(*primary, *slot0, FFieldDefinitions.data(), FFieldCount);
  } else {
    std::memset(slot0, 0, sizeof(*slot0));
    slot0->KeyFieldCount = 1;
    slot0->KeyFields[0] = kKeyFieldRecordID;
  }
  for (const auto& index : FCreateIndexes) {
    if (index.get() == primary) continue;
    if (FIndexCount >= kMaxSecondaryIndexes)
      Verifier().GeneralError(index->FLine, index->FColumn,
                              "Maximum number of secondary indexes (30) exceeded");
    auto* definition = new TIndexDefinition;
    FIndexDefinitions[++FIndexCount] = definition;
    BuildIndexDefinition(*index, *definition, FFieldDefinitions.data(), FFieldCount);
  }
  auto* text = new TIndexDefinition;
  FIndexDefinitions[kTextIndexPos] = text;
  BuildTextIndexDefinition(FCreateTextIndex.get(), *text, FFieldDefinitions.data(), FFieldCount);
}

}  // namespace tarvel
