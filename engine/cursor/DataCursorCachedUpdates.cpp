// TDataCursor: cached updates. The cache cursor works on a temporary table
// of the in-memory database of a private session; it is filled from the
// source with a mode-1 stream (every record with its number, ID, hash and
// status) and applied back with a mode-2 stream (only the changed
// records). Closing the source cursor drops it with FreeCachedUpdates.

#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

namespace {

// The cursor's index of that name among positions 0..IndexCount, or
// physical order when the name is empty or unknown.
std::uint8_t IndexPosOfName(const TDataCursor& Cursor, const std::string& Name) {
  if (Name.empty()) return kNoIndexPos;
  const std::uint8_t count = Cursor.IndexCount();
  for (std::uint8_t pos = 0; pos <= count && pos < kTextIndexPos; ++pos)
    if (CompareTextInsensitive(
            GetShortString(Cursor.GetIndexDefinition(pos).IndexName, kMaxIndexNameLength), Name) == 0)
      return pos;
  return kNoIndexPos;
}

bool IsSystemKeyField(std::uint16_t FieldNum) {
  return FieldNum == kRecordIDFieldNum || FieldNum == kRecordHashFieldNum;
}

}  // namespace

TDataCursor* TDataCursor::GetCachedUpdatesCursor() {
  if (!FCacheDataCursor) {
    try {
      if (FCacheDataSession == nullptr) GetDataEngine().StartDataSession(FCacheDataSession);
      if (FCacheDataDirectory == nullptr)
        FCacheDataDirectory = FCacheDataSession->OpenDataDirectory(TDataDirectory::kMemoryName,
                                                                   "Temp", false, false, false);
      FCacheDataCursor = std::make_unique<TDataCursor>(FCacheDataDirectory, false);
      TDataCursor& cache = *FCacheDataCursor;

      // Every field of the table but the hidden ones, in order.
      TFieldDefinitions fields;
      const std::uint16_t physical = PhysicalFieldCount();
      for (std::uint16_t pos = 1; pos <= physical; ++pos) {
        const TFieldDefinition* field = GetPhysicalFieldDefinitionByPos(pos);
        if (field != nullptr && field->Hidden == 0) fields.push_back(*field);
      }
      // The indexes whose keys name only fields of this cursor (or the
      // record ID and hash), packed from position 0; the full-text index.
      TIndexDefinitions indexes{};
      std::uint8_t kept = 0;
      const std::uint8_t indexCount = IndexCount();
      for (std::uint8_t pos = 0; pos <= indexCount && pos < kTextIndexPos; ++pos) {
        const TIndexDefinition& index = GetIndexDefinition(pos);
        bool usable = true;
        for (std::uint8_t k = 0; k < index.KeyFieldCount && k < kMaxKeyFields; ++k)
          if (index.KeyFields[k] > FFieldCount && !IsSystemKeyField(index.KeyFields[k]))
            usable = false;
        if (usable) indexes[kept++] = index;
      }
      indexes[kTextIndexPos] = GetIndexDefinition(kTextIndexPos);

      cache.SetTableName(FCacheDataDirectory->GetTempDataTableName());
      cache.SetErrorTableName(FTableName);
      cache.FCachedUpdates = true;
      cache.FTemporary = true;
      cache.FExclusive = true;
      cache.FSuppressTriggers = true;
      cache.FStreamSkipsUnknownFields = true;

      std::vector<std::string> stopWords;
      const TLocaleStringList& words = TextStopWords();
      for (std::int32_t i = 0; i < words.Count(); ++i) stopWords.push_back(words.Strings(i));
      TTextIndexParams textParams;
      textParams.StopWords = &stopWords;
      textParams.SpaceChars = TextSpaceChars();
      textParams.IncludeChars = TextIncludeChars();
      cache.CreateTable(LocaleID(), UserMajorVersion(), UserMinorVersion(), false, std::string(),
                        Description(), IndexPageSize(), BlobBlockSize(), LastAutoIncID(),
                        textParams, true, static_cast<std::uint16_t>(fields.size()), fields.data(),
                        static_cast<std::uint8_t>(kept > 0 ? kept - 1 : 0), indexes.data(),
                        true);  // a temporary table's files vanish when closed: kept open
      // The primary index (unnamed) is always the cache's first.
      const std::uint8_t indexPos = IsPhysicalNavigation()       ? kNoIndexPos
                                    : FIndexPos == kPrimaryIndexPos ? kPrimaryIndexPos
                                                                   : IndexPosOfName(cache, FIndexName);
      cache.InternalSetIndexPos(indexPos);
      cache.UpdateFiltersInEffect();
      cache.RefreshRangeAndFilters();
      cache.SetToBegin();
      if (FResultSet && FSourceTable) {
        std::vector<TFieldDefinition> mapping;
        for (std::uint16_t pos = 1; pos <= FFieldCount; ++pos)
          mapping.push_back(*GetFieldDefinitionByPos(pos));
        cache.SetFieldMapping(FFieldCount, mapping.data());
      }
    } catch (...) {
      try {
        FreeCachedUpdates();
      } catch (...) {
        // The failure to make the cache is the one reported.
      }
      throw;
    }
  }
  PopulateCachedUpdates();
  return FCacheDataCursor.get();
}

