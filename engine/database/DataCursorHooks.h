#pragma once
// What the shared open table (TDataTable) asks of the cursor it serves: the
// cursor's record and BLOB block read-ahead counts, its verification and
// repair log, and its own copy of its last server reply.
//
// The cursor (TDataCursor) belongs to a higher layer than the shared table,
// so the table reaches it through the process-wide TDataCursorHooks, which
// the cursor unit installs. The built-in hooks answer as for a table used
// without a cursor: one record or block per read, no cursor log (the table
// then writes the line to its directory's log), and no local reply.
//
// Threads: the hooks object is read by every table; it is installed once
// at start (or by tests while no table is in use) and holds no state.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {

class TDataCursor;
class TDataTable;

class TDataCursorHooks {
 public:
  virtual ~TDataCursorHooks() = default;
  // The number of records (at most Count) the data file reads in one go
  // on a miss for DataCursor reading in Direction (1 forward, 2 backward).
  virtual std::int32_t ReadAhead(TDataCursor* DataCursor, std::int32_t Count,
                                 std::uint8_t Direction);
  // The records the cursor will read next in Direction, scattered over the
  // file, appended to Numbers (at most Limit); none by default.
  virtual void RecordsAhead(TDataCursor* DataCursor, std::uint8_t Direction, std::int32_t Limit,
                            std::vector<std::int32_t>& Numbers);
  // The smaller of the cursor's BLOB block read-ahead count and Count.
  virtual std::int32_t GetReadAheadBlocks(TDataCursor* DataCursor, std::int32_t Count);
  // Writes one line through the cursor's log callback; false when the
  // line was not taken (no cursor unit), so that the caller logs it.
  virtual bool DoLog(TDataCursor* DataCursor, const std::string& Text);
  // Reads the next value of the cursor's copy of its last reply, as the
  // session's Unpack reads the reply itself; raises 11308 when there is no
  // such copy.
  virtual std::int32_t LocalUnpack(TDataCursor* DataCursor, void* Buffer,
                                   std::int32_t BufferSize);
  // Puts every key Table keeps pending into its index (see
  // TDataTable::TPendingKeys): through DataCursor, or, when it is null (the
  // cursors that kept them closed while the transaction goes on), through
  // a cursor opened on Table for it; nothing by default.
  virtual void InsertPendingKeys(TDataTable& Table, TDataCursor* DataCursor);
};

// The hooks in force. SetDataCursorHooks installs Hooks (null restores the
// built-in ones) and answers the hooks it replaced; the caller keeps
// ownership and keeps them alive while installed.
TDataCursorHooks& GetDataCursorHooks();
TDataCursorHooks* SetDataCursorHooks(TDataCursorHooks* Hooks);

}  // namespace tarvel
