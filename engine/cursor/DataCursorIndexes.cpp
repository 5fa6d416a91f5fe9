// TDataCursor: index management and the maintenance callbacks. Adding,
// deleting and rebuilding indexes, and the index diagnostics, come with the
// index-management work; opening needs ResetIndexDefinitions (a recreated
// index file) and every maintenance operation the callbacks.

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/Filter.h"

namespace tarvel {

// ---- callbacks -------------------------------------------------------------------------------

void TDataCursor::DoSteppedProgress(const std::string& Step, std::uint16_t PercentDone) {
  if (FSteppedProgressCallback != nullptr)
    FSteppedProgressCallback(FSteppedProgressClientData, Step, PercentDone);
}

void TDataCursor::DoLog(const std::string& LogMessage) {
  if (FLogCallback != nullptr) FLogCallback(FLogClientData, LogMessage);
}

void TDataCursor::DoProgress(std::uint16_t PercentDone) {
  if (FProgressCallback != nullptr) FProgressCallback(FProgressClientData, PercentDone);
}

void TDataCursor::DoDataLost(TDataLossCause Cause, const std::string& ContextInfo, bool& Continue,
                             bool& StopAsking) {
  if (FDataLostCallback != nullptr)
    FDataLostCallback(FDataLostClientData, Cause, ContextInfo, Continue, StopAsking);
}

void TDataCursor::CheckCallbacks(TClientData NewClientData) {
  if (FSteppedProgressCallback != nullptr) FSteppedProgressClientData = NewClientData;
  if (FLogCallback != nullptr) FLogClientData = NewClientData;
  if (FProgressCallback != nullptr) FProgressClientData = NewClientData;
  if (FDataLostCallback != nullptr) FDataLostClientData = NewClientData;
  for (const auto& filter : FFilters)
    if (filter->IsCallbackFilter()) filter->SetClientData(NewClientData);
}

// ---- properties of the indexes ----------------------------------------------------------------

std::uint8_t TDataCursor::IndexCount() const { return FDataTable->IndexCount(); }
bool TDataCursor::AutoPrimaryIndex() const { return FDataTable->AutoPrimaryIndex(); }

// ---- a recreated index file ---------------------------------------------------------------------

void TDataCursor::ResetIndexDefinitions() {
  WriteLockTable();
  try {
    TIndexDefinition primary{};
    primary.KeyUnique = 1;
    primary.KeyFieldCount = 1;
    primary.KeyFields[0] = kKeyFieldRecordID;
    primary.KeySize = kAutoPrimaryKeySize;
    FDataTable->SetIndexDefinition(kPrimaryIndexPos, primary);
    TIndexDefinition text{};
    SetShortString(text.IndexName, kMaxIndexNameLength, kTextIndexName);
    text.KeySize = kTextIndexKeySize;
    text.KeyCompressionType = icFull;
    text.NoKeyStatistics = 1;
    FDataTable->SetIndexDefinition(kTextIndexPos, text);
    RebuildPrimaryKeys();
    FDataTable->FlushBuffers(false, false, true, false, false);
  } catch (...) {
    WriteUnlockTable();
    throw;
  }
  WriteUnlockTable();
}

}  // namespace tarvel
