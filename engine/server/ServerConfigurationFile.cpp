// The server configuration file: its layout, the body codec, reading at
// start and rewriting after each change.
//
// File layout (integers little-endian):
//
//   offset  size  field
//   0       8     version x 10,000 (signed 64-bit); always written as 43200
//   8       ...   body
//
//   version          body
//   below 40000      old plain format (below), neither compressed nor enciphered
//   40000 .. 40400   enciphered compressed body without the procedure section
//   above 40400      enciphered compressed body with every section
//
// An enciphered compressed body is the plain body compressed at level 9 by
// TDataEngine::Compress, then enciphered in place by TDataEngine::Encrypt
// under the cipher state of the configuration password (whole 8-byte
// blocks; a last partial block stays plain).
//
// Plain body (a text is a 32-bit length n and n bytes; a count of 0 or less
// means no items):
//
//   1  authorized address count (4), texts
//   2  blocked address count (4), texts
//   3  DenyLogins (1)
//   4  MaxConnections (2)   5 Timeout (2)   6 DeadSessionInterval (2)
//   7  DeadSessionExpires (2)   8 MaxDeadSessions (2)
//   9  TemporaryDirectory (text)
//   10 user count (4); per user: name, full name, password, description
//      (texts), administrator (1), max connections (2, version >= 40900)
//   11 database count (4); per database: name, description (version >=
//      42200), path (texts), entry count (4), per entry: user name or mask
//      (text), rights (4)
//   12 procedure count (4); per procedure: name, description (version >=
//      42300) (texts), entry count (4), per entry: name (text), rights (4).
//      Absent in versions 40000 to 40400.
//   13 event count (4); per event: name, description (texts), run type (1),
//      start date, end date, start time, end time (8 each, date-times),
//      interval (4: the 16-bit interval, then 2 bytes ignored on read that
//      the writer fills with the Sunday and Monday flags), days (7 flags,
//      Sunday first), day of month (1), day of week (1), months (12 flags,
//      January first), last run (8)
//
// Old plain format: fields 1 to 11 right after the header; every text is a
// 1-byte length and that many bytes scrambled with ScrambleBytes under
// kOldFormatScrambleSeed / kOldFormatScrambleKey; users have no max
// connections (100), databases no description, entry rights are 1 byte.
//
// Every count and length is checked against the bytes left before anything
// is allocated; a body that ends before its last field is damaged.
//
// These layouts are embedded in files on disk: do not change them.

#include <atomic>
#include <cstring>

#include "engine/base/Compression.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/OSFileRoutines.h"
#include "engine/base/OSRoutines.h"
#include "engine/base/PathRoutines.h"
#include "engine/base/TextRoutines.h"
#include "engine/server/ServerConfiguration.h"

namespace tarvel {

namespace {

// ---- body reader ------------------------------------------------------------------

class TBodyReader {
 public:
  TBodyReader(const std::uint8_t* Data, std::size_t Size, bool OldFormat)
      : FData(Data), FLeft(Size), FOld(OldFormat) {}

  bool Ok() const { return FOk; }
  std::size_t Left() const { return FLeft; }

  bool Bytes(void* Out, std::size_t Count) {
    if (!FOk || Count > FLeft) {
      FOk = false;
      if (Count > 0) std::memset(Out, 0, Count);
      return false;
    }
    std::memcpy(Out, FData, Count);
    FData += Count;
    FLeft -= Count;
    return true;
  }
  template <class T>
  T Get() {
    T value{};
    Bytes(&value, sizeof(T));
    return value;
  }
  bool Bool() { return Get<std::uint8_t>() != 0; }

  std::string Text() {
    std::int64_t length = FOld ? Get<std::uint8_t>() : Get<std::int32_t>();
    if (!FOk || length <= 0) return {};
    if (static_cast<std::uint64_t>(length) > FLeft) {
      FOk = false;
      return {};
    }
    std::string text(reinterpret_cast<const char*>(FData), static_cast<std::size_t>(length));
    FData += length;
    FLeft -= static_cast<std::size_t>(length);
    if (FOld)
      ScrambleBytes(text.data(), static_cast<std::int32_t>(text.size()),
                    TConfiguration::kOldFormatScrambleSeed,
                    TConfiguration::kOldFormatScrambleKey);
    return text;
  }

