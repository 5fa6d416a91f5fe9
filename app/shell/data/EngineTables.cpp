/*
 * Turns table layouts into the engine's field and index definitions, creates tables from them, and
 * brings existing tables up to a layout without losing values. Creating and upgrading share
 * MakeDefinition and MakeIndexes, so both read a layout in the same way. Fields are tied to
 * indexes by number and not by position, which is why an upgrade keeps the numbers a table already
 * has. ReadBlob and WriteBlob stand apart from this and move whole BLOB values through an open
 * table's current record.
 */
#include "app/shell/data/EngineTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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

// Types not listed become strings. The subtype starts as stNone, and only auto-increment,
// currency, memo and graphic fields replace it.
void EngineType(data::TFieldType Type, std::uint8_t& DataType, std::uint8_t& SubType) {
  SubType = stNone;
  switch (Type) {
    case data::ftBoolean: DataType = dtBoolean; break;
    case data::ftSmallint: DataType = dtSmallInt; break;
    case data::ftInteger: DataType = dtInteger; break;
    case data::ftAutoInc: DataType = dtInteger; SubType = stAutoInc; break;
    case data::ftDate: DataType = dtDate; break;
    case data::ftDateTime: DataType = dtTimeStamp; break;
    case data::ftTime: DataType = dtTime; break;
    case data::ftFloat: DataType = dtFloat; break;
    case data::ftCurrency: DataType = dtFloat; SubType = stMoney; break;
    case data::ftMemo: DataType = dtBlob; SubType = stMemo; break;
    case data::ftGraphic: DataType = dtBlob; SubType = stGraphic; break;
    case data::ftBlob: DataType = dtBlob; break;
    default: DataType = dtString; break;
  }
}

// The definition is zeroed first, so whatever is not set here stays 0. Length counts for strings
// only, and SetFieldDataSize comes last, once type and length are in place.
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

// Answers the field's own number, which can differ from its position in the list; an index naming
// an unknown field throws here, before any table is created or altered.
std::uint16_t NumberOf(const TFieldDefinitions& Fields, const std::string& Name) {
  for (const TFieldDefinition& d : Fields)
    if (os::SameNameIgnoringCase(NameOf(d), Name)) return d.FieldNum;
  throw data::EDatabaseError("Field '" + Name + "' not found");
}

// The layout's indexes as engine definitions over Fields; answers the
// number of secondary indexes.
std::uint8_t MakeIndexes(const TTableLayout& Layout, const TFieldDefinitions& Fields, TIndexDefinitions& Indexes) {
  // Zeroing matters for the key lists: the first 0 in KeyFields marks their end, and KeyFieldsOf
  // relies on it.
  std::memset(Indexes.data(), 0, sizeof(TIndexDefinition) * Indexes.size());
  std::uint8_t secondary = 0;
  for (const TIndexLayout& index : Layout.Indexes) {
    const bool primary = (index.Options & data::ixPrimary) != 0;
    // Slot 0 is kept for the primary key, which gets no name and is not counted; secondary indexes
    // fill the slots from 1 in layout order.
    TIndexDefinition& d = primary ? Indexes[0] : Indexes[++secondary];
    if (!primary) SetShortString(d.IndexName, kMaxIndexNameLength, ToEngine(index.Name));
    d.KeyUnique = (index.Options & (data::ixUnique | data::ixPrimary)) ? 1 : 0;
    d.KeyCaseInsensitive = (index.Options & data::ixCaseInsensitive) ? 1 : 0;
    d.KeyDescending = (index.Options & data::ixDescending) ? 1 : 0;
    std::size_t k = 0, start = 0;
    // Splits the field list at semicolons and skips empty parts: "A;B" gives A from 0 to 1, then B
    // from 2 to 3, and start becomes 4, past the size of 3, which ends the loop.
    while (start <= index.Fields.size()) {
      std::size_t end = index.Fields.find(';', start);
      if (end == std::string::npos) end = index.Fields.size();
      if (end > start) d.KeyFields[k++] = NumberOf(Fields, index.Fields.substr(start, end - start));
      start = end + 1;
    }
  }
  return secondary;
}

