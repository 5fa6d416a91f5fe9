// The database server host: settings, log keeping, the run.

#include "engine/server/ServerHost.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/base/DataEngine.h"
#include "engine/server/BaseThread.h"
#include "platform/os/DateTimeFormat.h"

namespace tarvel {

namespace {

// The whole text must be one decimal number that fits 32 bits: "12x", " 12", "+12", an empty text
// and 3000000000 are all refused, while "-5" is taken.
bool ToInt(const std::string& Text, std::int32_t& Value) {
  const char* end = Text.data() + Text.size();
  const auto [ptr, error] = std::from_chars(Text.data(), end, Value);
  return error == std::errc() && ptr == end;
}

// Carriage return is among the stripped characters because std::getline leaves it at the end of
// each line of a CR LF file where the platform does not translate line ends. A text of blanks
// alone gives an empty string.
std::string Trim(const std::string& Text) {
  const auto first = Text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = Text.find_last_not_of(" \t\r");
  return Text.substr(first, last - first + 1);
}

// Field is a length-prefixed text: byte 0 holds the length (0 to 255) and the characters follow,
// so no terminating zero is needed or looked for.
std::string ShortText(const std::uint8_t* Field) {
  return std::string(reinterpret_cast<const char*>(Field + 1), Field[0]);
}

}  // namespace

bool TServerHostSettings::Set(const std::string& Key, const std::string& Value) {
  // Both maps hold pointers into this very object, so they are built anew on each call and cannot
  // be static. Keys are matched exactly, case included.
  const std::map<std::string, std::string*> texts = {
      {"Name", &Name},
      {"Description", &Description},
      {"MainAddress", &MainAddress},
      {"AdminAddress", &AdminAddress},
      {"EncryptionPassword", &EncryptionPassword},
      {"ConfigFile", &ConfigFile},
      {"ConfigPassword", &ConfigSettings.Password},
      {"DefaultAdminName", &ConfigSettings.DefaultAdminName},
      {"DefaultAdminPassword", &ConfigSettings.DefaultAdminPassword},
      {"LockFile", &LockFile},
      {"LogFile", &LogFile},
      {"PortFile", &PortFile},
  };
  const std::map<std::string, std::int32_t*> numbers = {
      {"MainPort", &MainPort},
      {"MainThreadCacheSize", &MainThreadCacheSize},
      {"AdminPort", &AdminPort},
      {"AdminThreadCacheSize", &AdminThreadCacheSize},
      {"MaxPendingConnections", &Limits.MaxPendingConnections},
      {"MaxPendingAdminConnections", &Limits.MaxPendingAdminConnections},
      {"LogFileMaxSize", &LogFileMaxSize},
      {"LogFileCount", &LogFileCount},
      {"MaxPendingPerAddress", &Limits.MaxPendingPerAddress},
      {"LoginTimeout", &Limits.LoginTimeout},
      {"MaxLoginFailures", &Limits.MaxLoginFailures},
      {"AddressFailureLimit", &Limits.AddressFailureLimit},
      {"AddressFailureWindow", &Limits.AddressFailureWindow},
      {"AddressPause", &Limits.AddressPause},
      {"MaxFrameSize", &Limits.MaxFrameSize},
      {"MaxInflatedBytes", &Limits.MaxInflatedBytes},
      {"TimeoutMilliseconds", &Limits.TimeoutMilliseconds},
      {"DeadSessionTimerMilliseconds", &Limits.DeadSessionTimerMilliseconds},
  };
  // Text values are taken as they are, an empty one included, so a key with nothing after its '='
  // clears the default.
  if (const auto it = texts.find(Key); it != texts.end()) {
    *it->second = Value;
    return true;
  }
  if (const auto it = numbers.find(Key); it != numbers.end()) return ToInt(Value, *it->second);
  // This field is a bool and so does not fit the map of 32-bit numbers. Any number but 0 turns it
  // on; words such as "true" are refused.
  if (Key == "EncryptedOnly") {
    std::int32_t flag = 0;
    if (!ToInt(Value, flag)) return false;
    EncryptedOnly = flag != 0;
    return true;
  }
  return false;
}

bool TServerHostSettings::ReadFile(const std::string& NativePath, std::string& Error) {
  std::ifstream file(NativePath);
  if (!file) {
    Error = "cannot read the settings file " + NativePath;
    return false;
  }
  std::string line;
  // Blank and comment lines are counted too, so the number in the error is the one an editor
  // shows.
  for (int number = 1; std::getline(file, line); ++number) {
    line = Trim(line);
    // '#' marks a comment only as the first character after trimming; further along the line it
    // belongs to the value, as a password may need.
    if (line.empty() || line[0] == '#') continue;
    // The split is at the first '=', so a value may hold more of them: "LogFile = a=b" sets
    // LogFile to "a=b".
    const auto equals = line.find('=');
    // The value is not repeated in the error: it may be a secret.
    if (equals == std::string::npos ||
        !Set(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)))) {
      Error = "invalid setting on line " + std::to_string(number) + " of " + NativePath;
      return false;
    }
  }
  return true;
}

