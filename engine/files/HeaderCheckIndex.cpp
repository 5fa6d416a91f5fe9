// Header check and repair of the index file: the rules the index header and
// the 32 index definitions must meet before the table can be opened.
//
// One walk over the rules serves both routines: CheckHeader stops at the
// first finding with 8961, RepairHeader logs every finding and, in repair
// mode, fixes it. Keeping one walk keeps the two in step, so that a header
// the repair leaves behind passes the check.
//
// Rules per position j = 0..IndexCount and 31:
//   secondary (1..30)  trimmed name starts with an identifier character, is
//                      at most 60 characters long and is unique among the
//                      secondary indexes (trimmed, ignoring case)
//   primary (0)        empty name, unique, a first key field
//   text (31)          named "Sys Text", KeySize 68, icFull, NoKeyStatistics
//   key fields         read until 0 followed by 0 or the 128th entry; each
//                      names a field of the table (not a BLOB; at 31 a
//                      string or MEMO); RecordID adds 5 bytes, RecordHash
//                      17, a field its key size + 1
//   key size (0..30)   1..4,106 and at most BufferSize div 3; for the
//                      repair also KeySize equal to it (plus the 4-byte
//                      record ID when not unique)
//   KeyFieldCount      the check: 1..128 (at 31 at most 128); the repair:
//                      the number of key fields found
//   pages              NextFreePage, RootPages[j] and DataRootPages[j] are 0
//                      or a page in use
//
// Before them, the page count against the file: the pages in use
// (NextEndingPage - 1) must all lie in the file. Space past the last page
// in use is allowed (an interrupted commit leaves it); the repair cuts a
// partial page off the end and counts the whole pages, as the data and
// BLOB files do.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/files/DataFile.h"
#include "engine/base/CollationKey.h"
#include "engine/base/DataTypes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/files/IndexFile.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

namespace {

// The bytes RecordID and RecordHash take in a key (not-null byte + value).
constexpr std::int64_t kRecordIDKeyBytes = 5;
constexpr std::int64_t kRecordHashKeyBytes = 17;
// A non-unique key ends with the record ID.
constexpr std::int64_t kNonUniqueKeyTail = 4;

// Valid until the definition's name changes.
std::string_view NameView(const TIndexDefinition& Definition) {
  const std::uint8_t length = std::min(Definition.IndexName[0], kMaxIndexNameLength);
  return {reinterpret_cast<const char*>(Definition.IndexName + 1), length};
}

std::string NameOf(const TIndexDefinition& Definition) { return std::string(NameView(Definition)); }

constexpr const char* kFixed = ", error fixed";
constexpr const char* kFieldRemoved = ", error fixed and field removed from index";
constexpr const char* kIndexRemoved = ", error fixed and index removed";
// The longest repair ending a finding's text may get.
constexpr std::size_t kLongestEnding = std::string_view(kFieldRemoved).size();

// The decimal digits of Value, written in Digits (a finding names a bad
// key field number; one of a damaged definition's thousands).
std::string_view Decimal(std::uint16_t Value, char (&Digits)[5]) {
  char* const end = Digits + sizeof Digits;
  char* first = end;
  do {
    *--first = static_cast<char>('0' + Value % 10);
    Value = static_cast<std::uint16_t>(Value / 10);
  } while (Value != 0);
  return {first, static_cast<std::size_t>(end - first)};
}

// Stores Name cut to 60 characters; the bytes after it become zero.
void SetNameOf(TIndexDefinition& Definition, const std::string& Name) {
  const std::size_t length = std::min<std::size_t>(Name.size(), kMaxIndexNameLength);
  std::memset(Definition.IndexName, 0, sizeof(Definition.IndexName));
  Definition.IndexName[0] = static_cast<std::uint8_t>(length);
  std::memcpy(Definition.IndexName + 1, Name.data(), length);
}

std::string TrimmedName(const TIndexDefinition& Definition) {
  return TrimText(NameOf(Definition));
}

bool NameStartsWell(const TIndexDefinition& Definition) {
  std::string name = TrimmedName(Definition);
  if (name.empty()) return false;
  LocaleUpperCase(0, name);
  return IsIdentStartChar(name[0]);
}

bool IsTextIndexField(const TFieldDefinition& Field) {
  return Field.DataType == dtString || (Field.DataType == dtBlob && Field.SubType == stMemo);
}

std::string TypeNameOf(const TFieldDefinition& Field) {
  return DataTypeToSQLStr(Field.DataType, Field.SubType, Field.DataSize, Field.DataDecimals);
}

// The system fields as the key-field rules see them.
TFieldDefinition MakeSystemField(std::uint16_t FieldNum) {
  TFieldDefinition field{};
  field.FieldNum = FieldNum;
  if (FieldNum == kKeyFieldRecordID) {
    field.DataType = dtInteger;
    field.DataSize = 4;
  } else {
    field.DataType = dtBytes;
    field.SubType = stRecordHash;
    field.Length = 16;
    field.DataSize = 16;
  }
  return field;
}

// RecordID's or RecordHash's definition, made once (a definition is 768
// bytes, and a damaged index definition names up to 128 key fields).
const TFieldDefinition& SystemField(std::uint16_t FieldNum) {
  static const TFieldDefinition recordID = MakeSystemField(kKeyFieldRecordID);
  static const TFieldDefinition recordHash = MakeSystemField(kKeyFieldRecordHash);
  return FieldNum == kKeyFieldRecordID ? recordID : recordHash;
}

// Walks the rules. Report(Text, RepairEnding) is called once per finding
// (it may append the ending to Text in place); it returns false to stop the
// walk (the check), true to go on. Fixes are applied when Repair is set.
// Check selects the check's form of the KeyFieldCount rule and leaves out
// the stored KeySize rule.
class TIndexHeaderRules {
 public:
  using TReport = std::function<bool(std::string& Text, const char* RepairEnding)>;

