// A logged-in session's request stream: requests of any content to the data
// listener's dispatcher after a real connection, login and the opening of a
// database, a cursor on its table and a statement. Every input finds the
// database as it was made once per process: the table Clientes with five
// rows.
//
// Input: byte 0 holds three flags (bit 0: log in as a user holding read
// rights only, else as the administrator; bit 1: number the requests;
// bit 2: send the requests after coming back to the session in a new
// connection); then items of a 2-byte request code, a 2-byte body length
// and the body (cut to what is left). A body is the packed values themselves; a 4-byte
// value of 1, 2 or 3 is replaced by the handle of the database, the cursor
// or the statement, so that the requests reach live objects. The cursor is
// made and opened only for an input that names it (a value of 2).
//
// Checked for any input, as in DispatchHarness.h: only well-formed frames
// come back, no exception leaves the handler, no hang, no sanitizer
// finding.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Cipher.h"
#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/base/MD5.h"
#include "engine/server/DataServer.h"
#include "engine/server/ServerHandles.h"
#include "engine/server/RemoteFrame.h"
#include "engine/server/ServerSocket.h"
#include "engine/server/ServerThread.h"
#include "fuzz/DispatchHarness.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;

namespace {

using TValue = std::vector<std::uint8_t>;

template <typename T>
TValue Fixed(T Value) {
  TValue v(sizeof Value);
  std::memcpy(v.data(), &Value, sizeof Value);
  return v;
}

TValue Text(const std::string& S) { return TValue(S.begin(), S.end()); }

// The frames of a client's requests, and what their replies say.
class TRequests {
 public:
  TRequests() {
    TMD5Digest digest;
    MD5String("plumbargine", digest);
    std::int32_t size = 0;
    GetDataEngine().CryptoInit(&digest, sizeof digest, FCipher, size);
  }
  ~TRequests() { FreeCryptoData(FCipher); }

  // A request of packed values.
  std::vector<std::uint8_t> Frame(std::uint16_t Code, const std::vector<TValue>& Values) {
    FWriter.BeginPack();
    for (const TValue& v : Values) FWriter.Pack(v.data(), static_cast<std::int32_t>(v.size()));
    return Finish(Code, 0);
  }
  // A request whose body is the values as packed by the input.
  std::vector<std::uint8_t> Raw(std::uint16_t Code, const std::vector<std::uint8_t>& Body, std::uint32_t Number) {
    FWriter.BeginPack();
    FWriter.PackRaw({Body.data(), Body.size()});
    return Finish(Code, Number);
  }
  std::vector<std::uint8_t> Login(const std::string& User, const std::string& Password) {
    TValue block((User.size() + Password.size() + 2 + 7) / 8 * 8, 0);
    block[0] = static_cast<std::uint8_t>(User.size());
    std::memcpy(block.data() + 1, User.data(), User.size());
    block[1 + User.size()] = static_cast<std::uint8_t>(Password.size());
    std::memcpy(block.data() + 2 + User.size(), Password.data(), Password.size());
    GetDataEngine().Encrypt(FCipher, block.data(), static_cast<std::int32_t>(block.size()));
    return Frame(REQUEST_LOGIN, {Fixed(static_cast<std::int32_t>(block.size())), block});
  }
  std::vector<std::uint8_t> Reconnect(std::uint32_t Session) {
    return Frame(REQUEST_RECONNECT, {Fixed<Currency>(43200), Fixed(Session), Fixed<std::uint8_t>(0),
                                     Text("FUZZHOST1"), Fixed<std::int32_t>(1)});
  }

  // The reply's result code, -1 for no reply.
  static int Code(const std::vector<std::uint8_t>& Reply) {
    static TFrameReader reader;
    reader.Buffer() = Reply;
    reader.BeginUnpack(nullptr);
    return reader.Header().Code;
  }
  // The first value of a reply with result code 0 (a session or a handle).
  static bool Value(const std::vector<std::uint8_t>& Reply, std::uint32_t& Out) {
    static TFrameReader reader;
    reader.Buffer() = Reply;
    reader.BeginUnpack(nullptr);
    return reader.Header().Code == 0 && reader.Unpack(&Out, 4) == 4;
  }

 private:
  std::vector<std::uint8_t> Finish(std::uint16_t Code, std::uint32_t Number) {
    TFrameOptions options;
    options.Code = Code;
    options.PeerVersion = 43200;
    options.RequestNumber = Number;
    FWriter.EndPack(options);
    const auto& frame = FWriter.Frame();
    return std::vector<std::uint8_t>(frame.begin(), frame.end());
  }