// Each variable found overwrites the field, so the environment wins over the settings file only
// when this is called after ReadFile.
bool TServerHostSettings::ReadEnvironment(const std::map<std::string, std::string>& Environment,
                                          std::string& Error) {
  // These are the keys that Set knows, in the same spelling. A key added to Set must be added here
  // too, or its variable is never looked up.
  static const char* const kKeys[] = {
      "Name", "Description", "MainAddress", "MainPort", "MainThreadCacheSize", "AdminAddress",
      "AdminPort", "AdminThreadCacheSize", "EncryptedOnly", "EncryptionPassword", "ConfigFile",
      "ConfigPassword", "DefaultAdminName", "DefaultAdminPassword", "LockFile", "LogFile",
      "PortFile", "MaxPendingConnections", "MaxPendingAdminConnections", "LogFileMaxSize",
      "LogFileCount", "MaxPendingPerAddress", "LoginTimeout",
      "MaxLoginFailures", "AddressFailureLimit",
      "AddressFailureWindow", "AddressPause", "MaxFrameSize", "MaxInflatedBytes",
      "TimeoutMilliseconds",
      "DeadSessionTimerMilliseconds"};
  for (const char* key : kKeys) {
    std::string name = "TARVEL_SERVER_";
    // Builds the variable's name, MainPort giving TARVEL_SERVER_MAINPORT. The cast to unsigned
    // char is there because toupper is undefined for negative values.
    for (const char* c = key; *c != '\0'; ++c)
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    const auto it = Environment.find(name);
    // An absent variable keeps the current value. One that is present but empty is still applied:
    // it clears a text and is refused for a number.
    if (it == Environment.end()) continue;
    if (!Set(key, it->second)) {
      Error = "invalid value of " + name;
      return false;
    }
  }
  return true;
}

// ---- log --------------------------------------------------------------------------------------

TServerLogKeeper::TServerLogKeeper(std::string NativePath, std::size_t Kept,
                                   std::int64_t MaxFileSize, std::int32_t Generations)
    : FPath(std::move(NativePath)),
      FKept(std::max<std::size_t>(Kept, 1)),
      FMaxFileSize(std::max<std::int64_t>(MaxFileSize, 0)),
      FGenerations(std::max(Generations, 0)) {}

void TServerLogKeeper::Rotate() {
  // Errors go into this variable and are not looked at, since a missing generation is normal until
  // enough rotations have taken place.
  std::error_code error;
  const auto generation = [&](std::int32_t N) { return FPath + "." + std::to_string(N); };
  if (FGenerations == 0) {
    std::filesystem::remove(FPath, error);
  } else {
    std::filesystem::remove(generation(FGenerations), error);
    // Runs from the oldest down so that each name is free before a file moves to it. With 5
    // generations, .5 is deleted, .4 becomes .5, and so on to .1 becoming .2; then the log itself
    // becomes .1.
    for (std::int32_t n = FGenerations - 1; n >= 1; --n)
      std::filesystem::rename(generation(n), generation(n + 1), error);
    std::filesystem::rename(FPath, generation(1), error);
  }
  FFileSize = 0;
}

std::string TServerLogKeeper::FormatLine(const TDataLogRecord& Record) {
  static const char* const kCategories[] = {"Information", "Warning", "Error"};
  std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", Record.DateTime);
  line += '\t';
  // A category past the three names is written as "?" instead of reading beyond the array.
  line += Record.Category < 3 ? kCategories[Record.Category] : "?";
  line += '\t' + std::to_string(Record.EventType);
  line += '\t' + ShortText(Record.Text);
  line += '\t' + ShortText(Record.ClientAddress);
  line += '\t' + ShortText(Record.ClientUser);
  line += '\t' + ShortText(Record.ClientRequestName);
  line += '\t' + std::to_string(static_cast<std::uint32_t>(Record.ClientSession));
  line += "\r\n";
  return line;
}