  TIndexHeaderRules(TIndexHeader& Header, TIndexDefinition* Definitions, TDataFile* Fields,
                    std::int32_t BufferSize, bool Check, bool Repair, TReport Report,
                    std::function<bool(std::int32_t)> ValidPage)
      : FHeader(Header),
        FDefinitions(Definitions),
        FFields(Fields),
        FBufferSize(BufferSize),
        FCheck(Check),
        FRepair(Repair),
        FReport(std::move(Report)),
        FValidPage(std::move(ValidPage)) {
    // A damaged definition holds any numbers: those above the table's
    // largest field number are refused without a search of the fields.
    if (FFields != nullptr)
      for (std::uint16_t pos = 1; pos <= kMaxFieldCount; ++pos) {
        const TFieldDefinition* field = FFields->GetFieldDefinitionByPos(pos);
        if (field == nullptr) break;
        FLargestFieldNum = std::max(FLargestFieldNum, field->FieldNum);
      }
  }

  // False when the walk was stopped.
  bool Run() {
    if (!FValidPage(FHeader.NextFreePage)) {
      if (!Report(Line({"Invalid free index page pointer"}), kFixed)) return false;
      if (FRepair) FHeader.NextFreePage = 0;
    }
    const std::int32_t count = std::min<std::int32_t>(FHeader.IndexCount, kMaxSecondaryIndexes);
    for (std::int32_t j = 0; j <= count; ++j)
      if (!Position(j)) return false;
    return Position(kTextIndexPos);
  }

 private:
  bool Report(std::string& Text, const char* RepairEnding) { return FReport(Text, RepairEnding); }

  // A finding's text from its parts, in the walk's one text buffer (valid
  // until the next finding), with room for a repair ending: a damaged
  // header can log thousands of lines a pass, and a buffer kept from line
  // to line costs no allocation per line.
  std::string& Line(std::initializer_list<std::string_view> Parts) {
    std::size_t size = 0;
    for (const std::string_view part : Parts) size += part.size();
    if (FText.capacity() < size + kLongestEnding) FText.reserve(size + kLongestEnding);
    FText.resize(size);
    char* to = FText.data();
    for (const std::string_view part : Parts) {
      std::memcpy(to, part.data(), part.size());
      to += part.size();
    }
    return FText;
  }