  TFrameWriter FWriter;
  void* FCipher = nullptr;
};

const std::string& DatabaseFolder() {
  static const std::string folder = [] {
    const std::string path = fuzz::ScratchFolder() + "/ventas";
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Calls Named(offset, value) for each 4-byte value of 1 to 3 of a body, at
// the offset of the value.
template <typename TNamed>
void ForEachHandleValue(const std::uint8_t* Body, std::size_t Size, TNamed Named) {
  std::size_t pos = 0;
  while (pos + 4 <= Size) {
    std::int32_t length = 0;
    std::memcpy(&length, Body + pos, 4);
    if (length < 0 || static_cast<std::size_t>(length) > Size - pos - 4) break;
    if (length == 4) {
      std::uint32_t value = 0;
      std::memcpy(&value, Body + pos + 4, 4);
      if (value >= 1 && value <= 3) Named(pos + 4, value);
    }
    pos += 4 + static_cast<std::size_t>(length);
  }
}

// Replaces each 4-byte value of 1 to 3 with the handle it stands for.
std::vector<std::uint8_t> WithHandles(const std::uint8_t* Body, std::size_t Size,
                                      const std::uint32_t (&Handles)[4]) {
  std::vector<std::uint8_t> out(Body, Body + Size);
  ForEachHandleValue(Body, Size, [&](std::size_t At, std::uint32_t Value) {
    std::memcpy(out.data() + At, &Handles[Value], 4);
  });
  return out;
}

// Calls Item(code, body, size) for each request item of the input until
// it answers false.
template <typename TItem>
void ForEachItem(const std::uint8_t* Data, std::size_t Size, TItem Item) {
  std::size_t pos = 1;
  while (pos + 4 <= Size) {
    std::uint16_t code = 0, length = 0;
    std::memcpy(&code, Data + pos, 2);
    std::memcpy(&length, Data + pos + 2, 2);
    pos += 4;
    const std::size_t n = std::min<std::size_t>(length, Size - pos);
    if (!Item(code, Data + pos, n)) break;
    pos += n;
  }
}

// Whether one of the input's requests names the cursor.
bool NamesCursor(const std::uint8_t* Data, std::size_t Size) {
  bool named = false;
  ForEachItem(Data, Size, [&](std::uint16_t, const std::uint8_t* Body, std::size_t BodySize) {
    ForEachHandleValue(Body, BodySize, [&](std::size_t, std::uint32_t Value) { named |= Value == 2; });
    return !named;
  });
  return named;
}

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the file at Path holds exactly Bytes. Read through one kept
// buffer (it runs after every input: a stream and its buffer each time
// were a hundredth of an input).
bool FileHolds(const std::string& Path, const std::string& Bytes) {
  static std::vector<char> buffer;
  buffer.resize(Bytes.size() + 1);
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == buffer.size()) break;
  }
  ::close(fd);
  return got == Bytes.size() && std::memcmp(buffer.data(), Bytes.data(), got) == 0;
}

// The files of a folder as they were once, and their putting back. An
// input's requests write to the database's tables (rows appended, tables
// made, emptied, altered, dropped); left there, what one input wrote was
// read by every later one, so that an input's effect depended on all the
// inputs before it and the table grew for the whole run (its selects and
// scans slowed each input down with it). The folder's lock file is put
// back too: it lists every table the folder had, and would keep a slot for
// each table any input made. A file is known unchanged by its bytes.
class TFolderSnapshot {
 public:
  // Keeps the bytes of every file of Folder.
  void Take(const std::string& Folder) {
    FFolder = Folder;
    FFiles.clear();
    for (const std::string& name : Names()) {
      TFile file;
      file.Name = name;
      file.Bytes = ReadFile(Path(name));
      if (!Exists(name)) fuzz::Finding("a database file went while it was kept: " + name);
      FFiles.push_back(std::move(file));
    }
  }

  // Every kept file as it was kept and nothing else. (Called when no
  // session is left: nothing holds the files open.)
  void Restore() {
    std::set<std::string> extra;
    for (std::string& name : Names()) extra.insert(std::move(name));
    for (TFile& file : FFiles) {
      extra.erase(file.Name);
      // Compared by its bytes: a change time is kept at the clock's tick
      // of a few milliseconds, within which an input may well rewrite a
      // row in place after the file was put back.
      struct stat now {};
      if (Stat(file.Name, now) && S_ISREG(now.st_mode) && FileHolds(Path(file.Name), file.Bytes)) continue;
      // Made anew, whatever took its name (a folder, a file made read-only).
      std::error_code ignored;
      std::filesystem::remove_all(Path(file.Name), ignored);
      const int fd = ::open(Path(file.Name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, file.Bytes.data(), file.Bytes.size()) != static_cast<ssize_t>(file.Bytes.size()))
        fuzz::Finding("a database file cannot be put back: " + file.Name);
      ::close(fd);
      if (!Exists(file.Name)) fuzz::Finding("a database file put back is gone: " + file.Name);
    }
    for (const std::string& name : extra) {
      std::error_code error;
      std::filesystem::remove_all(Path(name), error);
      if (error) fuzz::Finding("a file an input left cannot go: " + name);
    }
  }