void TDataCursor::PopulateCachedUpdates() {
  if (!FCacheDataCursor) return;
  TDataCursor& cache = *FCacheDataCursor;
  cache.FCachedUpdates = false;
  auto restore = [&] {
    cache.FCachedUpdates = true;
    cache.ForceRefresh();
  };
  try {
    std::vector<std::uint8_t> stream;
    SaveToStream(stream, 1, false);
    cache.EmptyTable();
    cache.LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), 1, false, false);
    cache.SetLastAutoIncID(LastAutoIncID());
  } catch (...) {
    try {
      restore();
    } catch (...) {
    }
    throw;
  }
  restore();
}

void TDataCursor::ApplyCachedUpdatesToCursor(TDataCursor* DestCursor, bool SendErrors) {
  if (!FCachedUpdates || DestCursor == nullptr) return;
  std::vector<std::uint8_t> stream;
  SaveToStream(stream, 2, false);
  DestCursor->LoadFromStream(stream.data(), static_cast<std::int32_t>(stream.size()), 2, false,
                             SendErrors);
}

void TDataCursor::CacheError(std::int32_t RecordNumber, std::uint8_t* RecordBuffer,
                             std::uint8_t* OldRecordBuffer, const std::exception& E,
                             std::uint8_t OperationType, bool Retrying, std::uint8_t& Response) {
  Response = 0;
  if (FCacheErrorCallback == nullptr) return;
  try {
    FCacheErrorCallback(FCacheErrorClientData, RecordNumber, FRecordSize, RecordBuffer,
                        OldRecordBuffer, E, OperationType, Retrying, Response);
  } catch (...) {
    if (BlobFieldCount() > 0) ReleaseBlobHandles(OldRecordBuffer);
    throw;
  }
  if (BlobFieldCount() > 0) ReleaseBlobHandles(OldRecordBuffer);
}

void TDataCursor::FreeCachedUpdates() {
  if (FCacheDataCursor) {
    FCacheDataCursor->CloseCursor(true);
    FCacheDataCursor.reset();
  }
  if (FCacheDataDirectory != nullptr) {
    TDataDirectory* directory = FCacheDataDirectory;
    FCacheDataDirectory = nullptr;
    if (FCacheDataSession != nullptr) FCacheDataSession->CloseDataDirectory(directory, false);
  }
  if (FCacheDataSession != nullptr) {
    TDataSession* session = FCacheDataSession;
    FCacheDataSession = nullptr;
    GetDataEngine().CloseDataSession(session);
  }
}

void TDataCursor::SetCacheErrorCallback(TClientData ClientData, pCacheErrorCallback Callback) {
  FCacheErrorClientData = Callback != nullptr ? ClientData : nullptr;
  FCacheErrorCallback = Callback;
}

}  // namespace tarvel
