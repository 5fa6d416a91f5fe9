// TDataCursor: upgrade of a table written by an older engine (versions 0
// to 5 of the file format) to the current format (UpgradeTable).
//
// Old formats (all integers little-endian):
//
// Old data file: a 127-byte header, FieldCount old field definitions, then
// the records (RecordLength bytes each).
//
//   old data header      offset size
//   update stamp         0      4
//   BLOB block size      4      4     the old BLOB file's block size
//   version byte         8      1     0..5
//   next free record     9      4
//   next ending record   13     4
//   last record ID       17     4
//   record length        21     2
//   field count          23     2
//   BLOB field count     25     2
//   last updated         27     8
//   description          35     51    length byte + up to 50 characters
//   encrypted            86     1
//   password             87     16    length byte + up to 15 characters
//   locale ID low/high   103    2+2
//   user major/minor     107    2+2
//   last BLOB signature  112    4     versions 4 and 5
//
//   old field definition (265 bytes in versions 0-2, 768 in 3-5)
//   content                  v0-2  v3-5
//   field number (2)         0     0
//   name (1 + 30)            2     2
//   description              33    33
//   type, sub type, length, decimals (1 each)  84..87
//   offset in the record (2) 88    90
//   required (1)             90    92
//   character case (1)       -     93 (versions 4 and 5)
//   minimum (1 + 50)         92    94
//   maximum (1 + 50)         143   145
//   default (1 + 50)         194   196
//
//   Old records: bytes 0-8 as now, no record hash, each field at its old
//   offset. Version 5: a not-null byte and the value (an auto-increment
//   field: the value alone). Versions 0-4 as version 5, except BCD (a
//   not-null byte and an 8-byte integer whose last decimal digit counts the
//   decimals of the others) and BLOB (a not-null byte and the byte offset of
//   the first block; version 4 adds the signature).
//
// Old index file: a 2,560-byte (versions 0-2) or 4,096-byte (3-5) header:
// secondary index count at 13, definitions for positions 0..count from 14
// (76 or 120 bytes each), version 5: full-text key fields (count at 3891,
// 16 numbers at 3908), full-text parameter chain at 3950; versions 3-5: the
// no-primary-index flag at 3978. Pages of 4,096 bytes, page n at n x 4,096.
//
//   old index definition     v0-2  v3-5
//   name (1 + 30)            0     0
//   key size                 31(1) 31(2)
//   descending, case-insensitive, unique   32,33,34  33,34,35
//   compression type         -     36
//   key field count          35    37
//   16 key field numbers (2) 36    54
//
// Old BLOB file: a 512-byte header (next free block at 9, next ending block
// at 13; byte offsets in versions 0-4, block numbers in 5), then blocks of
// the old size with the current 18-byte block header (links are byte
// offsets in versions 0-4). Offset o is block (o - 512) / size + 1.
//
// Each file is written anew under a temporary name in the table's folder.
// A closing repair of the new files under that name rebuilds the indexes
// and the header counters; then the three new files take the table's
// place as one swap (a process killed midway leaves it for the next open
// to finish), the old files staying under the upgrade extensions. Encrypted old tables are not upgraded: their texts and
// contents are scrambled with constants of the old engine that this engine
// does not have (10498).

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/AnsiLiterals.h"
#include "engine/base/ConvertError.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/FieldRoutines.h"
#include "engine/base/MD5.h"
#include "platform/os/NumberText.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/CursorCalls.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/MaintenanceWork.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/TableSwap.h"
#include "engine/files/BlobFile.h"
#include "engine/files/FileHandle.h"
#include "engine/files/IndexFormat.h"
#include "platform/os/BCD.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel {

using cursorcalls::RemoteCall;
using cursorcalls::SendFlag;