  // A count of items each at least MinItemBytes long; more than the bytes
  // left can hold is damage.
  std::size_t Count(std::size_t MinItemBytes) {
    const std::int32_t count = Get<std::int32_t>();
    if (!FOk || count <= 0) return 0;
    if (static_cast<std::size_t>(count) > FLeft / MinItemBytes) {
      FOk = false;
      return 0;
    }
    return static_cast<std::size_t>(count);
  }

 private:
  const std::uint8_t* FData;
  std::size_t FLeft;
  bool FOld;
  bool FOk = true;
};

// ---- body writer ------------------------------------------------------------------

class TBodyWriter {
 public:
  void Bytes(const void* Data, std::size_t Count) {
    const auto* bytes = static_cast<const std::uint8_t*>(Data);
    FBody.insert(FBody.end(), bytes, bytes + Count);
  }
  template <class T>
  void Put(T Value) {
    Bytes(&Value, sizeof(T));
  }
  void Bool(bool Value) { Put<std::uint8_t>(Value ? 1 : 0); }
  void Text(const std::string& Value) {
    Put<std::int32_t>(static_cast<std::int32_t>(Value.size()));
    Bytes(Value.data(), Value.size());
  }
  void Count(std::size_t Value) { Put<std::int32_t>(static_cast<std::int32_t>(Value)); }
  std::vector<std::uint8_t>& Body() { return FBody; }