  bool Position(std::int32_t j) {
    TIndexDefinition& d = FDefinitions[j];
    d.RemoveIndex = 0;
    if (j == kPrimaryIndexPos) {
      if (!PrimaryRule(d)) return false;
    } else if (j == kTextIndexPos) {
      if (!TextIndexRule(d)) return false;
    } else if (!SecondaryNameRules(j)) {
      return false;
    }

    std::int64_t keySize = 0;
    std::int32_t found = 0;
    if (!KeyFieldRules(j, d, keySize, found)) return false;

    if (j != kTextIndexPos) {
      bool removing = false;
      if (keySize == 0 || keySize > kMaxComputedKeySize || keySize > FBufferSize / 3) {
        if (!Report(Line({"Invalid key size of ", std::to_string(keySize), " for index ",
                          NameView(d)}),
                    kIndexRemoved))
          return false;
        removing = true;
        if (FRepair) d.RemoveIndex = 1;
      }
      const std::int64_t stored = keySize + (d.KeyUnique != 0 ? 0 : kNonUniqueKeyTail);
      if (!FCheck && !removing && d.KeySize != stored) {
        if (!Report(Line({"Invalid key size of ", std::to_string(d.KeySize), " for index ",
                          NameView(d)}),
                    kFixed))
          return false;
        if (FRepair) d.KeySize = static_cast<std::uint16_t>(stored);
      }
    }
    if (FCheck) {
      const bool inRange = d.KeyFieldCount <= kMaxKeyFields &&
                           (j == kTextIndexPos || d.KeyFieldCount >= 1);
      if (!inRange && !Report(Line({"Invalid key field count"}), kFixed)) return false;
    } else if (d.KeyFieldCount != found) {
      if (!Report(Line({"Invalid key field count of ", std::to_string(d.KeyFieldCount),
                        " for index ", NameView(d)}),
                  kFixed))
        return false;
      if (FRepair) d.KeyFieldCount = static_cast<std::uint8_t>(found);
    }
    if (!FValidPage(FHeader.RootPages[j])) {
      if (!Report(Line({"Invalid root page pointer for index ", NameView(d)}), kFixed))
        return false;
      if (FRepair) FHeader.RootPages[j] = 0;
    }
    if (!FValidPage(FHeader.DataRootPages[j])) {
      if (!Report(Line({"Invalid data root page pointer for index ", NameView(d)}), kFixed))
        return false;
      if (FRepair) FHeader.DataRootPages[j] = 0;
    }
    return true;
  }

  bool PrimaryRule(TIndexDefinition& d) {
    if (d.IndexName[0] == 0 && d.KeyUnique != 0 && d.KeyFields[0] != 0) return true;
    if (!Report(Line({"Invalid primary index definition"}), kFixed)) return false;
    if (FRepair) {
      if (d.KeyFields[0] == 0) {
        std::memset(&d, 0, sizeof(d));
        d.KeySize = kAutoPrimaryKeySize;
        d.KeyUnique = 1;
        d.KeyCompressionType = icNone;
        d.KeyFieldCount = 1;
        d.KeyFields[0] = kKeyFieldRecordID;
      } else {
        SetNameOf(d, {});
        d.KeyUnique = 1;
      }
    }
    return true;
  }

  bool TextIndexRule(TIndexDefinition& d) {
    if (CompareTextInsensitive(NameOf(d), kTextIndexName) == 0 && d.IndexName[0] <= 60 &&
        d.KeySize == kTextIndexKeySize && d.KeyCompressionType == icFull &&
        d.NoKeyStatistics != 0)
      return true;
    if (!Report(Line({"Invalid index definition for index ", NameView(d)}), kFixed))
      return false;
    if (FRepair) {
      SetNameOf(d, kTextIndexName);
      d.KeySize = kTextIndexKeySize;
      d.KeyCompressionType = icFull;
      d.NoKeyStatistics = 1;
    }
    return true;
  }

  bool SecondaryNameRules(std::int32_t j) {
    TIndexDefinition& d = FDefinitions[j];
    auto rename = [&](const std::string& Name) {
      SetNameOf(d, Name);
      FNameKeys[j].Made = false;
    };
    if (!NameStartsWell(d)) {
      if (!Report(Line({"Invalid index name for index ", NameView(d)}), kFixed)) return false;
      if (FRepair) rename("_" + NameOf(d));
    }
    if (d.IndexName[0] > kMaxIndexNameLength) {
      if (!Report(Line({"Invalid index name (too long) for index ", NameView(d)}), kFixed))
        return false;
      if (FRepair) rename(NameOf(d));
    }
    if (NameTaken(j, NameKey(j))) {
      if (!Report(Line({"Duplicate index name for index ", NameView(d)}), kFixed)) return false;
      if (FRepair) {
        // "_" + name; should that be taken too, more underscores, so that
        // the repaired definitions pass the check.
        std::string name = NameOf(d);
        for (std::int32_t tries = 0; tries <= kMaxIndexNameLength; ++tries) {
          name = ("_" + name).substr(0, kMaxIndexNameLength);
          if (!NameTaken(j, UserLocaleKey(TrimText(name), false))) break;
        }
        rename(name);
      }
    }
    return true;
  }

