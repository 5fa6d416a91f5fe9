#include "app/shell/data/EngineTables.h"

#include <cstring>
#include <memory>

#include "engine/base/DataTypes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/components/ComponentRoutines.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/files/DataFile.h"
#include "platform/data/DBError.h"
#include "platform/data/DataSet.h"
#include "platform/os/PathText.h"

namespace tarvel::shell {
namespace {

void EngineType(data::TFieldType Type, std::uint8_t& DataType, std::uint8_t& SubType) {
  SubType = stNone;
  switch (Type) {
    case data::ftBoolean: DataType = dtBoolean; break;
    case data::ftSmallint: DataType = dtSmallInt; break;
    case data::ftInteger: DataType = dtInteger; break;
    case data::ftAutoInc: DataType = dtInteger; SubType = stAutoInc; break;
    case data::ftDate: DataType = dtDate; break;
    case data::ftDateTime: DataType = dtTimeStamp; break;
    case data::ftFloat: DataType = dtFloat; break;
    case data::ftCurrency: DataType = dtFloat; SubType = stMoney; break;
    case data::ftMemo: DataType = dtBlob; SubType = stMemo; break;
    case data::ftGraphic: DataType = dtBlob; SubType = stGraphic; break;
    case data::ftBlob: DataType = dtBlob; break;
    default: DataType = dtString; break;
  }
}

TFieldDefinition MakeDefinition(std::uint16_t Number, const TFieldLayout& Field) {
  TFieldDefinition d;
  std::memset(&d, 0, sizeof(d));
  d.FieldNum = Number;
  SetShortString(d.FieldName, kMaxFieldNameLength, ToEngine(Field.Name));
  EngineType(Field.Type, d.DataType, d.SubType);
  d.Length = static_cast<std::uint16_t>(d.DataType == dtString ? Field.Size : 0);
  d.Required = Field.Required ? 1 : 0;
  SetFieldDataSize(d);
  return d;
}

std::string NameOf(const TFieldDefinition& d) { return FromEngine(GetShortString(d.FieldName, kMaxFieldNameLength)); }

std::uint16_t NumberOf(const TFieldDefinitions& Fields, const std::string& Name) {
  for (const TFieldDefinition& d : Fields)
    if (os::SameNameIgnoringCase(NameOf(d), Name)) return d.FieldNum;
  throw data::EDatabaseError("Field '" + Name + "' not found");
}

// The layout's indexes as engine definitions over Fields; answers the
// number of secondary indexes.
std::uint8_t MakeIndexes(const TTableLayout& Layout, const TFieldDefinitions& Fields, TIndexDefinitions& Indexes) {
  std::memset(Indexes.data(), 0, sizeof(TIndexDefinition) * Indexes.size());
  std::uint8_t secondary = 0;
  for (const TIndexLayout& index : Layout.Indexes) {
    const bool primary = (index.Options & data::ixPrimary) != 0;
    TIndexDefinition& d = primary ? Indexes[0] : Indexes[++secondary];
    if (!primary) SetShortString(d.IndexName, kMaxIndexNameLength, ToEngine(index.Name));
    d.KeyUnique = (index.Options & (data::ixUnique | data::ixPrimary)) ? 1 : 0;
    d.KeyCaseInsensitive = (index.Options & data::ixCaseInsensitive) ? 1 : 0;
    d.KeyDescending = (index.Options & data::ixDescending) ? 1 : 0;
    std::size_t k = 0, start = 0;
    while (start <= index.Fields.size()) {
      std::size_t end = index.Fields.find(';', start);
      if (end == std::string::npos) end = index.Fields.size();
      if (end > start) d.KeyFields[k++] = NumberOf(Fields, index.Fields.substr(start, end - start));
      start = end + 1;
    }
  }
  return secondary;
}

TDataCursor& Closed(std::unique_ptr<TDataCursor>& Cursor, TDataDirectory& Directory, const std::string& FileName) {
  Cursor = std::make_unique<TDataCursor>(&Directory, false);
  Cursor->SetTableName(ToEngine(FileName));
  Cursor->SetExclusive(true);
  return *Cursor;
}

}  // namespace

void CreateLayoutTable(TDataDirectory& Directory, const std::string& FileName, const TTableLayout& Layout) {
  TFieldDefinitions fields;
  for (const TFieldLayout& f : Layout.Fields)
    fields.push_back(MakeDefinition(static_cast<std::uint16_t>(fields.size() + 1), f));
  TIndexDefinitions indexes;
  const std::uint8_t secondary = MakeIndexes(Layout, fields, indexes);
  std::unique_ptr<TDataCursor> cursor;
  Closed(cursor, Directory, FileName)
      .CreateTable(0, 1, 0, false, "", "", 4096, 512, -1, TTextIndexParams{}, false,
                   static_cast<std::uint16_t>(fields.size()), fields.data(), secondary, indexes.data(), false);
}

std::vector<std::string> AddMissingLayoutFields(TDataDirectory& Directory, const std::string& FileName,
                                                const TTableLayout& Layout) {
  std::unique_ptr<TDataCursor> cursor;
  TDataCursor& c = Closed(cursor, Directory, FileName);
  c.OpenCursor(false, false);
  TFieldDefinitions fields;
  for (std::uint16_t i = 1; i <= c.FieldCount(); ++i) fields.push_back(*c.GetFieldDefinitionByPos(i));
  TIndexDefinitions indexes;
  const std::uint8_t secondary = c.IndexCount();
  for (std::uint8_t i = 0; i < indexes.size(); ++i) indexes[i] = c.GetIndexDefinition(i);
  c.CloseCursor(false);

  std::vector<std::string> added;
  std::uint16_t next = 0;
  for (const TFieldDefinition& d : fields) next = std::max(next, d.FieldNum);
  for (const TFieldLayout& f : Layout.Fields) {
    bool present = false;
    for (const TFieldDefinition& d : fields) present = present || os::SameNameIgnoringCase(NameOf(d), f.Name);
    if (present) continue;
    fields.push_back(MakeDefinition(++next, f));
    added.push_back(f.Name);
  }
  if (added.empty()) return added;
  c.AlterTable(0, 1, 0, false, "", "", 4096, 512, -1, TTextIndexParams{}, false, false, false,
               static_cast<std::uint16_t>(fields.size()), fields.data(), secondary, indexes.data());
  return added;
}

std::string ReadBlob(TTarvelTable& Table, const std::string& FieldName) {
  data::TField* field = Table.FieldByName(FieldName);
  std::uint8_t* record = nullptr;
  if (Table.Handle() == nullptr || !Table.GetActiveRecordBuffer(record) || record == nullptr) return {};
  std::unique_ptr<data::TStream> stream = Table.CreateBlobStream(field, data::TBlobStreamMode::bmRead);
  return stream->ReadAll();
}

void WriteBlob(TTarvelTable& Table, const std::string& FieldName, const std::string& Bytes) {
  data::TField* field = Table.FieldByName(FieldName);
  if (Table.State() != data::TDataSetState::dsEdit && Table.State() != data::TDataSetState::dsInsert)
    throw data::EDatabaseError(SNotEditingTable);
  // Opened for reading and writing, emptied, then written: the post stores
  // it and lets it go, a cancel drops it.
  std::unique_ptr<data::TStream> stream = Table.CreateBlobStream(field, data::TBlobStreamMode::bmReadWrite);
  stream->SetSize(0);
  if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

}  // namespace tarvel::shell