// Prepares a cursor without opening it. The caller's pointer owns it, and the reference answered
// is good only as long as that pointer holds it. Exclusive use is set because the callers create
// or restructure the table.
TDataCursor& Closed(std::unique_ptr<TDataCursor>& Cursor, TDataDirectory& Directory, const std::string& FileName) {
  Cursor = std::make_unique<TDataCursor>(&Directory, false);
  Cursor->SetTableName(ToEngine(FileName));
  Cursor->SetExclusive(true);
  return *Cursor;
}

}  // namespace

// Numbers the fields from 1 in layout order. They are built before the indexes, whose keys are
// looked up among them.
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

namespace {

// Whether a field of type From may become To with every value kept.
bool WidensWithoutLoss(const TFieldDefinition& From, const TFieldDefinition& To) {
  // Within one type, a string may grow from 10 to 20 but not shrink, and an integer may neither
  // gain nor lose its auto-increment.
  if (From.DataType == To.DataType) {
    if (From.DataType == dtString) return To.Length >= From.Length;
    if (From.DataType == dtInteger) return (From.SubType == stAutoInc) == (To.SubType == stAutoInc);
    return true;  // money or not, memo, graphic or plain BLOB: the same storage
  }
  // Between types, a small integer may become a plain integer or a float, and a plain integer a
  // float; everything else is refused.
  switch (From.DataType) {
    case dtSmallInt: return (To.DataType == dtInteger && To.SubType == stNone) || To.DataType == dtFloat;
    case dtInteger: return From.SubType == stNone && To.DataType == dtFloat;
    default: return false;
  }
}

// Leaves the name and the required flag out, so a field that differs from the layout only in these
// is not changed.
bool SameShape(const TFieldDefinition& A, const TFieldDefinition& B) {
  return A.DataType == B.DataType && A.SubType == B.SubType && (A.DataType != dtString || A.Length == B.Length);
}

std::vector<std::uint16_t> KeyFieldsOf(const TIndexDefinition& d) {
  std::vector<std::uint16_t> keys;
  // The definition is packed: read each number by value.
  for (std::size_t i = 0; i < sizeof d.KeyFields / sizeof(std::uint16_t); ++i) {
    const std::uint16_t k = d.KeyFields[i];
    if (k == 0) break;
    keys.push_back(k);
  }
  return keys;
}

// Names are not compared, as the caller has already paired the indexes by name or as primary keys.
bool SameIndex(const TIndexDefinition& A, const TIndexDefinition& B) {
  return KeyFieldsOf(A) == KeyFieldsOf(B) && A.KeyUnique == B.KeyUnique &&
         A.KeyCaseInsensitive == B.KeyCaseInsensitive && A.KeyDescending == B.KeyDescending;
}

std::string IndexNameOf(const TIndexDefinition& d) {
  return FromEngine(GetShortString(d.IndexName, kMaxIndexNameLength));
}

}  // namespace

