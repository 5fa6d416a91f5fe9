#pragma once
// The component wrappers kept in the engine's attachment slots: a
// TTarvelSession in the engine session's (CallbackSessionObject), a
// TTarvelDatabase owned by that session wrapper in the directory's
// (CallbackDatabaseObject), a TTarvelRecord in the cursor's
// (CallbackRecordObject). Each is made on first need, reused afterwards and
// freed by the engine with its session, directory or on closing the
// cursor. Every handler that needs a wrapper takes it from here, so that
// one slot never holds two kinds of object.
//
// Threads: as the engine object they attach to (one thread at a time).

namespace tarvel {

class TDataSession;
class TDataDirectory;
class TDataCursor;
class TTarvelSession;
class TTarvelDatabase;
class TTarvelRecord;

// Made when missing.
TTarvelSession* CallbackSessionWrapper(TDataSession* DataSession);
TTarvelDatabase* CallbackDatabaseWrapper(TDataSession* DataSession, TDataDirectory* DataDirectory);
TTarvelRecord* CallbackRecordWrapper(TDataCursor* DataCursor);
// The cursor's record wrapper when it has one, else nullptr.
TTarvelRecord* ExistingRecordWrapper(TDataCursor* DataCursor);

}  // namespace tarvel
