// The shared open table's questions to the cursor it serves (read-ahead
// counts and log lines), answered by the cursor itself. A table used without
// a cursor keeps the built-in answers; reads of a cursor's copy of its last
// reply come with the remote cursor.

#include <mutex>

#include "engine/cursor/DataCursor.h"
#include "engine/database/DataCursorHooks.h"

namespace tarvel {

namespace {

class TCursorTableHooks final : public TDataCursorHooks {
 public:
  std::int32_t ReadAhead(TDataCursor* DataCursor, std::int32_t Count,
                         std::uint8_t Direction) override {
    if (DataCursor == nullptr) return TDataCursorHooks::ReadAhead(DataCursor, Count, Direction);
    return DataCursor->ReadAhead(Count, Direction);
  }
  void RecordsAhead(TDataCursor* DataCursor, std::uint8_t Direction, std::int32_t Limit,
                    std::vector<std::int32_t>& Numbers) override {
    if (DataCursor != nullptr) DataCursor->RecordsAhead(Direction, Limit, Numbers);
  }
  std::int32_t GetReadAheadBlocks(TDataCursor* DataCursor, std::int32_t Count) override {
    if (DataCursor == nullptr) return TDataCursorHooks::GetReadAheadBlocks(DataCursor, Count);
    return DataCursor->GetReadAheadBlocks(Count);
  }
  bool DoLog(TDataCursor* DataCursor, const std::string& Text) override {
    return DataCursor != nullptr && DataCursor->DoLog(Text);
  }
  std::int32_t LocalUnpack(TDataCursor* DataCursor, void* Buffer,
                           std::int32_t BufferSize) override {
    if (DataCursor == nullptr) return TDataCursorHooks::LocalUnpack(DataCursor, Buffer, BufferSize);
    return DataCursor->LocalUnpack(Buffer, BufferSize);
  }
  void InsertPendingKeys(TDataTable& Table, TDataCursor* DataCursor) override {
    if (DataCursor != nullptr) DataCursor->InsertAllPendingKeys();
    else TDataCursor::InsertPendingKeysOfTable(Table);
  }
};

TCursorTableHooks gCursorTableHooks;

}  // namespace

void InstallCursorTableHooks() {
  static std::once_flag installed;
  std::call_once(installed, [] { SetDataCursorHooks(&gCursorTableHooks); });
}

}  // namespace tarvel