// Reads the table's structure, merges the layout into that copy, and alters the table once at the
// end if anything changed. Fields the layout does not name stay. A refused field or index is
// reported in Refused and keeps its present form, while the rest of the upgrade goes on.
TLayoutUpgrade AddMissingLayoutFields(TDataDirectory& Directory, const std::string& FileName,
                                      const TTableLayout& Layout) {
  std::unique_ptr<TDataCursor> cursor;
  TDataCursor& c = Closed(cursor, Directory, FileName);
  c.OpenCursor(false, false);
  TFieldDefinitions fields;
  // The definitions are copied, as they are still needed after the cursor is closed and are
  // changed below.
  for (std::uint16_t i = 1; i <= c.FieldCount(); ++i) fields.push_back(*c.GetFieldDefinitionByPos(i));
  TIndexDefinitions indexes;
  std::uint8_t secondary = c.IndexCount();
  for (std::uint8_t i = 0; i < indexes.size(); ++i) indexes[i] = c.GetIndexDefinition(i);
  c.CloseCursor(false);

  TLayoutUpgrade upgrade;
  std::uint16_t next = 0;
  // New fields are numbered after the highest number in use, not after the count: a table with
  // fields 1, 2 and 5 gets 6 next, so no number is given twice.
  for (const TFieldDefinition& d : fields) next = std::max(next, d.FieldNum);
  for (const TFieldLayout& f : Layout.Fields) {
    auto present = std::find_if(fields.begin(), fields.end(),
                                [&](const TFieldDefinition& d) { return os::SameNameIgnoringCase(NameOf(d), f.Name); });
    if (present == fields.end()) {
      fields.push_back(MakeDefinition(++next, f));
      upgrade.FieldsAdded.push_back(f.Name);
      continue;
    }
    // Same number, so the engine carries every value over.
    TFieldDefinition wanted = MakeDefinition(present->FieldNum, f);
    if (SameShape(*present, wanted)) continue;
    if (!WidensWithoutLoss(*present, wanted)) {
      upgrade.Refused.push_back(f.Name);
      continue;
    }
    // Only type and size come from the layout; the table's own spelling of the name and its
    // required flag are kept.
    std::memcpy(wanted.FieldName, present->FieldName, sizeof wanted.FieldName);
    wanted.Required = present->Required;
    *present = wanted;
    upgrade.FieldsChanged.push_back(f.Name);
  }

  // The layout's indexes over the fields as they now stand: a missing or
  // different one takes the layout's definition; indexes the layout does
  // not name stay.
  TIndexDefinitions wantedIndexes;
  // Built from the merged fields, so a key may use a field added just above, and its numbers are
  // those of this table rather than the layout's order.
  MakeIndexes(Layout, fields, wantedIndexes);
  for (const TIndexLayout& index : Layout.Indexes) {
    const bool primary = (index.Options & data::ixPrimary) != 0;
    const TIndexDefinition* wanted = nullptr;
    for (const TIndexDefinition& w : wantedIndexes)
      if (primary ? &w == &wantedIndexes[0] : os::SameNameIgnoringCase(IndexNameOf(w), index.Name)) wanted = &w;
    if (wanted == nullptr) continue;
    TIndexDefinition* have = nullptr;
    if (primary) {
      have = &indexes[0];
    } else {
      for (std::uint8_t i = 1; i <= secondary; ++i)
        if (os::SameNameIgnoringCase(IndexNameOf(indexes[i]), index.Name)) have = &indexes[i];
    }
    if (have != nullptr && SameIndex(*have, *wanted)) continue;
    if (have == nullptr) {
      // Slot 0 belongs to the primary key, so the table is full once secondary reaches the last
      // slot; the index is then refused rather than written past the end.
      if (secondary + 1u >= indexes.size()) {
        upgrade.Refused.push_back(index.Name);
        continue;
      }
      have = &indexes[++secondary];
    }
    *have = *wanted;
    upgrade.IndexesChanged.push_back(primary ? std::string("(primario)") : index.Name);
  }

  // Refusals alone do not count as a change, so a table that needs nothing, or can take nothing,
  // is not rebuilt.
  if (upgrade.FieldsAdded.empty() && upgrade.FieldsChanged.empty() && upgrade.IndexesChanged.empty()) return upgrade;
  c.AlterTable(0, 1, 0, false, "", "", 4096, 512, -1, TTextIndexParams{}, false, false, false,
               static_cast<std::uint16_t>(fields.size()), fields.data(), secondary, indexes.data());
  return upgrade;
}

// Answers an empty string when the table has no handle or no current record, which the caller
// cannot tell from an empty BLOB.
std::string ReadBlob(TTarvelTable& Table, const std::string& FieldName) {
  data::TField* field = Table.FieldByName(FieldName);
  std::uint8_t* record = nullptr;
  if (Table.Handle() == nullptr || !Table.GetActiveRecordBuffer(record) || record == nullptr) return {};
  std::unique_ptr<data::TStream> stream = Table.CreateBlobStream(field, data::TBlobStreamMode::bmRead);
  return stream->ReadAll();
}

// Replaces the whole value of the field in the record being edited or inserted; the caller still
// has to post.
void WriteBlob(TTarvelTable& Table, const std::string& FieldName, const std::string& Bytes) {
  data::TField* field = Table.FieldByName(FieldName);
  if (Table.State() != data::TDataSetState::dsEdit && Table.State() != data::TDataSetState::dsInsert)
    throw data::EDatabaseError(SNotEditingTable);
  // Opened for reading and writing, emptied, then written: the post stores
  // it and lets it go, a cancel drops it.
  std::unique_ptr<data::TStream> stream = Table.CreateBlobStream(field, data::TBlobStreamMode::bmReadWrite);
  // Without this a shorter value would keep the tail of the old one. For empty Bytes it is the
  // only step, and it leaves the BLOB empty.
  stream->SetSize(0);
  if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
}

}  // namespace tarvel::shell