namespace {

// Embedded in the old on-disk data structures: do not change.
constexpr std::int32_t kOldHeaderSize = 127;
constexpr std::int32_t kOldIndexPageSize = 4096;
constexpr std::int32_t kOldBlobHeaderSize = 512;
constexpr const char* kCurrentVersionText = "4.00";

template <typename T>
T At(const std::vector<std::uint8_t>& Bytes, std::size_t Offset) {
  T value{};
  if (Offset + sizeof(T) <= Bytes.size()) std::memcpy(&value, Bytes.data() + Offset, sizeof(T));
  return value;
}

// A length-byte text of at most MaxLength characters within Bytes.
std::string ShortText(const std::vector<std::uint8_t>& Bytes, std::size_t Offset,
                      std::uint8_t MaxLength) {
  if (Offset >= Bytes.size()) return {};
  const std::size_t length =
      std::min<std::size_t>({Bytes[Offset], MaxLength, Bytes.size() - Offset - 1});
  return std::string(reinterpret_cast<const char*>(Bytes.data() + Offset + 1), length);
}

std::int32_t OffsetToBlock(std::int32_t Offset, std::int32_t BlockSize) {
  if (Offset <= 0 || BlockSize <= 0) return 0;
  return (Offset - kOldBlobHeaderSize) / BlockSize + 1;
}

// One file of the upgrade: the old file and its new form under a
// temporary name, put in place when complete.
class TUpgradeFile {
 public:
  TUpgradeFile(TDataDirectory* Directory, const std::string& TableName, const std::string& Extension,
               const std::string& TempBase)
      : FOld(Directory->Directory() + TableName + Extension),
        FNew(Directory->Directory() + TempBase + Extension),
        FInMemory(Directory->InMemory()) {}
  ~TUpgradeFile() {
    try {
      FOldFile.CloseFile();
      FNewFile.CloseFile();
      if (!FDone) {
        TEngineFile leftover;
        Prepare(leftover, FNew);
        if (leftover.Exists()) leftover.DeleteFile();
      }
    } catch (...) {
    }
  }
  bool Exists() {
    TEngineFile file;
    Prepare(file, FOld);
    return file.Exists();
  }
  TEngineFile& Old() {
    Prepare(FOldFile, FOld);
    FOldFile.SetExclusive(true);
    FOldFile.SetReadOnly(true);
    FOldFile.OpenFile();
    return FOldFile;
  }
  TEngineFile& New() {
    Prepare(FNewFile, FNew);
    FNewFile.SetExclusive(true);
    FNewFile.CreateFile();
    return FNewFile;
  }
  // Reads Size bytes at Offset of the old file (fewer at its end: damage).
  std::vector<std::uint8_t> Read(std::int64_t Offset, std::int32_t Size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Size));
    FOldFile.Seek(Offset, 0);
    FOldFile.Read(bytes.data(), Size, false);
    return bytes;
  }
  // Both closed; the new file is complete and stays under its temporary
  // name until the table's files are swapped.
  void Finish() {
    FOldFile.CloseFile();
    FNewFile.Flush();
    FNewFile.CloseFile();
    FDone = true;
  }

 private:
  void Prepare(TEngineFile& File, const std::string& Name) const {
    File.SetFileName(Name);
    File.SetInMemory(FInMemory);
  }
  std::string FOld, FNew;
  bool FInMemory;
  bool FDone = false;
  TEngineFile FOldFile, FNewFile;
};

}  // namespace

std::string TDataCursor::ConvertOldDefaultText(const std::string& Text, std::uint8_t DataType) {
  if (Text.empty()) return Text;
  switch (DataType) {
    case dtDate: case dtFloat: case dtBCD: case dtTime: case dtTimeStamp: break;
    default: return Text;
  }
  TLocaleSettings settings;
  GetDataEngine().GetDefaultLocaleSettings(FLocaleID, settings);
  TDateTime value = 0;
  const std::string upper = [&] {
    std::string u = Text;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  }();
  switch (DataType) {
    case dtDate:
      if (upper == "DATE") return "CURRENT_DATE";
      if (TryStrToDate(Text, value, settings)) return DateToAnsiStr(value);
      return Text;
    case dtFloat: {
      double number = 0;
      if (!TryStrToFloat(Text, number, settings.DecimalSeparator))
        RaiseConvertError("'%s' is not a valid floating point value", Text);
      return FloatToAnsiStr(number);
    }
    case dtBCD: {
      Currency number = 0;
      if (!TryStrToCurr(Text, number, settings.DecimalSeparator))
        RaiseConvertError("'%s' is not a valid floating point value", Text);
      return CurrToAnsiStr(number);
    }
    case dtTime:
      if (upper == "TIME") return "CURRENT_TIME";
      if (TryStrToTime(Text, value, settings)) return TimeToAnsiStr(value, true);
      return Text;
    default:
      if (upper == "NOW") return "CURRENT_TIMESTAMP";
      if (upper == "DATE") return "CURRENT_DATE";
      if (upper == "TIME") return "CURRENT_TIME";
      if (TryStrToDateTime(Text, value, settings)) return DateTimeToAnsiStr(value, true);
      if (TryStrToDate(Text, value, settings)) return DateToAnsiStr(value);
      if (TryStrToTime(Text, value, settings)) return TimeToAnsiStr(value, true);
      return Text;
  }
}