 private:
  std::vector<std::uint8_t> FBody;
};

void ReadAddresses(TBodyReader& In, TNameList& List, std::size_t MinText) {
  const std::size_t count = In.Count(MinText);
  for (std::size_t i = 0; i < count && In.Ok(); ++i) List.push_back(In.Text());
}

void ReadSettings(TBodyReader& In, TConfigurationState& State, std::size_t MinText) {
  ReadAddresses(In, State.AuthorizedAddresses, MinText);
  ReadAddresses(In, State.BlockedAddresses, MinText);
  State.DenyLogins = In.Bool();
  State.MaxConnections = In.Get<std::uint16_t>();
  State.Timeout = In.Get<std::uint16_t>();
  State.DeadSessionInterval = In.Get<std::uint16_t>();
  State.DeadSessionExpires = In.Get<std::uint16_t>();
  State.MaxDeadSessions = In.Get<std::uint16_t>();
  State.TemporaryDirectory = In.Text();
}

void ReadEntries(TBodyReader& In, TConfigUserRights& Entries, bool OldFormat) {
  const std::size_t minText = OldFormat ? 1 : 4;
  const std::size_t count = In.Count(minText + (OldFormat ? 1 : 4));
  for (std::size_t i = 0; i < count && In.Ok(); ++i) {
    std::string name = In.Text();
    const std::int32_t rights = OldFormat ? In.Get<std::uint8_t>() : In.Get<std::int32_t>();
    if (In.Ok()) Entries.Add(name, rights);
  }
}

void ReadUsersAndDatabases(TBodyReader& In, TConfigurationState& State, std::int64_t Version,
                           bool OldFormat) {
  const std::size_t minText = OldFormat ? 1 : 4;
  const bool hasMaxConnections = !OldFormat && Version >= 40900;
  std::size_t count = In.Count(4 * minText + 1 + (hasMaxConnections ? 2 : 0));
  for (std::size_t i = 0; i < count && In.Ok(); ++i) {
    std::string name = In.Text();
    TConfigUser user;
    user.FullName = In.Text();
    user.Password = In.Text();
    user.Description = In.Text();
    user.Administrator = In.Bool();
    if (hasMaxConnections) user.MaxConnections = In.Get<std::uint16_t>();
    if (In.Ok()) State.Users.Add(name, std::move(user));
  }
  const bool hasDescription = !OldFormat && Version >= 42200;
  count = In.Count((hasDescription ? 3 : 2) * minText + 4);
  for (std::size_t i = 0; i < count && In.Ok(); ++i) {
    std::string name = In.Text();
    TConfigDatabase database;
    if (hasDescription) database.Description = In.Text();
    database.Path = In.Text();
    ReadEntries(In, database.AuthorizedUsers, OldFormat);
    if (In.Ok()) State.Databases.Add(name, std::move(database));
  }
}

constexpr std::size_t kEventMinBytes = 4 + 4 + 1 + 4 * 8 + 4 + 7 + 1 + 1 + 12 + 8;

}  // namespace

// ---- body codec ------------------------------------------------------------------------

std::vector<std::uint8_t> TConfiguration::BuildBody(const TConfigurationState& State) {
  TBodyWriter out;
  out.Count(State.AuthorizedAddresses.size());
  for (const auto& mask : State.AuthorizedAddresses) out.Text(mask);
  out.Count(State.BlockedAddresses.size());
  for (const auto& mask : State.BlockedAddresses) out.Text(mask);
  out.Bool(State.DenyLogins);
  out.Put(State.MaxConnections);
  out.Put(State.Timeout);
  out.Put(State.DeadSessionInterval);
  out.Put(State.DeadSessionExpires);
  out.Put(State.MaxDeadSessions);
  out.Text(State.TemporaryDirectory);

  out.Count(State.Users.size());
  for (const auto& [name, user] : State.Users.Items()) {
    out.Text(name);
    out.Text(user.FullName);
    out.Text(user.Password);
    out.Text(user.Description);
    out.Bool(user.Administrator);
    out.Put(user.MaxConnections);
  }
  const auto writeEntries = [&](const TConfigUserRights& Entries) {
    out.Count(Entries.size());
    for (const auto& [entryName, rights] : Entries.Items()) {
      out.Text(entryName);
      out.Put(rights);
    }
  };
  out.Count(State.Databases.size());
  for (const auto& [name, database] : State.Databases.Items()) {
    out.Text(name);
    out.Text(database.Description);
    out.Text(database.Path);
    writeEntries(database.AuthorizedUsers);
  }
  out.Count(State.Procedures.size());
  for (const auto& [name, procedure] : State.Procedures.Items()) {
    out.Text(name);
    out.Text(procedure.Description);
    writeEntries(procedure.AuthorizedUsers);
  }
  out.Count(State.Events.size());
  for (const auto& [name, event] : State.Events.Items()) {
    const TEventSettings& s = event.Settings;
    out.Text(name);
    out.Text(s.Description);
    out.Put(s.RunType);
    out.Put(s.StartDate);
    out.Put(s.EndDate);
    out.Put(s.StartTime);
    out.Put(s.EndTime);
    out.Put(s.Interval);
    out.Bool(s.Days[0]);
    out.Bool(s.Days[1]);
    for (bool day : s.Days) out.Bool(day);
    out.Put(s.DayOfMonth);
    out.Put(s.DayOfWeek);
    for (bool month : s.Months) out.Bool(month);
    out.Put(event.LastRun);
  }
  return std::move(out.Body());
}

bool TConfiguration::ParseBody(const std::uint8_t* Body, std::size_t Size, std::int64_t Version,
                               TConfigurationState& State) {
  TBodyReader in(Body, Size, false);
  ReadSettings(in, State, 4);
  ReadUsersAndDatabases(in, State, Version, false);
  if (Version > 40400) {
    const bool hasDescription = Version >= 42300;
    const std::size_t count = in.Count((hasDescription ? 2 : 1) * 4 + 4);
    for (std::size_t i = 0; i < count && in.Ok(); ++i) {
      std::string name = in.Text();
      TConfigProcedure procedure;
      if (hasDescription) procedure.Description = in.Text();
      ReadEntries(in, procedure.AuthorizedUsers, false);
      if (in.Ok()) State.Procedures.Add(name, std::move(procedure));
    }
  }
  const std::size_t count = in.Count(kEventMinBytes);
  for (std::size_t i = 0; i < count && in.Ok(); ++i) {
    std::string name = in.Text();
    TConfigEvent event;
    TEventSettings& s = event.Settings;
    s.Description = in.Text();
    s.RunType = in.Get<std::uint8_t>();
    s.StartDate = in.Get<double>();
    s.EndDate = in.Get<double>();
    s.StartTime = in.Get<double>();
    s.EndTime = in.Get<double>();
    s.Interval = in.Get<std::uint16_t>();
    (void)in.Get<std::uint16_t>();
    for (bool& day : s.Days) day = in.Bool();
    s.DayOfMonth = in.Get<std::uint8_t>();
    s.DayOfWeek = in.Get<std::uint8_t>();
    for (bool& month : s.Months) month = in.Bool();
    event.LastRun = in.Get<double>();
    if (in.Ok()) State.Events.Add(name, std::move(event));
  }
  return in.Ok();
}

bool TConfiguration::ParseOldBody(const std::uint8_t* Body, std::size_t Size,
                                  TConfigurationState& State) {
  TBodyReader in(Body, Size, true);
  ReadSettings(in, State, 1);
  ReadUsersAndDatabases(in, State, 0, true);
  return in.Ok();
}

std::string TConfiguration::BackupFileName(const std::string& FileName) {
  return ForceFileExt(FileName, ".scf", ".scb");
}

// ---- reading -----------------------------------------------------------------------------

void TConfiguration::LoadFile(TConfigurationState& State) {
  TOSFileHandle handle = OpenOSFile(FConfigFile, true, true, false, false);
  if (handle == kInvalidOSFileHandle) FEngine->RaiseError(TARVEL_READERR, FConfigFile);
  std::vector<std::uint8_t> bytes;
  const std::int64_t size = SeekOSFile(handle, 2, 0);
  bool readOk = size >= 0 && size <= INT32_MAX && SeekOSFile(handle, 0, 0) == 0;
  if (readOk) {
    bytes.resize(static_cast<std::size_t>(size));
    readOk = ReadOSFile(handle, bytes.data(), static_cast<std::int32_t>(size)) == size;
  }
  CloseOSFile(handle);
  if (!readOk) FEngine->RaiseError(TARVEL_READERR, FConfigFile);

  bool parsed = false;
  if (bytes.size() >= 8) {
    std::int64_t version = 0;
    std::memcpy(&version, bytes.data(), 8);
    const std::size_t bodySize = bytes.size() - 8;
    if (version < 40000) {
      parsed = ParseOldBody(bytes.data() + 8, bodySize, State);
    } else {
      FEngine->Decrypt(FData, bytes.data() + 8, static_cast<std::int32_t>(bodySize));
      void* plain = nullptr;
      std::int32_t plainBytes = 0;
      try {
        FEngine->Decompress(bytes.data() + 8, static_cast<std::int32_t>(bodySize), plain,
                            plainBytes);
      } catch (const ETarvelEngineError&) {
        plain = nullptr;
      }
      if (plain != nullptr) {
        parsed = ParseBody(static_cast<const std::uint8_t*>(plain),
                           static_cast<std::size_t>(plainBytes), version, State);
        FreeBuffer(plain);
      }
    }
  }
  if (!parsed) FEngine->RaiseError(TARVEL_HEADERCORRUPT, FConfigFile);
}

void TConfiguration::ReadFromFile() {
  TLock lock(FSection);
  FState = TConfigurationState{};
  DefaultSettings();
  if (!OSFileExists(FConfigFile)) {
    SetDefault();
    return;
  }
  // A file that cannot be read leaves these defaults.
  MarkWritten();
  TConfigurationState state;
  try {
    LoadFile(state);
  } catch (const ETarvelEngineError& e) {
    Log(lcError, "Configuration file " + FConfigFile +
                     " corrupted or invalid, server cannot start - " + e.EngineMessage);
    throw;
  }
  FState = std::move(state);
  MarkWritten();
}

// ---- writing -------------------------------------------------------------------------------

namespace {

// Writes all bytes to a new file under a unique temporary name beside
// Target and flushes it; the temporary name, or empty on failure.
std::string WriteTemporary(const std::string& Target, const std::uint8_t* Data,
                           std::size_t Size) {
  static std::atomic<std::uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = Target + "." + std::to_string(GetProcessID()) + "." +
                             std::to_string(++counter) + ".tmp";
    TOSFileHandle handle = CreateOSFile(name, true, false);
    if (handle == kInvalidOSFileHandle) {
      if (errno == EEXIST) continue;
      return {};
    }
    const bool ok = WriteOSFile(handle, Data, static_cast<std::int32_t>(Size)) ==
                        static_cast<std::int32_t>(Size) &&
                    FlushOSFile(handle);
    CloseOSFile(handle);
    if (ok) return name;
    DeleteOSFile(name);
    return {};
  }
  return {};
}

bool ReadWholeFile(const std::string& Name, std::vector<std::uint8_t>& Bytes) {
  TOSFileHandle handle = OpenOSFile(Name, true, false, false, false);
  if (handle == kInvalidOSFileHandle) return false;
  const std::int64_t size = SeekOSFile(handle, 2, 0);
  bool ok = size >= 0 && size <= INT32_MAX && SeekOSFile(handle, 0, 0) == 0;
  if (ok) {
    Bytes.resize(static_cast<std::size_t>(size));
    ok = ReadOSFile(handle, Bytes.data(), static_cast<std::int32_t>(size)) == size;
  }
  CloseOSFile(handle);
  return ok;
}

}  // namespace