  // Another secondary index than j has a name of compare key Key (see
  // NameKey).
  bool NameTaken(std::int32_t j, const std::string& Key) {
    const std::int32_t count = std::min<std::int32_t>(FHeader.IndexCount, kMaxSecondaryIndexes);
    for (std::int32_t other = 1; other <= count; ++other)
      if (other != j && NameKey(other) == Key) return true;
    return false;
  }

  // The compare key of secondary index j's trimmed name, ignoring case
  // (equal keys exactly when the names compare equal), made once per name
  // the walk meets: each name is compared with every other one, up to 30
  // times 30 compares a pass.
  const std::string& NameKey(std::int32_t j) {
    TNameKey& entry = FNameKeys[j];
    if (!entry.Made) {
      entry.Key = UserLocaleKey(TrimmedName(FDefinitions[j]), false);
      entry.Made = true;
    }
    return entry.Key;
  }

  // Reads the key fields of definition j, reporting (and in repair mode
  // removing) the bad ones; KeySize and Found get the size and count of the
  // good ones. The entries that stay move up over the removed ones as they
  // are read: one pass over the 128 entries however many go, leaving what a
  // shift of the later entries per removal left (the same entries met in
  // the same order, the last places 0 with their descending flags).
  bool KeyFieldRules(std::int32_t j, TIndexDefinition& d, std::int64_t& KeySize,
                     std::int32_t& Found) {
    std::int32_t read = 0;
    std::int32_t kept = 0;
    // Moves the entries not read yet up behind the kept ones and clears the
    // places the removed ones leave at the end.
    auto close = [&] {
      if (kept == read) return;
      for (std::int32_t i = read; i < kMaxKeyFields; ++i, ++kept) {
        d.KeyFields[kept] = d.KeyFields[i];
        d.KeyDescendingFields[kept] = d.KeyDescendingFields[i];
      }
      for (; kept < kMaxKeyFields; ++kept) {
        d.KeyFields[kept] = 0;
        d.KeyDescendingFields[kept] = 0;
      }
    };
    auto keep = [&] {
      d.KeyFields[kept] = d.KeyFields[read];
      d.KeyDescendingFields[kept] = d.KeyDescendingFields[read];
      ++kept;
      ++read;
    };
    while (read < kMaxKeyFields) {
      const std::uint16_t number = d.KeyFields[read];
      std::string* problem = nullptr;
      if (number == 0) {
        if (read + 1 >= kMaxKeyFields || d.KeyFields[read + 1] == 0) break;
        problem = &Line({"Invalid field number 0 in index ", NameView(d)});
      } else {
        const TFieldDefinition* field = nullptr;
        char digits[5];
        if (number == kKeyFieldRecordID || number == kKeyFieldRecordHash) {
          field = &SystemField(number);
        } else {
          field = FFields != nullptr && number <= FLargestFieldNum
                      ? FFields->GetFieldDefinitionByNumber(number)
                      : nullptr;
        }
        if (field == nullptr) {
          problem =
              &Line({"Invalid field number ", Decimal(number, digits), " in index ", NameView(d)});
        } else if (j == kTextIndexPos ? !IsTextIndexField(*field) : field->DataType == dtBlob) {
          problem = &Line({"Invalid field type ", TypeNameOf(*field), " in index ", NameView(d)});
        } else if (number == kKeyFieldRecordID) {
          KeySize += kRecordIDKeyBytes;
        } else if (number == kKeyFieldRecordHash) {
          KeySize += kRecordHashKeyBytes;
        } else {
          KeySize += std::int64_t{GetFieldKeySize(*field)} + 1;
        }
      }
      if (problem == nullptr) {
        ++Found;
        keep();
        continue;
      }
      if (!Report(*problem, kFieldRemoved)) {
        close();
        return false;
      }
      if (FRepair) ++read;
      else keep();
    }
    close();
    return true;
  }

