// BLOBs and the full-text index through a table cursor: appending a record
// with a BLOB of 4 KB or 64 KB, reading such a BLOB back whole, and
// appending a record whose 100-word memo is full-text indexed. The peer is
// SQLite on the same work: an INSERT of a BLOB, a SELECT of it by row ID,
// and an INSERT into an FTS5 table (skipped when the library has no FTS5).
// SQLite runs with synchronous=OFF, as the engine does not sync the disk on
// each append. Prints the ratio of the two times per operation.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/base/DataEngine.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"

namespace {

using namespace tarvel;
using namespace tarvel::bench;

// Made at first use and shared by the tables and SQLite databases of all the benchmarks; its
// destructor removes it when the program ends.
TBenchFolder& Folder() {
  static TBenchFolder Folder("bench-blobs");
  return Folder;
}

TFieldDefinition Field(std::uint16_t Number, const char* Name, std::uint8_t Type,
                       std::uint8_t SubType) {
  TFieldDefinition field;
  // Whatever is not set below, the length included, stays zero.
  std::memset(&field, 0, sizeof(field));
  field.FieldNum = Number;
  SetShortString(field.FieldName, kMaxFieldNameLength, Name);
  field.DataType = Type;
  field.SubType = SubType;
  return field;
}

const char* const kWords[] = {"factura", "cliente", "albaran", "pedido", "almacen", "precio",
                              "cantidad", "descuento", "proveedor", "articulo", "fecha",
                              "importe", "total", "serie", "numero", "cuenta"};

// Joins each word to a number from 0 to 49 without a space, as in "pedido7 total31", so that Words
// counts whole terms. With 16 words there are at most 800 different terms, and a long run keeps
// meeting terms that are already indexed.
std::string RandomMemo(std::mt19937& Random, int Words) {
  std::string text;
  for (int i = 0; i < Words; ++i) {
    if (i > 0) text += ' ';
    text += kWords[Random() % (sizeof(kWords) / sizeof(kWords[0]))];
    text += std::to_string(Random() % 50);
  }
  return text;
}

// One session with a fresh table of an integer and a memo (text-indexed
// when asked), open through a cursor.
class TBlobTableUser {
 public:
  TBlobTableUser(const std::string& Name, bool TextIndexed) : FSession(&GetDataEngine()) {
    FDirectory = FSession.OpenDataDirectory("Bench", Folder().PathText(), false, false, true);
    std::vector<TFieldDefinition> fields = {Field(1, "Id", dtInteger, 0),
                                            Field(2, "Notes", dtBlob, stMemo)};
    TIndexDefinitions indexes{};
    // The text index has a fixed slot of its own in the definitions; naming field 2 there asks for
    // it. Otherwise all the slots stay empty.
    if (TextIndexed) indexes[kTextIndexPos].KeyFields[0] = 2;
    {
      // The block destroys the exclusive cursor before the shared one below is made on the same
      // table.
      TDataCursor maker(FDirectory, false);
      maker.SetTableName(Name);
      maker.SetExclusive(true);
      maker.CreateTable(0, 1, 0, false, "", "bench", 4096, 1024, 0, TTextIndexParams{}, true, 2,
                        fields.data(), 0, indexes.data(), false);
    }
    FCursor = std::make_unique<TDataCursor>(FDirectory, false);
    FCursor->SetTableName(Name);
    FCursor->OpenCursor(false, false);
    FRecord.resize(FCursor->RecordSize());
  }
  ~TBlobTableUser() {
    // The cursor works on the directory, so it goes before the directory is closed. FSession is
    // the first member and is therefore destroyed last.
    FCursor.reset();
    FSession.CloseDataDirectory(FDirectory, true);
  }

  void Append(std::int32_t Id, const void* Bytes, std::int32_t Size) {
    // InitRecord comes first because FRecord still holds the previous record. The BLOB is then
    // opened and filled through this buffer, and AppendRecord comes last, when both fields are in
    // place.
    FCursor->InitRecord(FRecord.data());
    FCursor->PutField(1, FRecord.data(), &Id, false, false);
    // Receives the length that OpenBlob reports and is not used here; Size, with a capital, is the
    // number of bytes to write.
    std::int32_t size = 0;
    FCursor->OpenBlob(2, FRecord.data(), 2, false, true, size, false);
    FCursor->PutBlob(2, FRecord.data(), 0, Bytes, Size, false);
    FCursor->AppendRecord(FRecord.data(), true, true, false, false, false);
  }

