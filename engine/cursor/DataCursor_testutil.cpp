/*
 * Builds the every-type table for the cursor tests and lists the files of a folder.
 * CreateEveryTypeTable takes its fields and indexes from the two functions before it and passes
 * them to a cursor that exists only for that call. The entries stand in the order of
 * TEveryTypeField, so a field's position less one is its place in the vector.
 */
#include "engine/cursor/DataCursor_testutil.h"

#include <algorithm>
#include <filesystem>

#include "engine/files/TableFile_testutil.h"

namespace tarvel::testutil {

std::vector<TFieldDefinition> EveryTypeFields() {
  std::vector<TFieldDefinition> fields = {
      MakeField(fName, "Name", dtString, stNone, 20),
      MakeField(fCode, "Code", dtString, stFixedChar, 6),
      MakeField(fWide, "Wide", dtString, stWideChar, 10),
      MakeField(fGuid, "Guid", dtString, stGUID, 38),
      MakeField(fBorn, "Born", dtDate),
      MakeField(fNotes, "Notes", dtBlob, stMemo),
      MakeField(fActive, "Active", dtBoolean),
      MakeField(fSmall, "Small", dtSmallInt),
      MakeField(fNumber, "Number", dtInteger),
      MakeField(fCounter, "Counter", dtInteger, stAutoInc),
      MakeField(fRatio, "Ratio", dtFloat),
      MakeField(fPrice, "Price", dtFloat, stMoney),
      MakeField(fAmount, "Amount", dtBCD),
      MakeField(fRaw, "Raw", dtBytes, stNone, 8),
      MakeField(fAt, "At", dtTime),
      MakeField(fStamp, "Stamp", dtTimeStamp),
      MakeField(fCount, "Count", dtWord),
      MakeField(fBlob, "Picture", dtBlob, stGraphic),
      MakeField(fVar, "Var", dtVarBytes, stNone, 12),
      MakeField(fBig, "Big", dtLargeInt),
  };
  // Set after the list is built; the test value 123.4567 needs all four decimals.
  fields[fAmount - 1].Decimals = 4;
  return fields;
}

// The first entry is the primary index and gets no name. The braces zero the rest, and a key field
// of 0 ends an index's field list, so each index here has one field.
TIndexDefinitions EveryTypeIndexes() {
  TIndexDefinitions indexes{};
  indexes[0].KeyFields[0] = fNumber;
  SetShortString(indexes[1].IndexName, kMaxIndexNameLength, "ByName");
  indexes[1].KeyFields[0] = fName;
  SetShortString(indexes[2].IndexName, kMaxIndexNameLength, "ByBorn");
  indexes[2].KeyFields[0] = fBorn;
  return indexes;
}

void CreateEveryTypeTable(TDataDirectory& Directory, const std::string& Name,
                          const std::string& Password, const std::string& Description,
                          std::int32_t IndexPageSize, std::int32_t BlobBlockSize) {
  TDataCursor cursor(&Directory, false);
  cursor.SetTableName(Name);
  cursor.SetExclusive(true);
  std::vector<TFieldDefinition> fields = EveryTypeFields();
  TIndexDefinitions indexes = EveryTypeIndexes();
  // A password that is not empty also turns encryption on. The count of 2 before the indexes
  // covers ByName and ByBorn only; the primary index at the front of the array is not included.
  cursor.CreateTable(0, 3, 7, !Password.empty(), Password, Description, IndexPageSize,
                     BlobBlockSize, 100, TTextIndexParams{}, false,
                     static_cast<std::uint16_t>(fields.size()), fields.data(), 2, indexes.data(),
                     false);
}

std::vector<std::string> FolderFiles(const std::string& NativeFolder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(NativeFolder))
    names.push_back(entry.path().filename().string());
  // The directory iterator gives no fixed order; sorting lets tests compare the whole list at
  // once.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarvel::testutil
