// Header check and repair of the data file: the rules a header and its
// field definitions must meet before the table can be opened.
//
// Per field p (running offset from 25): DataSize and DataDecimals are
// recomputed; the name is not blank, starts with an identifier character,
// has at most 60 characters and is unique (other names trimmed, ignoring
// case); the type is known; the length suits the type; default, minimum and
// maximum suit the type; only BCD has decimals; Offset is the running
// offset (which then grows by DataSize + 1); FieldNum is p. Then the header:
// RecordLength is the running offset rounded up to 8 (and at most 65,534);
// the file holds at least the records NextEndingRecord counts (more, whole
// or partial, is unused space an interrupted commit left); NextFreeRecord
// lies within the counted records; BlobFieldCount counts the BLOB fields;
// the index page size is 1,024..16,384 and, with BLOB fields, the BLOB
// block size 64..65,536 (the repair resets them to 4,096 and 512).
//
// The repair fixes each rule it can in the order above, so that what it
// leaves passes CheckHeader; a duplicate name renamed to its field number +
// name is checked again for its first character ("1Name" -> "_1Name"), and
// when that name is taken too, "_<position>_<n>_" goes in front of it.
#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "engine/base/CollationKey.h"
#include "engine/base/DataEngine.h"
#include "engine/files/BlobFile.h"
#include "engine/files/DataFile.h"
#include "engine/files/IndexFormat.h"
#include "engine/base/DataTypes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"