void TServerLogKeeper::Append(const TDataLogRecord& Record) {
  // Held over the ring and the file alike, so both get the records in the same order and no two
  // threads rotate or write at once.
  std::lock_guard<std::mutex> lock(FSection);
  if (FRecords.size() < FKept) {
    FRecords.push_back(Record);
  } else {
    // The ring is full: the new record replaces the oldest and the start moves on. With FKept 3,
    // the fourth record goes to slot 0 and FOldest becomes 1.
    FRecords[FOldest] = Record;
    FOldest = (FOldest + 1) % FKept;
  }
  if (FPath.empty()) return;
  const std::string line = FormatLine(Record);
  if (FMaxFileSize > 0) {
    // The first record with a limit set asks for the size of a file left by an earlier run; a file
    // that does not exist counts as 0. Later sizes are added up here without asking again.
    if (FFileSize < 0) {
      std::error_code error;
      const auto size = std::filesystem::file_size(FPath, error);
      FFileSize = error ? 0 : static_cast<std::int64_t>(size);
    }
    // Reaching the limit exactly is allowed: with a limit of 100, a 20-byte line fits after 80
    // bytes but rotates after 90. An empty file is not rotated, so a line longer than the limit is
    // still written, alone.
    if (FFileSize > 0 && FFileSize + static_cast<std::int64_t>(line.size()) > FMaxFileSize)
      Rotate();
  }
  // Opened for each record and closed on return, so a line does not wait in a buffer and Rotate
  // never renames a file held open here. Binary mode keeps the CR LF of FormatLine as it is.
  std::ofstream file(FPath, std::ios::app | std::ios::binary);
  file << line;
  if (FFileSize >= 0) FFileSize += static_cast<std::int64_t>(line.size());
}

std::int32_t TServerLogKeeper::Count() {
  std::lock_guard<std::mutex> lock(FSection);
  return static_cast<std::int32_t>(FRecords.size());
}

TDataLogRecord TServerLogKeeper::Record(std::int32_t Number) {
  std::lock_guard<std::mutex> lock(FSection);
  TDataLogRecord record;
  std::memset(&record, 0, sizeof record);
  // Number counts from the oldest record. While the ring fills, FOldest is 0 and Number 1 is slot
  // 0; with 3 slots and FOldest 1, Number 1 is slot 1 and Number 3 is slot 0, the newest.
  if (Number >= 1 && Number <= static_cast<std::int32_t>(FRecords.size()))
    record = FRecords[(FOldest + static_cast<std::size_t>(Number - 1)) % FRecords.size()];
  return record;
}

// The callbacks capture nothing and reach the keeper through the pointer given as Data, so it must
// outlive their use. Count and Record lock separately: once the ring is full, a record appended
// between the two calls shifts every number by one.
void TServerLogKeeper::Install() {
  TDataEngine& engine = GetDataEngine();
  engine.SetServerLogEventCallback(this, [](void* Data, const TDataLogRecord& Record) {
    static_cast<TServerLogKeeper*>(Data)->Append(Record);
    return true;
  });
  engine.SetServerLogCountCallback(this, [](void* Data, std::int32_t& Count) {
    Count = static_cast<TServerLogKeeper*>(Data)->Count();
    return true;
  });
  engine.SetServerLogRecordCallback(this, [](void* Data, std::int32_t Number,
                                             TDataLogRecord& Record) {
    Record = static_cast<TServerLogKeeper*>(Data)->Record(Number);
    return true;
  });
}

// ---- the run ----------------------------------------------------------------------------------

int RunServerHost(const TServerHostSettings& Settings, TServerLogKeeper& Log,
                  const std::function<void()>& WaitForStop, std::string& Error) {
  TBaseThread::KeepFreedMemoryForReuse();
  TDataEngine& engine = GetDataEngine();
  engine.IsServer = true;
  // The log callbacks are in place before Initialize, so records written during the start can
  // already reach the keeper.
  Log.Install();
  InstallDataServer(Settings.Limits, Settings.ConfigSettings);
  try {
    engine.Initialize(Settings.LockFile, Settings.Name, Settings.Description,
                      Settings.MainAddress, Settings.MainPort, Settings.MainThreadCacheSize,
                      Settings.AdminAddress, Settings.AdminPort, Settings.AdminThreadCacheSize,
                      Settings.EncryptedOnly, Settings.EncryptionPassword, Settings.ConfigFile,
                      Settings.ConfigSettings.Password);
    auto* server = dynamic_cast<TDataServer*>(engine.Server());
    if (server == nullptr) {
      Error = "the server could not be made";
      return 1;
    }
    engine.StartMainServer();
    engine.StartAdminServer();
    if (!Settings.PortFile.empty()) {
      // The ports go to a temporary file, closed by the inner block before the rename, so a
      // program waiting for PortFile does not find it half written. The ports are asked of the
      // server after both starts, not taken from Settings.
      const std::string temporary = Settings.PortFile + ".tmp";
      {
        std::ofstream file(temporary, std::ios::trunc);
        file << server->MainPort() << "\n" << server->AdminPort() << "\n";
      }
      std::rename(temporary.c_str(), Settings.PortFile.c_str());
    }
  } catch (const std::exception& e) {
    Error = e.what();
    engine.Reset();
    return 1;
  }
  WaitForStop();
  // A failed stop sets exit code 1 but does not return, so the Reset below still runs and the
  // configuration is saved.
  int code = 0;
  try {
    engine.StopMainServer();
    engine.StopAdminServer();
  } catch (const std::exception& e) {
    Error = e.what();
    code = 1;
  }
  // Frees the server, which saves its configuration.
  engine.Reset();
  return code;
}

}  // namespace tarvel