  TIndexHeader& FHeader;
  TIndexDefinition* FDefinitions;
  TDataFile* FFields;
  std::uint16_t FLargestFieldNum = 0;
  std::int32_t FBufferSize;
  bool FCheck;
  bool FRepair;
  TReport FReport;
  std::function<bool(std::int32_t)> FValidPage;
  struct TNameKey {
    bool Made = false;
    std::string Key;
  };
  // By position; a name the repair changes is keyed again.
  TNameKey FNameKeys[kIndexDefinitionCount];
  // The text of the finding being reported.
  std::string FText;
};

}  // namespace

std::int64_t TIndexFile::PagesInFile(std::int64_t FileSize) const {
  return std::max<std::int64_t>(FileSize - HeaderSize(), 0) / std::max(FPageSize, 1);
}

void TIndexFile::CheckHeader() {
  if (FHeader.NextEndingPage < 1 || FHeader.NextEndingPage - 1 > PagesInFile(GetSize()))
    RaiseTableError(TARVEL_HEADERCORRUPT);
  bool broken = false;
  TIndexHeaderRules rules(
      FHeader, FIndexDefinitions, FOwner->DataFile(), BufferSize(), true, false,
      [&broken](std::string&, const char*) {
        broken = true;
        return false;
      },
      [this](std::int32_t Page) { return ValidPageNumber(Page); });
  if (FHeader.IndexCount > kMaxSecondaryIndexes || !rules.Run() || broken)
    RaiseTableError(TARVEL_HEADERCORRUPT);
}

bool TIndexFile::RepairHeader(TDataCursor* DataCursor, bool VerifyOnly) {
  bool valid = true;
  auto log = [&](const std::string& Text, const char* RepairEnding) {
    FOwner->DoLog(DataCursor, VerifyOnly ? Text : Text + RepairEnding);
    valid = false;
  };
  const std::int64_t pageSize = std::max(FPageSize, 1);
  std::int64_t fileSize = GetSize();
  if (FHeader.NextEndingPage >= 1 && FPageSize > 0) NoteUnusedSpace(DataCursor, VerifyOnly, fileSize);
  if (fileSize > HeaderSize() && (fileSize - HeaderSize()) % pageSize != 0) {
    log("Index pages not aligned on even page size boundaries", ", error fixed");
    if (!VerifyOnly) {
      fileSize -= (fileSize - HeaderSize()) % pageSize;
      TruncateFileAt(fileSize);
      if (FOwner->ForceBufferFlush()) Flush();
    }
  }
  const std::int64_t pages = PagesInFile(fileSize);
  if (FHeader.NextEndingPage != pages + 1) {
    // A file of more pages than a page number can name cannot be counted.
    const bool fits = pages < INT32_MAX;
    log("Physical index page count not correct",
        fits ? ", error fixed" : ", error cannot be fixed");
    if (!VerifyOnly && fits) FHeader.NextEndingPage = static_cast<std::int32_t>(pages + 1);
  }
  TIndexHeaderRules rules(
      FHeader, FIndexDefinitions, FOwner->DataFile(), BufferSize(), false, !VerifyOnly,
      [&](std::string& Text, const char* RepairEnding) {
        if (!VerifyOnly) Text += RepairEnding;
        FOwner->DoLog(DataCursor, Text);
        valid = false;
        return true;
      },
      [this](std::int32_t Page) { return ValidPageNumber(Page); });
  rules.Run();
  if (!VerifyOnly) {
    const std::int32_t count = std::min<std::int32_t>(FHeader.IndexCount, kMaxSecondaryIndexes);
    for (std::int32_t j = count; j >= 0; --j)
      if (FIndexDefinitions[j].RemoveIndex != 0) DeleteIndex(static_cast<std::uint8_t>(j), true);
    // DeleteIndex leaves a primary index whose first key field is RecordID
    // as it is, even when more key fields made its key too large: such a
    // primary index becomes the automatic one here.
    if (FIndexDefinitions[kPrimaryIndexPos].RemoveIndex != 0) {
      MakeAutoPrimaryIndex(FIndexDefinitions[kPrimaryIndexPos]);
      FHeader.RootPages[kPrimaryIndexPos] = 0;
    }
    // No work flag may reach the file.
    for (TIndexDefinition& d : FIndexDefinitions) d.RemoveIndex = 0;
    FHeader.VersionNum = kIndexVersion;
    MarkHeaderDirty();
    FIndexesAreDirty = true;
  }
  return valid;
}

}  // namespace tarvel