  // The BLOB of the record at index position Position (1-based), whole.
  std::int32_t Read(std::int32_t Position, std::vector<std::uint8_t>& Bytes) {
    FCursor->SetToRecordNumber(Position);
    // The BLOB calls below take the record buffer, so the record must be fetched into it first.
    FCursor->GetCurrentRecord(FRecord.data(), false);
    std::int32_t size = 0;
    FCursor->OpenBlob(2, FRecord.data(), 1, false, false, size, false);
    // Sized from the length OpenBlob reported. When the records are all of one size, as in the
    // read benchmark, the vector is not allocated again.
    Bytes.resize(static_cast<std::size_t>(size));
    std::int32_t actual = 0;
    FCursor->GetBlob(2, FRecord.data(), 0, Bytes.data(), size, actual, false);
    // Releases the BLOB opened for this record before the buffer is used for the next one.
    FCursor->FreeBlob(2, FRecord.data(), false, false);
    return actual;
  }

 private:
  TDataSession FSession;
  TDataDirectory* FDirectory = nullptr;
  std::unique_ptr<TDataCursor> FCursor;
  std::vector<std::uint8_t> FRecord;
};

// One connection with one statement at a time. Prepare overwrites Statement, so a caller that
// wants a second one must finalize the first.
struct TSQLiteDb {
  explicit TSQLiteDb(const std::string& Name) {
    const std::string path = Folder().Path() + "/" + Name + ".db";
    // The library may call a benchmark several times while it looks for an iteration count, each
    // time with the same name. A database left by an earlier call would make CREATE TABLE fail.
    std::remove(path.c_str());
    if (sqlite3_open(path.c_str(), &Db) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA synchronous=OFF");
  }
  ~TSQLiteDb() {
    // sqlite3_close refuses to close a connection that still has a statement, so the statement
    // goes first.
    if (Statement != nullptr) sqlite3_finalize(Statement);
    sqlite3_close(Db);
  }
  bool Exec(const char* Sql) { return sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  void Prepare(const char* Sql) {
    if (sqlite3_prepare_v2(Db, Sql, -1, &Statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(Db));
  }
  sqlite3* Db = nullptr;
  sqlite3_stmt* Statement = nullptr;
};

void BM_CursorBlobAppend(benchmark::State& State) {
  const auto size = static_cast<std::int32_t>(State.range(0));
  TBlobTableUser user("append" + std::to_string(size), false);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::mt19937 random(1);
  // Seed 1 here and in the SQLite benchmark, so both sides write the same bytes; they are made
  // before the timed loop.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::int32_t id = 0;
  for (auto _ : State) user.Append(++id, bytes.data(), size);
  State.SetBytesProcessed(State.iterations() * size);
}
BENCHMARK(BM_CursorBlobAppend)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_SQLiteBlobInsert(benchmark::State& State) {
  const auto size = static_cast<std::int32_t>(State.range(0));
  TSQLiteDb db("insert" + std::to_string(size));
  db.Exec("CREATE TABLE docs(id INTEGER PRIMARY KEY, code INT, notes BLOB)");
  db.Prepare("INSERT INTO docs(code, notes) VALUES(?, ?)");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::int32_t id = 0;
  for (auto _ : State) {
    sqlite3_bind_int(db.Statement, 1, ++id);
    // SQLITE_STATIC makes SQLite use the bytes without copying them; the vector outlives the
    // statement's use of it and does not change in the loop. With no BEGIN, each INSERT is a
    // transaction of its own.
    sqlite3_bind_blob(db.Statement, 2, bytes.data(), size, SQLITE_STATIC);
    sqlite3_step(db.Statement);
    // A statement that has been stepped must be reset before it takes new bindings.
    sqlite3_reset(db.Statement);
  }
  State.SetBytesProcessed(State.iterations() * size);
}
BENCHMARK(BM_SQLiteBlobInsert)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

constexpr std::int32_t kReadRecords = 200;

void BM_CursorBlobRead(benchmark::State& State) {
  const auto size = static_cast<std::int32_t>(State.range(0));
  TBlobTableUser user("read" + std::to_string(size), false);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 7);
  for (std::int32_t i = 1; i <= kReadRecords; ++i) user.Append(i, bytes.data(), size);
  std::int32_t position = 0;
  for (auto _ : State) {
    // Goes round the positions 1 to 200: 0 gives 1, 199 gives 200, and 200 gives 1 again.
    position = position % kReadRecords + 1;
    benchmark::DoNotOptimize(user.Read(position, bytes));
  }
  State.SetBytesProcessed(State.iterations() * size);
}
BENCHMARK(BM_CursorBlobRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_SQLiteBlobRead(benchmark::State& State) {
  const auto size = static_cast<std::int32_t>(State.range(0));
  TSQLiteDb db("read" + std::to_string(size));
  db.Exec("CREATE TABLE docs(id INTEGER PRIMARY KEY, notes BLOB)");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 7);
  db.Prepare("INSERT INTO docs(notes) VALUES(?)");
  for (std::int32_t i = 1; i <= kReadRecords; ++i) {
    sqlite3_bind_blob(db.Statement, 1, bytes.data(), size, SQLITE_STATIC);
    sqlite3_step(db.Statement);
    sqlite3_reset(db.Statement);
  }
  // The INSERT is finalized before Prepare overwrites the pointer; otherwise it would leak and
  // keep the connection from closing.
  sqlite3_finalize(db.Statement);
  db.Statement = nullptr;
  // The table was empty and its key is the row ID, so the inserts above received the ids 1 to 200
  // and each position finds a row.
  db.Prepare("SELECT notes FROM docs WHERE id = ?");
  std::int32_t position = 0;
  for (auto _ : State) {
    position = position % kReadRecords + 1;
    sqlite3_bind_int(db.Statement, 1, position);
    sqlite3_step(db.Statement);
    const int length = sqlite3_column_bytes(db.Statement, 0);
    // SQLite's pointer is valid only until the statement is stepped or reset. Copying the bytes
    // out also matches the cursor's read, which fills the caller's buffer.
    std::memcpy(bytes.data(), sqlite3_column_blob(db.Statement, 0), static_cast<std::size_t>(length));
    benchmark::DoNotOptimize(bytes.data());
    sqlite3_reset(db.Statement);
  }
  State.SetBytesProcessed(State.iterations() * size);
}
BENCHMARK(BM_SQLiteBlobRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

void BM_CursorTextIndexedAppend(benchmark::State& State) {
  TBlobTableUser user("text", true);
  std::mt19937 random(5);
  std::int32_t id = 0;
  for (auto _ : State) {
    // Making the text is kept out of the measured time. Seed 5 gives both sides the same sequence
    // of memos.
    State.PauseTiming();
    const std::string memo = RandomMemo(random, 100);
    State.ResumeTiming();
    user.Append(++id, memo.data(), static_cast<std::int32_t>(memo.size()));
  }
}
BENCHMARK(BM_CursorTextIndexedAppend)->Unit(benchmark::kMicrosecond);

void BM_SQLiteFts5Insert(benchmark::State& State) {
  TSQLiteDb db("fts");
  if (!db.Exec("CREATE VIRTUAL TABLE docs USING fts5(notes)")) {
    // The reporter keeps no time for a run with an error, so main then leaves out the line for
    // this pair.
    State.SkipWithError("SQLite without FTS5");
    return;
  }
  db.Prepare("INSERT INTO docs(notes) VALUES(?)");
  std::mt19937 random(5);
  for (auto _ : State) {
    State.PauseTiming();
    const std::string memo = RandomMemo(random, 100);
    State.ResumeTiming();
    // Not copied by SQLite: memo lives to the end of the iteration, and the next one binds its own
    // text before stepping.
    sqlite3_bind_text(db.Statement, 1, memo.c_str(), static_cast<int>(memo.size()), SQLITE_STATIC);
    sqlite3_step(db.Statement);
    sqlite3_reset(db.Statement);
  }
}
BENCHMARK(BM_SQLiteFts5Insert)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Comes before any benchmark opens a session on the engine.
  GetDataEngine().Initialize("tarvel.lck");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The names must equal the registered ones, with the argument after a slash, such as "/4096". A
  // pair with a name that did not run, for instance because of a filter, prints nothing.
  const struct {
    const char* Label;
    const char* Ours;
    const char* Peer;
  } pairs[] = {
      {"append 4 KB BLOB", "BM_CursorBlobAppend/4096", "BM_SQLiteBlobInsert/4096"},
      {"append 64 KB BLOB", "BM_CursorBlobAppend/65536", "BM_SQLiteBlobInsert/65536"},
      {"read 4 KB BLOB", "BM_CursorBlobRead/4096", "BM_SQLiteBlobRead/4096"},
      {"read 64 KB BLOB", "BM_CursorBlobRead/65536", "BM_SQLiteBlobRead/65536"},
      {"append 100-word indexed memo", "BM_CursorTextIndexedAppend", "BM_SQLiteFts5Insert"},
  };
  for (const auto& pair : pairs) {
    double ours = 0, peer = 0;
    // Each benchmark reports in microseconds, so the time prints as it is. With 30 us for the
    // table and 20 us for SQLite the ratio is 1.50; above 1 the table is the slower side.
    if (reporter.Pair(pair.Ours, pair.Peer, ours, peer))
      std::printf("%s: %.1f us; table / SQLite = %.2f\n", pair.Label, ours, ours / peer);
  }
  return 0;
}