void TDataCursor::UpgradeTable(bool SendProgress, bool SendLog) {
  CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  // A copy this session kept open after a statement would refuse the
  // upgrade's exclusive hold.
  if (!IsRemote()) FDataDirectory->GiveBackIdleTable(FTableName);
  if (IsRemote()) {
    RemoteCall(
        *this, REQUEST_UPGRADETABLE,
        [&] {
          Pack(&FRemoteID, 4);
          PackString(FTableName);
          SendFlag(*this, SendProgress);
          SendFlag(*this, SendLog);
        },
        [] {});
    return;
  }

  const TDataEngine& engine = GetDataEngine();
  const std::string tempBase = FDataDirectory->GetTempDataTableName();
  auto tempName = [&] {
    std::string name = tempBase;
    const std::string& ext = engine.DataExtension;
    if (name.size() > ext.size() && CompareTextInsensitive(name.substr(name.size() - ext.size()), ext) == 0)
      name.resize(name.size() - ext.size());
    return name;
  }();
  TWorkTableMark mark;
  mark.Set(FDataDirectory->Directory(), tempName, FDataDirectory->InMemory());
  const std::string upgraded = std::string(" upgraded to ") + "latest table version " + kCurrentVersionText;
  std::uint8_t version = 0;
  std::int32_t fieldCount = 0, blobFieldCount = 0, oldBlockSize = 0;
  bool swapping = false;
  try {
  {
    TUpgradeFile data(FDataDirectory, FTableName, engine.DataExtension, tempName);
    TEngineFile& old = data.Old();
    std::vector<std::uint8_t> header(kOldHeaderSize);
    const std::int32_t got = old.Read(header.data(), kOldHeaderSize, true);
    version = got > 8 ? header[8] : 0xFF;
    if (got > 8 && version == kTableVersion) {
      DoLog(FTableName + " is already at the highest " + "table version of " + kCurrentVersionText +
            ", upgrade aborted");
      return;
    }
    if (got > 8 && version > kTableVersion) {
      DoLog(FTableName + " is already at a higher " +
            "table version then the current engine version" + ", upgrade aborted");
      return;
    }
    if (got < kOldHeaderSize) RaiseCursorError(TARVEL_HEADERCORRUPT);
    DoLog("Upgrade of table " + FTableName + " to version " + kCurrentVersionText + " started at " +
          LogDateTimeText());
    if (header[86] != 0) RaiseCursorError(TARVEL_NOTSUFFTABLERIGHTS);

    // The header.
    const std::int32_t nextEnding = At<std::int32_t>(header, 13);
    const std::int32_t oldRecordLength = At<std::uint16_t>(header, 21);
    fieldCount = At<std::uint16_t>(header, 23);
    blobFieldCount = At<std::uint16_t>(header, 25);
    oldBlockSize = At<std::int32_t>(header, 4);
    const std::int32_t definitionSize = version <= 2 ? 265 : 768;
    if (fieldCount < 1 || fieldCount > kMaxFieldCount || oldRecordLength < 9 || nextEnding < 1 ||
        (blobFieldCount > 0 && (oldBlockSize < 64 || oldBlockSize > 65536)))
      RaiseCursorError(TARVEL_HEADERCORRUPT);
    const std::int64_t recordsAt = kOldHeaderSize + std::int64_t{fieldCount} * definitionSize;
    if (old.GetSize() < recordsAt + std::int64_t{nextEnding - 1} * oldRecordLength)
      RaiseCursorError(TARVEL_HEADERCORRUPT);
    TDataHeader newHeader{};
    newHeader.UpdateStamp = At<std::int32_t>(header, 0);
    newHeader.VersionNum = kTableVersion;
    std::memcpy(newHeader.FileSignature, &engine.SignatureDigest(), 16);
    newHeader.NextFreeRecord = At<std::int32_t>(header, 9);
    newHeader.NextEndingRecord = nextEnding;
    newHeader.LastRecordID = At<std::int32_t>(header, 17);
    newHeader.LastAutoIncID = newHeader.LastRecordID;
    newHeader.FieldCount = static_cast<std::uint16_t>(fieldCount);
    newHeader.BlobFieldCount = static_cast<std::uint16_t>(blobFieldCount);
    // The old block size stays: a larger block would hold more than the old
    // chains put in each block, and the closing repair would cut them.
    newHeader.BlobBlockSize = oldBlockSize;
    newHeader.LastBlobSignature =
        version <= 3 ? blobFieldCount * (nextEnding - 1) : At<std::int32_t>(header, 112);
    newHeader.IndexPageSize = kOldIndexPageSize;
    newHeader.LastUpdated = At<double>(header, 27);
    SetShortString(newHeader.Description, kMaxDescriptionLength, ShortText(header, 35, 50));
    newHeader.LocaleID = static_cast<std::int32_t>(At<std::uint16_t>(header, 103) +
                                                   At<std::uint16_t>(header, 105) * 65536u);
    newHeader.UserMajorVersion = At<std::uint16_t>(header, 107);
    newHeader.UserMinorVersion = At<std::uint16_t>(header, 109);
    FLocaleID = newHeader.LocaleID;

    // The field definitions.
    const std::vector<std::uint8_t> area =
        data.Read(kOldHeaderSize, fieldCount * definitionSize);
    std::vector<TFieldDefinition> fields(static_cast<std::size_t>(fieldCount));
    std::vector<std::int32_t> oldOffsets(static_cast<std::size_t>(fieldCount));
    const std::string fieldStep = "Upgrading field definitions for " + FTableName;
    TPercentSteps fieldProgress(ProgressPercent());
    std::int32_t offset = kRecordHeaderSize;
    {
      for (std::int32_t i = 0; i < fieldCount; ++i) {
        const std::size_t at = static_cast<std::size_t>(i) * definitionSize;
        std::vector<std::uint8_t> d(area.begin() + at, area.begin() + at + definitionSize);
        TFieldDefinition& f = fields[i];
        std::memset(&f, 0, sizeof(f));
        f.FieldNum = At<std::uint16_t>(d, 0);
        std::string name = ShortText(d, 2, 30);
        f.DataType = d[84];
        f.SubType = d[85];
        f.Length = d[86];
        f.Decimals = d[87];
        oldOffsets[i] = At<std::uint16_t>(d, version <= 2 ? 88 : 90);
        f.Required = d[version <= 2 ? 90 : 92];
        f.CharCase = version >= 4 ? d[93] : 0;
        const std::size_t texts = version <= 2 ? 92 : 94;
        std::string minimum = ShortText(d, texts, 50), maximum = ShortText(d, texts + 51, 50),
                    deflt = ShortText(d, texts + 102, 50);
        if (f.DataType == dtBlob && f.SubType != 0 && f.SubType != 22 && f.SubType != 26)
          f.SubType = 0;
        if (version <= 4) {
          minimum = ConvertOldDefaultText(minimum, f.DataType);
          maximum = ConvertOldDefaultText(maximum, f.DataType);
          deflt = ConvertOldDefaultText(deflt, f.DataType);
        }
        if (CompareTextInsensitive(name, "RecordID") == 0 ||
            CompareTextInsensitive(name, "RecordHash") == 0) {
          DoLog("Field name '" + name + "'" + " is a reserved field name and has been changed to " +
                "'" + "_" + name + "'");
          name = "_" + name;
        }
        SetShortString(f.FieldName, kMaxFieldNameLength, name);
        SetShortString(f.Description, kMaxDescriptionLength, ShortText(d, 33, 50));
        SetShortString(f.Minimum, kMaxDescriptionLength, minimum);
        SetShortString(f.Maximum, kMaxDescriptionLength, maximum);
        SetShortString(f.Default, kMaxDescriptionLength, deflt);
        SetFieldDataSize(f);
        SetFieldDataDecimals(f);
        f.Offset = static_cast<std::uint16_t>(offset);
        offset += f.DataSize + 1;
        if (offset > kMaxRecordLength) RaiseCursorError(TARVEL_HEADERCORRUPT);
        std::uint16_t percent = 0;
        if (fieldProgress.Due(i + 1, fieldCount, percent)) DoSteppedProgress(fieldStep, percent);
      }
    }
    const std::int32_t recordLength = (offset + 7) / 8 * 8;
    newHeader.RecordLength = static_cast<std::uint16_t>(recordLength);

    TEngineFile& made = data.New();
    made.Write(&newHeader, sizeof(newHeader));
    for (const TFieldDefinition& f : fields) made.Write(&f, sizeof(f));
    if (fieldProgress.FinalDue()) DoSteppedProgress(fieldStep, 100);
    DoLog("Field definitions of " + FTableName + upgraded);

    // The records.
    const std::int32_t total = nextEnding - 1;
    const std::string recordStep = "Upgrading records for " + FTableName;
    TPercentSteps recordProgress(ProgressPercent());
    std::vector<std::uint8_t> record(static_cast<std::size_t>(recordLength));
    std::vector<std::uint8_t> hashCopy(static_cast<std::size_t>(recordLength));
    for (std::int32_t n = 1; n <= total; ++n) {
      const std::vector<std::uint8_t> old =
          data.Read(recordsAt + std::int64_t{n - 1} * oldRecordLength, oldRecordLength);
      std::fill(record.begin(), record.end(), 0);
      std::fill(hashCopy.begin(), hashCopy.end(), 0);
      std::memcpy(record.data(), old.data(), 9);
      std::memcpy(hashCopy.data(), old.data(), 9);
      std::int32_t k = 0;
      for (std::int32_t i = 0; i < fieldCount; ++i) {
        const TFieldDefinition& f = fields[i];
        const std::int32_t from = oldOffsets[i];
        const bool autoInc = f.DataType == dtInteger && f.SubType == stAutoInc;
        auto oldBytes = [&](std::int32_t Skip, std::int32_t Count) {
          if (from + Skip + Count > oldRecordLength) RaiseCursorError(TARVEL_FILECORRUPT);
          return old.data() + from + Skip;
        };
        std::uint8_t* to = record.data() + f.Offset;
        std::uint8_t* hashTo = hashCopy.data() + f.Offset;
        if (autoInc) {
          to[0] = hashTo[0] = 1;
          std::memcpy(to + 1, oldBytes(0, f.DataSize), f.DataSize);
          std::memcpy(hashTo + 1, to + 1, f.DataSize);
        } else if (f.DataType == dtBlob) {
          ++k;
          if (version == 5) {
            std::memcpy(to, oldBytes(0, f.DataSize + 1), f.DataSize + 1u);
          } else {
            to[0] = *oldBytes(0, 1);
            std::int32_t first = 0;
            std::memcpy(&first, oldBytes(1, 4), 4);
            first = OffsetToBlock(first, oldBlockSize);
            std::memcpy(to + 1, &first, 4);
            std::int32_t signature = (n - 1) * blobFieldCount + k;
            if (version == 4) std::memcpy(&signature, oldBytes(5, 4), 4);
            std::memcpy(to + 5, &signature, 4);
          }
        } else if (f.DataType == dtBCD && version <= 4) {
          to[0] = hashTo[0] = *oldBytes(0, 1);
          std::int64_t scaled = 0;
          std::memcpy(&scaled, oldBytes(1, 8), 8);
          Currency value = 0;
          if (to[0] != 0 && !TryScaledIntToCurr(scaled, value)) RaiseCursorError(TARVEL_FILECORRUPT);
          TBCDValue bcd{};
          CurrToBCDValue(f.DataDecimals, bcd, value);
          if (to[0] != 0) {
            std::memcpy(to + 1, &bcd, std::min<std::size_t>(sizeof(bcd), f.DataSize));
            std::memcpy(hashTo + 1, to + 1, f.DataSize);
          }
        } else {
          std::memcpy(to, oldBytes(0, f.DataSize + 1), f.DataSize + 1u);
          std::memcpy(hashTo, to, f.DataSize + 1u);
        }
      }
      TMD5Digest hash;
      MD5Buffer(hashCopy.data() + kRecordHeaderSize, static_cast<std::size_t>(recordLength - kRecordHeaderSize), hash);
      std::memcpy(record.data() + 9, &hash, 16);
      made.Write(record.data(), recordLength);
      std::uint16_t percent = 0;
      if (recordProgress.Due(n, total, percent)) DoSteppedProgress(recordStep, percent);
    }
    if (recordProgress.FinalDue()) DoSteppedProgress(recordStep, 100);
    DoLog(std::to_string(total) + " records of " + FTableName + upgraded);
    data.Finish();
  }

  // The index file.
  {
    TUpgradeFile index(FDataDirectory, FTableName, engine.IndexExtension, tempName);
    if (index.Exists()) {
      TEngineFile& old = index.Old();
      const std::int32_t headerSize = version <= 2 ? 2560 : 4096;
      const std::vector<std::uint8_t> header = index.Read(0, headerSize);
      TIndexHeader newHeader{};
      newHeader.UpdateStamp = At<std::int32_t>(header, 0);
      newHeader.VersionNum = kTableVersion;
      std::memcpy(newHeader.FileSignature, &engine.SignatureDigest(), 16);
      newHeader.NextEndingPage = 1;
      const std::uint8_t count = std::min<std::uint8_t>(header[13], 30);
      newHeader.IndexCount = count;
      const std::int32_t chain = version == 5 ? At<std::int32_t>(header, 3950) : 0;
      if (chain > 0) newHeader.DataRootPages[kTextIndexPos] = 1;
      std::vector<TIndexDefinition> definitions(kIndexDefinitionCount);
      std::memset(definitions.data(), 0, definitions.size() * sizeof(TIndexDefinition));
      const std::size_t size = version <= 2 ? 76 : 120;
      const std::string step = "Upgrading index definitions for " + FTableName;
      TPercentSteps progress(ProgressPercent());
      for (std::uint8_t pos = 0; pos <= count; ++pos) {
        const std::size_t at = 14 + pos * size;
        std::vector<std::uint8_t> d(header.begin() + at, header.begin() + at + size);
        TIndexDefinition& x = definitions[pos];
        SetShortString(x.IndexName, kMaxIndexNameLength, ShortText(d, 0, 30));
        x.KeySize = version <= 2 ? d[31] : At<std::uint16_t>(d, 31);
        const std::size_t flags = version <= 2 ? 32 : 33;
        x.KeyDescending = d[flags];
        x.KeyCaseInsensitive = d[flags + 1];
        x.KeyUnique = d[flags + 2];
        x.KeyCompressionType = version <= 2 ? 0 : d[36];
        x.KeyFieldCount = std::min<std::uint8_t>(d[version <= 2 ? 35 : 37], 16);
        std::memset(x.KeyDescendingFields, x.KeyDescending, sizeof(x.KeyDescendingFields));
        for (std::int32_t k = 0; k < 16; ++k) x.KeyFields[k] = At<std::uint16_t>(d, (version <= 2 ? 36 : 54) + 2 * k);
        std::uint16_t percent = 0;
        if (count > 0 && progress.Due(pos, count, percent)) DoSteppedProgress(step, percent);
      }
      if (version >= 3 && header[3978] != 0) {
        TIndexDefinition& primary = definitions[kPrimaryIndexPos];
        std::memset(&primary, 0, sizeof(primary));
        primary.KeyUnique = 1;
        primary.KeyFieldCount = 1;
        primary.KeyFields[0] = kKeyFieldRecordID;
        primary.KeySize = kAutoPrimaryKeySize;
      }
      if (version >= 3) {
        TIndexDefinition& text = definitions[kTextIndexPos];
        SetShortString(text.IndexName, kMaxIndexNameLength, kTextIndexName);
        text.KeySize = kTextIndexKeySize;
        text.KeyCompressionType = icFull;
        text.NoKeyStatistics = 1;
        if (version == 5) {
          text.KeyFieldCount = std::min<std::uint8_t>(header[3891], 16);
          for (std::int32_t k = 0; k < text.KeyFieldCount; ++k)
            text.KeyFields[k] = At<std::uint16_t>(header, 3908 + 2 * k);
        }
      }
      TEngineFile& made = index.New();
      made.Write(&newHeader, sizeof(newHeader));
      made.Write(definitions.data(), static_cast<std::int32_t>(definitions.size() * sizeof(TIndexDefinition)));
      if (progress.FinalDue()) DoSteppedProgress(step, 100);
      DoLog("Index definitions of " + FTableName + upgraded);
      if (chain > 0) {
        std::int32_t copied = 0;
        const std::int64_t pages = old.GetSize() / kOldIndexPageSize;
        for (std::int32_t page = chain; page != 0; ++copied) {
          if (page < 1 || page >= pages || copied >= pages) RaiseCursorError(TARVEL_INDEXCORRUPT);
          std::vector<std::uint8_t> bytes = index.Read(std::int64_t{page} * kOldIndexPageSize, kOldIndexPageSize);
          page = At<std::int32_t>(bytes, 7);
          // The copy links to the next copied page.
          const std::int32_t next = page == 0 ? 0 : copied + 2;
          std::memcpy(bytes.data() + 7, &next, 4);
          made.Write(bytes.data(), kOldIndexPageSize);
        }
        newHeader.NextEndingPage = copied + 1;
        made.Seek(0, 0);
        made.Write(&newHeader, sizeof(newHeader));
      }
      index.Finish();
    }
  }

  // The BLOB file.
  if (blobFieldCount > 0) {
    TUpgradeFile blobs(FDataDirectory, FTableName, engine.BlobExtension, tempName);
    if (blobs.Exists()) {
      TEngineFile& old = blobs.Old();
      const std::vector<std::uint8_t> header = blobs.Read(0, kOldBlobHeaderSize);
      TBlobHeader newHeader{};
      newHeader.UpdateStamp = At<std::int32_t>(header, 0);
      newHeader.VersionNum = kTableVersion;
      std::memcpy(newHeader.FileSignature, &engine.SignatureDigest(), 16);
      std::int32_t nextFree = At<std::int32_t>(header, 9), nextEnding = At<std::int32_t>(header, 13);
      if (version <= 4) {
        nextFree = OffsetToBlock(nextFree, oldBlockSize);
        nextEnding = nextEnding <= kOldBlobHeaderSize ? 1 : OffsetToBlock(nextEnding, oldBlockSize);
      }
      newHeader.NextFreeBlock = nextFree;
      newHeader.NextEndingBlock = std::max(nextEnding, 1);
      const std::int64_t available = (old.GetSize() - kOldBlobHeaderSize) / oldBlockSize;
      if (newHeader.NextEndingBlock - 1 > available) RaiseCursorError(TARVEL_HEADERCORRUPT);
      DoLog("BLOB header of " + FTableName + upgraded);
      TEngineFile& made = blobs.New();
      made.Write(&newHeader, sizeof(newHeader));
      const std::int32_t newSize = oldBlockSize;
      const std::int32_t count = newHeader.NextEndingBlock - 1;
      const std::string step = "Upgrading BLOB blocks for " + FTableName;
      TPercentSteps progress(ProgressPercent());
      std::vector<std::uint8_t> block(static_cast<std::size_t>(newSize));
      for (std::int32_t b = 1; b <= count; ++b) {
        std::vector<std::uint8_t> bytes =
            blobs.Read(kOldBlobHeaderSize + std::int64_t{b - 1} * oldBlockSize, oldBlockSize);
        if (version <= 4) {
          for (std::size_t link : {std::size_t{0}, std::size_t{4}}) {
            const std::int32_t number = OffsetToBlock(At<std::int32_t>(bytes, link), oldBlockSize);
            std::memcpy(bytes.data() + link, &number, 4);
          }
        }
        std::fill(block.begin(), block.end(), 0);
        std::memcpy(block.data(), bytes.data(), bytes.size());
        made.Write(block.data(), newSize);
        std::uint16_t percent = 0;
        if (progress.Due(b, count, percent)) DoSteppedProgress(step, percent);
      }
      if (progress.FinalDue()) DoSteppedProgress(step, 100);
      DoLog(std::to_string(count) + " BLOB blocks of " + FTableName + upgraded);
      blobs.Finish();
    }
  }

  // The closing repair runs on the new files under their temporary name,
  // its lines naming the table; then the new files take the table's place
  // as one swap, the old ones going to the upgrade extensions.
  {
    TDataCursor repair(FDataDirectory, true);
    repair.SetTableName(tempName);
    repair.SetErrorTableName(FTableName);
    repair.SetExclusive(true);
    repair.FRepairInPlace = true;
    repair.SetLogCallback(FLogClientData, FLogCallback);
    repair.SetSteppedProgressCallback(FSteppedProgressClientData, FSteppedProgressCallback);
    repair.RepairTable(false, true, SendProgress, SendLog, false, false);
  }
  swapping = true;
  FDataDirectory->SwapDataTable(FTableName, FDataDirectory, tempName,
                                TDataDirectory::TSwapSaving::Upgrade);
  } catch (...) {
    // New files not yet swapped in are of no use; once the swap began the
    // next open finishes it with them.
    if (!swapping) DeleteWorkFiles(FDataDirectory, tempName);
    throw;
  }
  DoLog("Upgrade of table " + FTableName + " to version " + kCurrentVersionText + " completed at " +
        LogDateTimeText());
  SetSteppedProgressCallback(nullptr, nullptr);
  SetLogCallback(nullptr, nullptr);
}

}  // namespace tarvel