namespace tarvel {

void TDataFile::CheckHeader() {
  if (FHeader.LocaleID != 0 && !IsSystemLocale(FHeader.LocaleID))
    RaiseTableError(TARVEL_CANNOTLOADLDDRV);

  const std::int32_t count = static_cast<std::int32_t>(FFieldDefinitions.size());
  // A field's name is unique when no other field's trimmed name equals it
  // (ignoring case) and its number when no other field has it. The other
  // fields' trimmed names and numbers, sorted, each with its position:
  // equal collation keys are equal names, so each field looks its own up
  // instead of comparing itself with every other field.
  std::vector<std::pair<std::string, std::int32_t>> trimmedKeys;
  std::vector<std::pair<std::uint16_t, std::int32_t>> numbers;
  // Each field's trimmed name and its key, by position: a name without
  // spaces to trim is looked up by the key already made.
  std::vector<std::string> trimmedNames, keyByPosition;
  trimmedKeys.reserve(static_cast<std::size_t>(count));
  numbers.reserve(static_cast<std::size_t>(count));
  trimmedNames.reserve(static_cast<std::size_t>(count));
  keyByPosition.reserve(static_cast<std::size_t>(count));
  for (std::int32_t p = 1; p <= count; ++p) {
    const TFieldDefinition& field = *FFieldDefinitions[p - 1];
    trimmedNames.push_back(TrimText(GetShortString(field.FieldName, kMaxFieldNameLength)));
    keyByPosition.push_back(UserLocaleKey(trimmedNames.back(), false));
    trimmedKeys.emplace_back(keyByPosition.back(), p);
    numbers.emplace_back(field.FieldNum, p);
  }
  std::sort(trimmedKeys.begin(), trimmedKeys.end());
  std::sort(numbers.begin(), numbers.end());
  // Whether a sorted list holds Value at a position other than Position.
  auto heldByOther = [](const auto& Sorted, const auto& Value, std::int32_t Position) {
    auto at = std::lower_bound(Sorted.begin(), Sorted.end(), std::make_pair(Value, INT32_MIN));
    for (; at != Sorted.end() && at->first == Value; ++at)
      if (at->second != Position) return true;
    return false;
  };
  std::int64_t offset = kRecordHeaderSize;
  std::int32_t blobFields = 0;
  for (std::int32_t p = 1; p <= count; ++p) {
    TFieldDefinition& field = *FFieldDefinitions[p - 1];
    SetFieldDataSize(field);
    SetFieldDataDecimals(field);
    const std::string name = GetShortString(field.FieldName, kMaxFieldNameLength);
    if (name.empty() || !IsIdentStartChar(name[0]) || field.FieldName[0] > kMaxFieldNameLength)
      RaiseTableError(TARVEL_HEADERCORRUPT);
    if (heldByOther(numbers, std::uint16_t{field.FieldNum}, p) ||
        heldByOther(trimmedKeys,
                    name == trimmedNames[static_cast<std::size_t>(p - 1)]
                        ? keyByPosition[static_cast<std::size_t>(p - 1)]
                        : UserLocaleKey(name, false),
                    p))
      RaiseTableError(TARVEL_HEADERCORRUPT);
    if (field.DataType == dtUnknown) RaiseTableError(TARVEL_HEADERCORRUPT);
    if (field.DataType == dtString || field.DataType == dtBytes ||
        field.DataType == dtVarBytes) {
      if (field.Length > (field.SubType == stWideChar ? 256 : 512))
        RaiseTableError(TARVEL_HEADERCORRUPT);
    } else if (field.Length != 0) {
      RaiseTableError(TARVEL_HEADERCORRUPT);
    }
    if (!IsValidDefaultValue(GetShortString(field.Default, kMaxDescriptionLength),
                             field.DataType) ||
        !IsValidDefaultValue(GetShortString(field.Minimum, kMaxDescriptionLength),
                             field.DataType) ||
        !IsValidDefaultValue(GetShortString(field.Maximum, kMaxDescriptionLength),
                             field.DataType))
      RaiseTableError(TARVEL_HEADERCORRUPT);
    if (field.Decimals != 0 && field.DataType != dtBCD) RaiseTableError(TARVEL_HEADERCORRUPT);
    if (field.Offset != offset) RaiseTableError(TARVEL_HEADERCORRUPT);
    offset += std::int64_t{field.DataSize} + 1;
    if (field.FieldNum != p) RaiseTableError(TARVEL_HEADERCORRUPT);
    if (field.DataType == dtBlob) ++blobFields;
  }
  if (FHeader.RecordLength != (offset + 7) / 8 * 8) RaiseTableError(TARVEL_HEADERCORRUPT);
  // The BLOB field count decides whether the BLOB file is opened and how
  // many BLOB fields a record is taken to have: it must be right.
  if (FHeader.BlobFieldCount != blobFields) RaiseTableError(TARVEL_HEADERCORRUPT);
  // The page and block sizes lay out the index and BLOB files. Their opens
  // work around a damaged size only so that an open for repair gets here.
  if (!ValidIndexPageSize(FHeader.IndexPageSize)) RaiseTableError(TARVEL_HEADERCORRUPT);
  if (blobFields > 0 && !ValidBlobBlockSize(FHeader.BlobBlockSize))
    RaiseTableError(TARVEL_HEADERCORRUPT);

  // The records in the file against the header's counters. RecordLength is
  // at least 32 here (25 rounded up), so the divisions are safe. The header
  // is the commit point: the file must hold every record it counts, and
  // anything after them (whole or partial records of a commit interrupted
  // before its header write) is unused space, cut off later.
  const std::int64_t headerSize = HeaderSize();
  const std::int64_t fileSize = GetSize();
  const std::int64_t recordBytes = std::max<std::int64_t>(fileSize - headerSize, 0);
  const std::int64_t records = recordBytes / FHeader.RecordLength;
  if (FHeader.NextEndingRecord < 1 || FHeader.NextEndingRecord - 1 > records)
    RaiseTableError(TARVEL_HEADERCORRUPT);
  if (FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > FHeader.NextEndingRecord - 1)
    RaiseTableError(TARVEL_HEADERCORRUPT);
}

namespace {

std::string NumberText(std::int64_t Value) { return std::to_string(Value); }

}  // namespace

bool TDataFile::RepairHeader(TDataCursor* DataCursor, bool VerifyOnly) {
  bool valid = true;
  // One finding: the verify text, or in repair mode the text with its
  // ending (", error fixed" unless the rule gives another).
  auto log = [&](const std::string& Text, const std::string& RepairEnding = ", error fixed") {
    FOwner->DoLog(DataCursor, VerifyOnly ? Text : Text + RepairEnding);
    valid = false;
  };

  const std::int32_t count = static_cast<std::int32_t>(FFieldDefinitions.size());
  // Another field than the one at Position has Name (trimmed, any case).
  auto nameTaken = [&](std::int32_t Position, const std::string& Name) {
    for (std::int32_t other = 1; other <= count; ++other) {
      if (other == Position) continue;
      const std::string otherName =
          TrimText(GetShortString(FFieldDefinitions[other - 1]->FieldName, kMaxFieldNameLength));
      if (CompareTextInsensitive(otherName, TrimText(Name)) == 0) return true;
    }
    return false;
  };
  std::int64_t offset = kRecordHeaderSize;
  std::int32_t blobFields = 0;
  for (std::int32_t p = 1; p <= count; ++p) {
    TFieldDefinition& field = *FFieldDefinitions[p - 1];
    SetFieldDataSize(field);
    SetFieldDataDecimals(field);
    auto name = [&] { return GetShortString(field.FieldName, kMaxFieldNameLength); };
    auto setName = [&](const std::string& Text) {
      SetShortString(field.FieldName, kMaxFieldNameLength, Text);
    };

    if (field.FieldName[0] == 0) {
      log("Invalid field name (blank) for field # " + NumberText(field.FieldNum) +
          " in table header");
      if (!VerifyOnly) setName("Repaired_Fld" + NumberText(field.FieldNum));
    }
    if (field.FieldName[0] != 0 && !IsIdentStartChar(name()[0])) {
      log("Invalid field name (first character) for field " + name() + " in table header");
      if (!VerifyOnly) setName("_" + name());
    }
    if (field.FieldName[0] > kMaxFieldNameLength) {
      log("Invalid field name (too long) for field " + name() + " in table header");
      if (!VerifyOnly) setName(name());
    }
    for (std::int32_t other = 1; other <= count; ++other) {
      if (other == p) continue;
      const std::string otherName =
          TrimText(GetShortString(FFieldDefinitions[other - 1]->FieldName, kMaxFieldNameLength));
      if (CompareTextInsensitive(otherName, name()) == 0) {
        log("Invalid field name (duplicate) for field " + name() + " in table header");
        if (!VerifyOnly) {
          setName(NumberText(field.FieldNum) + name());
          // The new name starts with a digit: the first-character rule
          // applies to it as well, or the check would refuse the result.
          if (!IsIdentStartChar(name()[0])) {
            log("Invalid field name (first character) for field " + name() + " in table header");
            setName("_" + name());
          }
          // Field numbers are repaired only later and names are cut at 60
          // characters, so the new name may be taken as well: then the
          // field's position (unique) and a counter go in front of it.
          const std::string renamed = name();
          for (std::int32_t n = 1; nameTaken(p, name()); ++n)
            setName("_" + NumberText(p) + "_" + NumberText(n) + "_" + renamed);
        }
        break;
      }
    }
    if (field.DataType == dtUnknown)
      log("Invalid field data type (Unknown) for field " + name() + " in table header",
          ", error cannot be fixed");
    if (field.DataType == dtString || field.DataType == dtBytes ||
        field.DataType == dtVarBytes) {
      const std::uint16_t limit = field.SubType == stWideChar ? 256 : 512;
      if (field.Length > limit) {
        const std::string line = "Invalid field length for field " + name() +
                                 " in table header (" + NumberText(field.Length);
        if (VerifyOnly) {
          log(line + ")");
        } else {
          log(line, "), error fixed");
          field.Length = limit;
          SetFieldDataSize(field);
        }
      } else if (field.Length == 0) {
        const std::string line =
            "Invalid field length for field " + name() + " in table header (" + "0";
        if (VerifyOnly) log(line + ")");
        else log(line, "), error cannot be fixed");
      }
    } else if (field.Length != 0) {
      log("Invalid field length for field " + name() + " in table header");
      if (!VerifyOnly) {
        // DataSize follows (a type without a size of its own takes Length).
        field.Length = 0;
        SetFieldDataSize(field);
      }
    }
    struct TTextRule {
      std::uint8_t* Text;
      const char* What;
    };
    for (const TTextRule& rule : {TTextRule{field.Default, "default"},
                                  TTextRule{field.Minimum, "minimum"},
                                  TTextRule{field.Maximum, "maximum"}}) {
      if (!IsValidDefaultValue(GetShortString(rule.Text, kMaxDescriptionLength), field.DataType)) {
        log(std::string("Invalid ") + rule.What + " value for field " + name() +
            " in table header");
        if (!VerifyOnly) SetShortString(rule.Text, kMaxDescriptionLength, {});
      }
    }
    if (field.Decimals != 0 && field.DataType != dtBCD) {
      log("Invalid field decimals for field " + name() + " in table header");
      if (!VerifyOnly) {
        field.Decimals = 0;
        SetFieldDataDecimals(field);
      }
    }
    if (field.Offset != offset) {
      // An offset past the longest record cannot be stored in the 16-bit
      // Offset: such definitions cannot be repaired.
      const bool fits = offset <= kMaxRecordLength;
      log("Invalid field offset for field " + name() + " in table header",
          fits ? ", error fixed" : ", error cannot be fixed");
      if (!VerifyOnly && fits) field.Offset = static_cast<std::uint16_t>(offset);
    }
    offset += std::int64_t{field.DataSize} + 1;
    if (field.FieldNum != p) {
      log("Invalid field number for field " + name() + " in table header");
      if (!VerifyOnly) field.FieldNum = static_cast<std::uint16_t>(p);
    }
    if (field.DataType == dtBlob) ++blobFields;
  }

  const std::int64_t recordLength = (offset + 7) / 8 * 8;
  // Only a header whose record length was right counts its records.
  const bool lengthWasRight = FHeader.RecordLength == recordLength;
  if (FHeader.RecordLength != recordLength) {
    const bool fits = recordLength <= kMaxRecordLength;
    log("Invalid physical record length in table header",
        fits ? ", error fixed" : ", error cannot be fixed");
    if (!VerifyOnly && fits) FHeader.RecordLength = static_cast<std::uint16_t>(recordLength);
  }
  // The stored length in verify mode (it may be 0 in a damaged header), the
  // repaired one otherwise; at least 1 so the divisions below are safe.
  const std::int64_t length = std::max<std::int64_t>(FHeader.RecordLength, 1);
  const std::int64_t headerSize = HeaderSize();
  std::int64_t fileSize = GetSize();
  // A record length the repair could not set leaves the records' layout
  // unknown: nothing is cut off or counted by it.
  const bool layoutKnown = VerifyOnly || FHeader.RecordLength == recordLength;
  // Records past the header's count are an interrupted append's: the
  // header is the commit point.
  if (lengthWasRight && FHeader.NextEndingRecord >= 1)
    NoteUnusedSpace(DataCursor, VerifyOnly, fileSize);
  if (fileSize > headerSize && (fileSize - headerSize) % length != 0) {
    log("Physical records not aligned on even record size boundaries",
        layoutKnown ? ", error fixed" : ", error cannot be fixed");
    if (!VerifyOnly && layoutKnown) {
      fileSize -= (fileSize - headerSize) % length;
      TruncateFileAt(fileSize);
      if (FOwner->ForceBufferFlush()) Flush();
    }
  }
  const std::int64_t records = std::max<std::int64_t>(fileSize - headerSize, 0) / length;
  if (FHeader.NextEndingRecord != records + 1) {
    // A file of more records than a record number can name cannot be counted.
    const bool fits = layoutKnown && records < INT32_MAX;
    log("Physical record count not correct", fits ? ", error fixed" : ", error cannot be fixed");
    if (!VerifyOnly && fits) FHeader.NextEndingRecord = static_cast<std::int32_t>(records + 1);
  }
  if (FHeader.NextFreeRecord < 0 || FHeader.NextFreeRecord > records) {
    log("Invalid next free record pointer");
    if (!VerifyOnly) FHeader.NextFreeRecord = 0;
  }
  if (FHeader.BlobFieldCount != blobFields) {
    log("Invalid BLOB field count in table header");
    if (!VerifyOnly) FHeader.BlobFieldCount = static_cast<std::uint16_t>(blobFields);
  }
  if (!ValidIndexPageSize(FHeader.IndexPageSize)) {
    log("Invalid index page size in table header");
    if (!VerifyOnly) FHeader.IndexPageSize = kDefaultIndexPageSize;
  }
  if (blobFields > 0 && !ValidBlobBlockSize(FHeader.BlobBlockSize)) {
    log("Invalid BLOB block size in table header");
    if (!VerifyOnly) FHeader.BlobBlockSize = kDefaultBlobBlockSize;
  }
  if (!VerifyOnly) {
    FHeader.NextFreeRecord = 0;
    FHeader.VersionNum = kTableVersion;
    MarkHeaderDirty();
    FFieldsAreDirty = true;
  }
  return valid;
}

}  // namespace tarvel