 private:
  struct TFile {
    std::string Name;
    std::string Bytes;
  };

  std::string Path(const std::string& Name) const { return FFolder + "/" + Name; }
  bool Stat(const std::string& Name, struct stat& State) const {
    return ::lstat(Path(Name).c_str(), &State) == 0;
  }
  bool Exists(const std::string& Name) const {
    struct stat state {};
    return Stat(Name, state);
  }
  // The folder's entries (the folder is made again when missing).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* dir = ::opendir(FFolder.c_str());
    if (dir == nullptr) {
      std::filesystem::create_directories(FFolder);
      return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
  }

  std::string FFolder;
  std::vector<TFile> FFiles;
};

// Makes the table every input starts with, through a session of the
// administrator: a few rows of each kind of value (a NULL in each field,
// an empty memo, a memo over several BLOB blocks), so that an input's
// reads, changes and selects meet rows without having to append them
// first. Its database and statement take the next two handles of the
// process's counter (Probe is one taken just before).
void MakeTable(TDataServer& Server, TRequests& Requests, std::uint32_t Probe) {
  const std::uint32_t database = Probe + 1, statement = Probe + 2;
  const std::vector<std::string> script = {
      "CREATE TABLE Clientes (Name VARCHAR(20), Value INTEGER, Notes MEMO)",
      "INSERT INTO Clientes VALUES ('Ana', 1, 'Pago al contado')",
      "INSERT INTO Clientes VALUES ('Bruno', -7, NULL)",
      "INSERT INTO Clientes VALUES (NULL, 2147483647, '')",
      "INSERT INTO Clientes VALUES ('Carmen', NULL, '" + std::string(700, 'n') + "')",
      "INSERT INTO Clientes VALUES ('ana', 0, 'Segunda nota')",
  };
  fuzz::TLoopback connection;
  connection.KeepReplies = true;
  connection.Send(Requests.Frame(REQUEST_CONNECTPARAMS, {Fixed<Currency>(43200), Fixed<std::uint8_t>(0),
                                                         Text("FUZZHOST1"), Fixed<std::int32_t>(1)}));
  connection.Send(Requests.Login("Admin", "KRSolve"));
  connection.Send(Requests.Frame(REQUEST_OPENDATADIR, {Text("Ventas"), Fixed<std::uint8_t>(0)}));
  connection.Send(Requests.Frame(REQUEST_CREATESTMT, {Fixed(database)}));
  for (const std::string& sql : script) {
    connection.Send(Requests.Frame(REQUEST_PREPARESTMT,
                                   {Fixed(statement), Fixed(static_cast<std::int32_t>(sql.size())), Text(sql),
                                    Fixed<std::uint8_t>(0), Fixed<std::int32_t>(-1), Fixed<std::int32_t>(1),
                                    Fixed<std::int32_t>(1)}));
    connection.Send(Requests.Frame(REQUEST_EXECUTESTMT,
                                   {Fixed(statement), Fixed<std::uint16_t>(0), Fixed<std::uint8_t>(0),
                                    Fixed<std::uint8_t>(0), Fixed<std::uint8_t>(0), Fixed<std::uint8_t>(0)}));
  }
  const auto replies = connection.Serve<TServerThread>(Server);
  std::uint32_t value = 0;
  bool made = replies.size() == 4 + 2 * script.size() && TRequests::Value(replies[2], value) &&
              value == database && TRequests::Value(replies[3], value) && value == statement;
  for (std::size_t i = 0; made && i < replies.size(); ++i) made = TRequests::Code(replies[i]) == 0;
  if (!made) fuzz::Finding("the table every input starts with was not made");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::PrepareEngine();
  GetDataEngine().IsServer = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  // The shared server's configuration gets its database and its reader
  // once, and the database its table; an input that changed the
  // configuration's file (it is written through) gets the first one back
  // afterwards, and the database's folder is put back as it was then.
  const std::string configFile = fuzz::ScratchFolder() + "/session.scf";
  TDataServer& server = fuzz::SharedServer(fuzz::DispatchServerParams(configFile));
  static std::string configured;
  static TRequests requests;
  static TFolderSnapshot tables;
  static void* const probeObject = new int(0);
  if (configured.empty()) {
    TConfiguration& config = server.Config();
    bool directoryError = false;
    config.AddDatabase("Ventas", "", DatabaseFolder(), directoryError);
    config.AddUser("Lector", "clave", "", false, 10);
    config.AddDatabaseUser("Ventas", "Lector", 1);  // read only
    configured = ReadFile(configFile);
    if (configured.empty()) fuzz::Finding("the configuration was not written");
    THandleTable probe;
    MakeTable(server, requests, probe.Add(THandleKind::Directory, probeObject));
    fuzz::ResetServer(false);
    tables.Take(DatabaseFolder());
  }

  // The real start of a session and the input's requests, served in this
  // thread once every request of a connection is written: connect, log
  // in, open the database, make a statement and a cursor, open the cursor
  // on the table, then the input's requests. The cursor is made and opened
  // only when a request names it: its table's open was a third of the
  // start and a fifth of an input, and most inputs never name it. One
  // connection, or (byte 0 bit 2) two: the first ends after the statement
  // and the cursor are made, and the second comes back to the session by
  // its number for the rest. The requests name the
  // handles the server is about to give: handles come from one counter of
  // the process, one for each object made, so a handle taken here tells
  // the next ones, and the replies must show them (a connection costs
  // more than the rest of most inputs).
  const bool reader = (Data[0] & 1) != 0;
  const bool comeBack = (Data[0] & 4) != 0;
  const bool withCursor = NamesCursor(Data, Size);
  THandleTable probe;
  const std::uint32_t taken = probe.Add(THandleKind::Directory, probeObject);
  const std::uint32_t handles[4] = {0, taken + 1, taken + 3, taken + 2};
  fuzz::TLoopback first;
  first.KeepReplies = true;
  first.Send(requests.Frame(REQUEST_CONNECTPARAMS, {Fixed<Currency>(43200), Fixed<std::uint8_t>(0),
                                                   Text("FUZZHOST1"), Fixed<std::int32_t>(1)}));
  first.Send(requests.Login(reader ? "Lector" : "Admin", reader ? "clave" : "KRSolve"));
  first.Send(requests.Frame(REQUEST_OPENDATADIR, {Text("Ventas"), Fixed<std::uint8_t>(0)}));
  first.Send(requests.Frame(REQUEST_CREATESTMT, {Fixed(handles[1])}));
  if (withCursor) first.Send(requests.Frame(REQUEST_CREATECURSOR, {Fixed(handles[1])}));
  // The cursor's opening and the input's requests.
  auto sendRest = [&](fuzz::TLoopback& Connection) {
    if (withCursor)
      Connection.Send(requests.Frame(REQUEST_OPENCURSOR, {Fixed(handles[2]), Text("Clientes"),
                                                          Fixed<std::uint8_t>(0), Fixed<std::uint8_t>(0)}));
    const bool numbered = (Data[0] & 2) != 0;
    std::uint32_t number = 0;
    ForEachItem(Data, Size, [&](std::uint16_t Code, const std::uint8_t* Body, std::size_t BodySize) {
      std::vector<std::uint8_t> body = WithHandles(Body, BodySize, handles);
      body = fuzz::ConfineFolders(Code, body.data(), body.size());
      return Connection.Send(requests.Raw(Code, body, numbered ? ++number : 0));
    });
  };
  if (!comeBack) sendRest(first);
  const auto replies = first.Serve<TServerThread>(server);
  std::uint32_t session = 0, database = 0, statement = 0, cursor = 0;
  // (A start refused, as one of an earlier input's changes may refuse it,
  // leaves the requests naming nothing.)
  const bool started = replies.size() >= (withCursor ? 5u : 4u) && TRequests::Value(replies[0], session) &&
                       TRequests::Code(replies[1]) == 0 && TRequests::Value(replies[2], database) &&
                       TRequests::Value(replies[3], statement) &&
                       (!withCursor || TRequests::Value(replies[4], cursor));
  if (started && (database != handles[1] || statement != handles[3] || (withCursor && cursor != handles[2])))
    fuzz::Finding("the server gave other handles than the next ones of its counter");
  if (started && comeBack) {
    fuzz::TLoopback second;
    second.Send(requests.Reconnect(session));
    sendRest(second);
    second.Serve<TServerThread>(server);
  }
  fuzz::ResetServer(false);
  if (!FileHolds(configFile, configured)) {
    std::ofstream(configFile, std::ios::binary | std::ios::trunc) << configured;
    if (fuzz::RaisesEngineError([&] { server.Config().ReadFromFile(); }))
      fuzz::Finding("the configuration cannot be read again");
  }
  tables.Restore();
  return 0;
}