void TConfiguration::WriteToFile() {
  std::uint64_t generation = 0;
  {
    TLock lock(FSection);
    if (!FIsDirty) return;
    generation = FChangeGeneration;
    FWaitingWrites.insert(generation);
  }
  WriteThrough(generation, false);
}

void TConfiguration::WriteStateFile(const TConfigurationState& State,
                                    const std::string& FileName) {
  try {
    const std::vector<std::uint8_t> body = BuildBody(State);
    void* compressed = nullptr;
    std::int32_t compressedBytes = 0;
    FEngine->Compress(body.data(), static_cast<std::int32_t>(body.size()), 9, compressed,
                      compressedBytes);
    std::vector<std::uint8_t> file(8 + static_cast<std::size_t>(compressedBytes));
    const std::int64_t version = kEngineVersion;
    std::memcpy(file.data(), &version, 8);
    std::memcpy(file.data() + 8, compressed, static_cast<std::size_t>(compressedBytes));
    FreeBuffer(compressed);
    FEngine->Encrypt(FData, file.data() + 8, compressedBytes);

    // The new file is complete and flushed under a temporary name before
    // anything else changes; the backup is refreshed the same way; then the
    // new file takes the old one's place in one step.
    const std::string temporary = WriteTemporary(FileName, file.data(), file.size());
    if (temporary.empty()) FEngine->RaiseError(TARVEL_WRITEERR, FileName);
    if (OSFileExists(FileName)) {
      std::vector<std::uint8_t> previous;
      const std::string backup = BackupFileName(FileName);
      std::string backupTemporary;
      if (ReadWholeFile(FileName, previous))
        backupTemporary = WriteTemporary(backup, previous.data(), previous.size());
      if (backupTemporary.empty() || !ReplaceOSFile(backupTemporary, backup)) {
        if (!backupTemporary.empty()) DeleteOSFile(backupTemporary);
        DeleteOSFile(temporary);
        FEngine->RaiseError(TARVEL_WRITEERR, backup);
      }
    }
    if (!ReplaceOSFile(temporary, FileName)) {
      DeleteOSFile(temporary);
      FEngine->RaiseError(TARVEL_WRITEERR, FileName);
    }
  } catch (const ETarvelEngineError& e) {
    Log(lcError, "Server could not save configuration file to disk - " + e.EngineMessage);
    throw;
  }
}

}  // namespace tarvel
