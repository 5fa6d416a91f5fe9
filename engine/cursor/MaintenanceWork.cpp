/*
 * Gives the maintenance operations of a cursor a directory to build a work table in, the pacing of
 * their progress reports and the cleanup after a failure. OpenFor picks the folder and leaves the
 * opening to Open; Close hands the directory back to the session that opened it, at the latest
 * from the destructor. The destructor and DeleteWorkFiles swallow exceptions, so that the error
 * which ended the operation is the one seen.
 */
#include "engine/cursor/MaintenanceWork.h"

#include "engine/base/ErrorCodes.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/files/FileHandle.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel {

TWorkDatabase::~TWorkDatabase() {
  try {
    Close();
  } catch (...) {
    // Giving the directory back never fails the operation.
  }
}

void TWorkDatabase::Open(TDataSession* Session, const std::string& Name, const std::string& Path) {
  Close();
  FDirectory = Session->OpenDataDirectory(Name, Path, false, true, true);
  FSession = Session;
}

void TWorkDatabase::OpenFor(TDataCursor& Cursor, bool UseOwnFolder) {
  TDataDirectory* own = Cursor.DataDirectory();
  TDataSession* session = own->DataSession();
  if (own->InMemory()) Open(session, "Memory", "Temp");
  else if (UseOwnFolder || GetDataEngine().TempTablesInDataDirectory)
    Open(session, own->Name(), own->Directory());
  else Open(session, session->PrivateDirectory(), session->PrivateDirectory());
}

void TWorkDatabase::Close() {
  if (FDirectory == nullptr) return;
  TDataDirectory* directory = FDirectory;
  // Cleared before the call, so that if it throws, the destructor does not give the same directory
  // back again.
  FDirectory = nullptr;
  FSession->CloseDataDirectory(directory, true);
}

std::uint8_t FindIndexPosition(TDataCursor& Cursor, const std::string& Name) {
  const std::uint8_t count = Cursor.IndexCount();
  // The bound is inclusive because position 0 is outside the count: with IndexCount 2, positions
  // 0, 1 and 2 are looked at.
  for (std::uint8_t pos = 0; pos <= count; ++pos) {
    const std::string name =
        GetShortString(Cursor.GetIndexDefinition(pos).IndexName, kMaxIndexNameLength);
    if (CompareTextInsensitive(name, Name) == 0) return pos;
  }
  Cursor.RaiseCursorError(TARVEL_INVALIDINDEXNAME, {}, Name);
}

bool TPercentSteps::Due(std::int64_t Done, std::int64_t Total, std::uint16_t& Percent) {
  if (Total <= 0) return false;
  const std::int64_t percent = Done >= Total ? 100 : Done * 100 / Total;
  // With step 5 and nothing sent yet, 9 of 200 is 4 percent and not due, while 10 of 200 is 5 and
  // due; the next report is due from 10 percent on. A jump over several steps gives one report.
  if (percent < FLast + FStep) return false;
  FLast = static_cast<std::int32_t>(percent);
  Percent = static_cast<std::uint16_t>(percent);
  return true;
}

void DeleteWorkFiles(TDataDirectory* Directory, const std::string& TableName) {
  const TDataEngine& engine = GetDataEngine();
  for (const std::string* extension :
       {&engine.DataExtension, &engine.IndexExtension, &engine.BlobExtension}) {
    // One try for each file, so that a failure on the data file still lets the index and BLOB
    // files go.
    try {
      TEngineFile file;
      file.SetFileName(Directory->Directory() +
                       ForceFileExt(TableName, engine.DataExtension, *extension));
      file.SetInMemory(Directory->InMemory());
      if (file.Exists()) file.DeleteFile();
    } catch (...) {
      // The operation's own failure is the one reported.
    }
  }
}

std::string LogDateTimeText() { return FormatDateTime("c", Now()); }

}  // namespace tarvel
