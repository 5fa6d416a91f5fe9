/*
 * Runs the engine's compressed file copies against in-memory and disk files and checks the bytes,
 * the error codes, the progress reports and the file positions. Sources come from a seeded
 * generator, go through the copy calls of the one engine the fixture owns, and are read back whole
 * for comparison. To avoid trusting a reader with its own writer, some tests parse a copy by hand
 * with zlib, and others build damaged or oversized copies from raw header and chunk bytes.
 * Refusals because of a file's name or state come back as return codes, while damaged data raises
 * an engine error, so the tests check the two in different ways.
 */
#include "engine/files/CompressedCopy.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/BaseFile.h"
#include "engine/base/DataEngine.h"
#include "engine/base/EngineError.h"
#include "engine/base/MD5.h"

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The same size and seed give the same bytes again, so a test can call this twice instead of
// keeping the source. Bytes 0 to 999 are the repeated text, 1000 to 1999 noise, and so on; a
// sample of 1000 bytes or fewer is therefore pure text and compresses well.
Bytes Sample(std::size_t n, unsigned seed) {
  // Half text-like (compressible), half noise, in runs, so chunks differ.
  std::mt19937 rng(seed);
  Bytes v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = (i / 1000) % 2 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>("table "[i % 6]);
  }
  return v;
}

void PutLE32(Bytes& out, std::int32_t v) {
  // The shift is done on the unsigned value, lowest byte first, so negative counts are written as
  // their two's complement: -5 becomes FB FF FF FF.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}

// Reads four bytes without a bounds check, so the caller must first make sure that at + 4 does not
// pass the end.
std::int32_t GetLE32(const Bytes& in, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{in[at + i]} << (8 * i);
  return static_cast<std::int32_t>(v);
}

struct Report {
  std::string Name;
  std::uint16_t Percent;
  bool operator==(const Report&) const = default;
};

// The client data must point to a std::vector<Report>, because the cast is unchecked. Tests that
// pass no callback pass a null pointer here too.
bool RecordProgress(TClientData data, const std::string& name, std::uint16_t percent) {
  static_cast<std::vector<Report>*>(data)->push_back({name, percent});
  return true;
}

// Gives the code of a raised engine error, or 0 when the call returns normally. A nonzero code
// that the call merely returns is not seen here, and exceptions of other types pass through to the
// test framework.
TEngineErrorCode CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ETarvelEngineError& e) {
    return e.ErrorCode;
  }
  return 0;
}

// Owns the engine and each file a test leaves open. Files are created under names built from
// Counter or from fixed texts, and their handles are collected in Open so that tests need no
// cleanup of their own, even when an assertion ends them early.
class CompressedCopyTest : public testing::Test {
 protected:
  void TearDown() override {
    // The handles are closed while the engine still knows their files, so this has to come before
    // Reset. The folder goes last, when no disk copy can still be in use.
    for (auto& [file, handle] : Open) Engine.CloseFile(file, true, handle);
    Engine.Reset();
    if (!Folder.empty()) std::filesystem::remove_all(Folder);
  }

  // A new in-memory file holding Content; stays open until the test ends.
  TBaseFile* Make(const std::string& name, const Bytes& content, std::int32_t& handle) {
    TBaseFile* file = nullptr;
    handle = Engine.CreateFile(name, true, file, false, false);
    EXPECT_GT(handle, 0);
    if (!content.empty()) {
      EXPECT_EQ(file->Write(handle, content.data(), static_cast<std::int32_t>(content.size())),
                static_cast<std::int32_t>(content.size()));
    }
    // From here on TearDown closes the handle; a test that closes it earlier must also take the
    // entry out of Open.
    Open.push_back({file, handle});
    return file;
  }

  // The whole content of a closed in-memory file.
  Bytes Contents(const std::string& name) {
    TBaseFile* file = nullptr;
    bool marked = false, readOnly = false;
    const std::int32_t handle = Engine.OpenFile(name, true, file, marked, readOnly, false, false, false);
    EXPECT_GT(handle, 0);
    if (handle <= 0) return {};
    Bytes out = ReadAll(file, handle);
    Engine.CloseFile(file, true, handle);
    return out;
  }

  // Seeking to the end (origin 2) yields the size, then origin 0 goes back to the start for the
  // read. The handle is left after the last byte, so a caller that goes on using it has to seek
  // first.
  static Bytes ReadAll(TBaseFile* file, std::int32_t handle) {
    const std::int64_t size = file->Seek(handle, 0, 2);
    file->Seek(handle, 0, 0);
    Bytes out(static_cast<std::size_t>(size));
    if (size > 0) {
      EXPECT_EQ(file->Read(handle, out.data(), static_cast<std::int32_t>(size)), size);
    }
    return out;
  }

  // Copies Source into a new in-memory file compressed (or plain) and back.
  Bytes RoundTrip(const Bytes& source, std::uint8_t level, Bytes* copy = nullptr) {
    std::int32_t from = 0, to = 0;
    // The counter is raised once and then shared, so the source, the copy and the target of one
    // round trip carry the same number and never meet those of an earlier one.
    TBaseFile* src = Make("src" + std::to_string(++Counter), source, from);
    const std::string copyName = "copy" + std::to_string(Counter);
    EXPECT_EQ(Engine.CopyToFile(src, from, true, copyName, level, nullptr, nullptr, 10), 0);
    // CopyToFile has closed the copy by now, which lets Contents open it by name. The copy is
    // captured before it is read back, so a test can inspect it even when the reader fails.
    if (copy != nullptr) *copy = Contents(copyName);
    TBaseFile* dst = Make("dst" + std::to_string(Counter), {}, to);
    EXPECT_EQ(Engine.CopyFromFile(dst, to, true, copyName, nullptr, nullptr, 10), 0);
    return ReadAll(dst, to);
  }

  // Writes Raw as an in-memory file and copies it back into a new file.
  std::int32_t CopyBackRaw(const Bytes& raw, Bytes* result = nullptr) {
    const std::string name = "raw" + std::to_string(++Counter);
    std::int32_t h = 0;
    TBaseFile* f = Make(name, raw, h);
    // The copy call opens the file by its name, so the handle that created it must be closed
    // first. Make had put it in Open; taking it out again keeps TearDown from closing it a second
    // time.
    Engine.CloseFile(f, true, h);
    Open.pop_back();
    std::int32_t to = 0;
    TBaseFile* dst = Make("out" + std::to_string(Counter), {}, to);
    // Damaged data raises out of this call and leaves Result untouched. The target stays in Open
    // and is still closed by TearDown.
    const std::int32_t rc = Engine.CopyFromFile(dst, to, true, name, nullptr, nullptr, 10);
    if (result != nullptr) *result = ReadAll(dst, to);
    return rc;
  }

  // Builds the 17 bytes that start a compressed copy: the 16-byte digest of the marker text,
  // computed here rather than taken from CompressedCopyMarker, and a level byte of 6.
  static Bytes Header() {
    TMD5Digest d;
    MD5String(kCompressedCopyMarkerText, d);
    Bytes out(16);
    std::memcpy(out.data(), &d, 16);  // A, B, C, D little-endian
    out.push_back(6);
    return out;
  }

  // Makes one well-formed chunk from any number of source bytes, including more than a writer
  // would put in one. compressBound gives the worst-case size, and compress2 lowers n to the real
  // one, which becomes the count.
  static Bytes Chunk(const Bytes& plain) {
    uLongf n = compressBound(plain.size());
    Bytes z(n);
    EXPECT_EQ(compress2(z.data(), &n, plain.data(), plain.size(), 6), Z_OK);
    z.resize(n);
    Bytes out;
    PutLE32(out, static_cast<std::int32_t>(n));
    out.insert(out.end(), z.begin(), z.end());
    return out;
  }

  // Each test gets a new engine, so files and names do not carry over from one test to the next.
  TDataEngine Engine;
  std::vector<std::pair<TBaseFile*, std::int32_t>> Open;
  std::string Folder;
  int Counter = 0;
};

TEST_F(CompressedCopyTest, OneMegabyteRoundTripsAndEveryChunkIsAStockZlibStream) {
  const Bytes source = Sample(1 << 20, 1);
  Bytes copy;
  EXPECT_EQ(RoundTrip(source, 6, &copy), source);

  // Parse the copy independently of the readers under test.
  ASSERT_GE(copy.size(), 17u);
  const Bytes header = Header();
  EXPECT_TRUE(std::equal(header.begin(), header.begin() + 16, copy.begin()));
  EXPECT_EQ(copy[16], 6);
  Bytes rebuilt;
  std::size_t at = 17, chunks = 0;
  while (at < copy.size()) {
    ASSERT_LE(at + 4, copy.size());
    // The count must be positive and its bytes must lie inside the copy before they are handed to
    // zlib; otherwise a bad copy would make the test itself read past the vector.
    const std::int32_t n = GetLE32(copy, at);
    ASSERT_GT(n, 0);
    ASSERT_LE(at + 4 + static_cast<std::size_t>(n), copy.size());
    // The buffer holds exactly one chunk's source bytes, so a stream that inflates to more makes
    // uncompress fail instead of passing unnoticed.
    Bytes plain(65536);
    uLongf plainLen = plain.size();
    ASSERT_EQ(uncompress(plain.data(), &plainLen, &copy[at + 4], static_cast<uLong>(n)), Z_OK);
    EXPECT_EQ(plainLen, 65536u);  // 1 MB is 16 full chunks
    rebuilt.insert(rebuilt.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plainLen));
    at += 4 + static_cast<std::size_t>(n);
    ++chunks;
  }
  EXPECT_EQ(chunks, 16u);
  EXPECT_EQ(rebuilt, source);
}

TEST_F(CompressedCopyTest, SizesAtChunkBoundaries) {
  // The sizes sit on both sides of the 65536-byte chunk limit: 65536 still fits one chunk and
  // 65537 needs a second one for its last byte. 200000 bytes make three full chunks and one of
  // 3392.
  struct Case {
    std::size_t Size;
    std::size_t Chunks;
  } cases[] = {{0, 0}, {1, 1}, {65535, 1}, {65536, 1}, {65537, 2}, {131072, 2}, {200000, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    const Bytes source = Sample(c.Size, static_cast<unsigned>(c.Size));
    Bytes copy;
    EXPECT_EQ(RoundTrip(source, 1, &copy), source);
    std::size_t at = 17, chunks = 0;
    // Only the counts are followed here. Leftover bytes after the last chunk end the loop early or
    // push the position too far, and the comparison with the copy's size then fails. An empty
    // source leaves the position at 17, right after the header.
    while (at + 4 <= copy.size()) {
      at += 4 + static_cast<std::size_t>(GetLE32(copy, at));
      ++chunks;
    }
    EXPECT_EQ(at, copy.size());
    EXPECT_EQ(chunks, c.Chunks);
    // Level 0: the bytes unchanged, no marker.
    Bytes plainCopy;
    EXPECT_EQ(RoundTrip(source, 0, &plainCopy), source);
    EXPECT_EQ(plainCopy, source);
  }
}

TEST_F(CompressedCopyTest, PlainFileIsCopiedBackUnchanged) {
  Bytes result;
  const Bytes raw = Sample(70000, 4);
  EXPECT_EQ(CopyBackRaw(raw, &result), 0);
  EXPECT_EQ(result, raw);
  // Three bytes are fewer than the marker's 16, so the reader has to treat a short first read as
  // plain data and not as a damaged header.
  EXPECT_EQ(CopyBackRaw(Bytes{1, 2, 3}, &result), 0);
  EXPECT_EQ(result, (Bytes{1, 2, 3}));
}

TEST_F(CompressedCopyTest, ProgressReports) {
  std::vector<Report> reports;
  std::int32_t from = 0;
  TBaseFile* src = Make("Progress.dat", Sample(1 << 20, 2), from);
  EXPECT_EQ(Engine.CopyToFile(src, from, true, "progress.cpy", 6, &reports, RecordProgress, 25), 0);
  std::vector<std::uint16_t> percents;
  for (const auto& r : reports) {
    EXPECT_EQ(r.Name, "Progress.dat");
    percents.push_back(r.Percent);
  }
  // 16 chunks of 6.25%: 0, then at 25, 50, 75, 100, then the final 100.
  EXPECT_EQ(percents, (std::vector<std::uint16_t>{0, 25, 50, 75, 100, 100}));

  reports.clear();
  std::int32_t to = 0;
  TBaseFile* dst = Make("Target.dat", {}, to);
  EXPECT_EQ(Engine.CopyFromFile(dst, to, true, "progress.cpy", &reports, RecordProgress, 25), 0);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), (Report{"Target.dat", 0}));
  EXPECT_EQ(reports.back(), (Report{"Target.dat", 100}));
  // The loop leaves out the last report, because the closing 100 may follow another 100 directly,
  // as it does in the writer's list above. The reports between must each be at least the requested
  // 25 points apart.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_GE(reports[i].Percent, reports[i - 1].Percent + 25);
  }

  // An empty file: 17 bytes, reports 0 and 100 only.
  reports.clear();
  std::int32_t e = 0;
  TBaseFile* empty = Make("Empty.dat", {}, e);
  EXPECT_EQ(Engine.CopyToFile(empty, e, true, "empty.cpy", 6, &reports, RecordProgress, 25), 0);
  EXPECT_EQ(reports, (std::vector<Report>{{"Empty.dat", 0}, {"Empty.dat", 100}}));
  EXPECT_EQ(Contents("empty.cpy").size(), 17u);
  reports.clear();
  std::int32_t b = 0;
  TBaseFile* back = Make("Back.dat", Bytes{9, 9, 9}, b);
  EXPECT_EQ(Engine.CopyFromFile(back, b, true, "empty.cpy", &reports, RecordProgress, 25), 0);
  EXPECT_EQ(reports, (std::vector<Report>{{"Back.dat", 0}, {"Back.dat", 100}}));
}

TEST_F(CompressedCopyTest, RegistryRefusalsAreReturnedAndLeaveNothingOpen) {
  std::int32_t from = 0, to = 0;
  TBaseFile* src = Make("s.dat", Sample(10, 1), from);
  TBaseFile* busy = Make("busy.cpy", {}, to);
  // The target is still open under this name, so the copy is refused with a return value and
  // nothing is raised; the next line does the same with a source that does not exist.
  EXPECT_EQ(Engine.CopyToFile(src, from, true, "busy.cpy", 6, nullptr, nullptr, 10), -11013);
  EXPECT_EQ(Engine.CopyFromFile(busy, to, true, "missing.cpy", nullptr, nullptr, 10), -11010);
  // The refused copies left the sections free: another thread can take them.
  std::thread([&] {
    src->LockFileSection();
    src->UnlockFileSection();
    busy->LockFileSection();
    busy->UnlockFileSection();
  }).join();
}

// Damaged chunk counts and chunks are refused with the decompression error,
// never read past a buffer, and the source is closed again.
TEST_F(CompressedCopyTest, DamagedChunksAreRefused) {
  // A chunk of 1000 source bytes that serves as the intact part: cut short for one case, followed
  // by a bad count for another, and read back whole at the end. The oversized count in the table,
  // 131073, is one above the readers' limit and has 140000 bytes behind it, so that only the limit
  // can refuse it and not a lack of data.
  const Bytes good = Chunk(Sample(1000, 3));
  struct Case {
    const char* Name;
    Bytes Tail;
  } cases[] = {
      {"negative count", [] { Bytes b; PutLE32(b, -5); b.resize(64); return b; }()},
      {"count of INT32_MIN", [] { Bytes b; PutLE32(b, INT32_MIN); return b; }()},
      {"count above the read buffer", [] { Bytes b; PutLE32(b, 131073); b.resize(140000); return b; }()},
      {"count cut short", Bytes{0x10, 0x00}},
      {"chunk shorter than its count", [&] { Bytes b = good; b.resize(b.size() - 3); return b; }()},
      {"chunk that is not zlib", [] { Bytes b; PutLE32(b, 8); for (int i = 0; i < 8; ++i) b.push_back(0xAB); return b; }()},
      {"second chunk damaged", [&] { Bytes b = good; PutLE32(b, -1); return b; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes raw = Header();
    raw.insert(raw.end(), c.Tail.begin(), c.Tail.end());
    EXPECT_EQ(CodeOf([&] { CopyBackRaw(raw); }), TARVEL_UNCOMPRESS);
    // The source handle was closed: an exclusive open succeeds.
    TBaseFile* f = nullptr;
    bool marked = false, ro = false;
    // CopyBackRaw raised the counter once, so this rebuilds the name it gave the damaged file. No
    // other call that raises the counter may come between.
    const std::string name = "raw" + std::to_string(Counter);
    const std::int32_t h = Engine.OpenFile(name, true, f, marked, ro, true, false, false);
    EXPECT_GT(h, 0);
    if (h > 0) Engine.CloseFile(f, true, h);

    // The same damage inside a container.
    std::int32_t ch = 0, th = 0;
    TBaseFile* container = Make("container" + std::to_string(Counter), raw, ch);
    TBaseFile* target = Make("target" + std::to_string(Counter), {}, th);
    container->Seek(ch, 0, 0);
    // The recorded size of 1000000 is far more than the intact chunk's 1000 bytes, so the reader
    // cannot stop before it meets the damage.
    EXPECT_EQ(CodeOf([&] { Engine.CopyFromHandle(target, th, container, ch, 1000000, nullptr, nullptr, 10); }),
              TARVEL_UNCOMPRESS);
    // The failed copy left the container's position somewhere inside the data; without the rewind
    // the skip would start there and not at the header.
    container->Seek(ch, 0, 0);
    EXPECT_EQ(CodeOf([&] { Engine.SkipFromHandle(container, ch, 1000000); }), TARVEL_UNCOMPRESS);
  }

  // A good copy is still read: a zero count ends a copy in a file.
  Bytes raw = Header();
  raw.insert(raw.end(), good.begin(), good.end());
  PutLE32(raw, 0);
  Bytes result;
  EXPECT_EQ(CopyBackRaw(raw, &result), 0);
  EXPECT_EQ(result, Sample(1000, 3));
}

// Copies inside a container: each ends exactly where the next begins.
TEST_F(CompressedCopyTest, ContainerCopiesSkipAndCopyBack) {
  // The entries mix plain, compressed and empty copies. Those with an even index are skipped and
  // those with an odd index copied back, so both calls have to find the exact start of a neighbour
  // of another kind.
  struct Entry {
    Bytes Content;
    std::uint8_t Level;
  };
  // (An empty plain copy holds no bytes at all, so it cannot be told from
  // what follows it when that is a compressed copy; a backup uses one level
  // for all its copies, so the two never meet.)
  const std::vector<Entry> entries = {
      {Sample(70000, 5), 0},  {Sample(70000, 6), 6}, {{}, 6},  {Sample(131072, 7), 9},
      {Sample(5, 8), 0},      {Sample(300, 9), 1},   {{}, 0}};
  std::int32_t ch = 0;
  TBaseFile* container = Make("backup", {}, ch);
  std::vector<std::int64_t> starts;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::int32_t h = 0;
    TBaseFile* f = Make("entry" + std::to_string(i), entries[i].Content, h);
    // Origin 1 with distance 0 asks for the current position without moving it.
    starts.push_back(container->Seek(ch, 0, 1));
    EXPECT_EQ(Engine.CopyToHandle(f, h, container, ch, entries[i].Level, nullptr, nullptr, 10), 0);
  }
  const std::int64_t end = container->Seek(ch, 0, 1);
  starts.push_back(end);
  // Seven bytes behind the last entry show whether a reader goes past the end. They are too few to
  // hold a marker, so the empty plain entry before them cannot be mistaken for a compressed copy.
  container->Write(ch, "TRAILER", 7);

  container->Seek(ch, 0, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const auto total = static_cast<std::int64_t>(entries[i].Content.size());
    if (i % 2 == 0) {
      // An empty compressed entry has a recorded size of 0 but still takes up 17 bytes, which the
      // skip must pass.
      EXPECT_EQ(Engine.SkipFromHandle(container, ch, total), 0);
    } else {
      std::int32_t th = 0;
      TBaseFile* target = Make("restored" + std::to_string(i), Bytes{1}, th);
      std::vector<Report> reports;
      EXPECT_EQ(Engine.CopyFromHandle(target, th, container, ch, total, &reports, RecordProgress, 50), 0);
      Bytes restored = ReadAll(target, th);
      restored.resize(entries[i].Content.size());
      EXPECT_EQ(restored, entries[i].Content);
      ASSERT_FALSE(reports.empty());
      EXPECT_EQ(reports.front().Percent, 0);
      EXPECT_EQ(reports.back().Percent, 100);
    }
    // Checked after skips and copies alike: the position has to be the one where the writer began
    // the next entry, or the trailer after the last.
    EXPECT_EQ(container->Seek(ch, 0, 1), starts[i + 1]);
  }
}

// A compressed copy in a container that ends before its recorded size is
// damaged, not silently short.
TEST_F(CompressedCopyTest, ContainedCopyShorterThanItsRecordedSizeIsRefused) {
  std::int32_t ch = 0, h = 0, th = 0;
  TBaseFile* container = Make("box", {}, ch);
  TBaseFile* f = Make("part", Sample(1000, 11), h);
  EXPECT_EQ(Engine.CopyToHandle(f, h, container, ch, 6, nullptr, nullptr, 10), 0);
  TBaseFile* target = Make("out", {}, th);
  container->Seek(ch, 0, 0);
  // The chunk inflates to 1000 bytes. A recorded 5000 makes the reader want more chunks where the
  // data ends, and the 999 used for the skip below is one byte less than the chunk delivers.
  EXPECT_EQ(CodeOf([&] { Engine.CopyFromHandle(target, th, container, ch, 5000, nullptr, nullptr, 10); }),
            TARVEL_UNCOMPRESS);
  container->Seek(ch, 0, 0);
  EXPECT_EQ(CodeOf([&] { Engine.SkipFromHandle(container, ch, 999); }), TARVEL_UNCOMPRESS);
}

// A chunk holds at most kCopyChunkSize source bytes: in a container one that
// inflates to more is refused even when the recorded size would take it.
TEST_F(CompressedCopyTest, ContainedChunkInflatingPastAChunkIsRefused) {
  // The recorded size equals what the chunk really holds in each case, so only the limit per chunk
  // can cause the refusal. The 64 MB of zeros shrink to roughly 65 KB, which keeps the chunk count
  // itself below the readers' limit of 131072.
  struct Case {
    const char* Name;
    std::size_t Plain;
    TEngineErrorCode Code;
  } cases[] = {
      {"a chunk's source bytes", 65536, 0},
      {"one byte more", 65537, TARVEL_UNCOMPRESS},
      {"64 MB of zeros in one chunk", std::size_t{64} << 20, TARVEL_UNCOMPRESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes raw = Header();
    const Bytes chunk = Chunk(Bytes(c.Plain, 0));
    raw.insert(raw.end(), chunk.begin(), chunk.end());
    std::int32_t ch = 0, th = 0;
    TBaseFile* container = Make("big" + std::to_string(c.Plain), raw, ch);
    TBaseFile* target = Make("bigout" + std::to_string(c.Plain), {}, th);
    const auto total = static_cast<std::int64_t>(c.Plain);
    container->Seek(ch, 0, 0);
    EXPECT_EQ(CodeOf([&] { Engine.CopyFromHandle(target, th, container, ch, total, nullptr, nullptr, 10); }),
              c.Code);
    container->Seek(ch, 0, 0);
    EXPECT_EQ(CodeOf([&] { Engine.SkipFromHandle(container, ch, total); }), c.Code);
    if (c.Code == 0) {
      EXPECT_EQ(ReadAll(target, th), Bytes(c.Plain, 0));
    }
  }
}

// A plain (level 0) copy of a source that begins with the marker digest must
// not be taken for a compressed copy when read back, in a file or inside a
// container.
TEST_F(CompressedCopyTest, PlainCopyOfSourceStartingWithMarkerReadsBack) {
  const Bytes header = Header();
  const Bytes marker(header.begin(), header.begin() + 16);
  // The three sources are the bare 16-byte marker, the marker with a byte that looks like a level,
  // and the marker followed by 140000 bytes, which makes 140016 and so needs three chunks.
  std::vector<Bytes> sources = {marker, marker, marker};
  sources[1].push_back(6);  // a level byte and no chunk
  const Bytes tail = Sample(140000, 12);
  sources[2].insert(sources[2].end(), tail.begin(), tail.end());
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(RoundTrip(sources[i], 0), sources[i]);

    std::int32_t ch = 0, h = 0, th = 0;
    TBaseFile* container = Make("marked" + std::to_string(i), {}, ch);
    TBaseFile* f = Make("markedsrc" + std::to_string(i), sources[i], h);
    EXPECT_EQ(Engine.CopyToHandle(f, h, container, ch, 0, nullptr, nullptr, 10), 0);
    const std::int64_t end = container->Seek(ch, 0, 1);
    // The bytes after the copy must not be read as a chunk count; both readers have to stop at the
    // position noted before they were written.
    container->Write(ch, "NEXT", 4);
    const auto total = static_cast<std::int64_t>(sources[i].size());
    TBaseFile* target = Make("markedout" + std::to_string(i), {}, th);
    container->Seek(ch, 0, 0);
    EXPECT_EQ(Engine.CopyFromHandle(target, th, container, ch, total, nullptr, nullptr, 10), 0);
    EXPECT_EQ(ReadAll(target, th), sources[i]);
    EXPECT_EQ(container->Seek(ch, 0, 1), end);
    container->Seek(ch, 0, 0);
    EXPECT_EQ(Engine.SkipFromHandle(container, ch, total), 0);
    EXPECT_EQ(container->Seek(ch, 0, 1), end);
  }
}

TEST_F(CompressedCopyTest, DiskFilesRoundTrip) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string pattern = (base / "copy-XXXXXX").string();
  // mkdtemp replaces the six X characters in the string itself, so pattern holds the real folder
  // name afterwards. Folder is set only after success, and TearDown therefore never removes a
  // folder that was not created here.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  Folder = pattern;

  const Bytes source = Sample(150000, 12);
  std::int32_t from = 0;
  TBaseFile* src = Make("mem.dat", source, from);
  const std::string disk = Folder + "/table.cpy";
  // The false argument selects a disk file instead of an in-memory one. Half of the source is
  // repeated text, so the compressed copy must come out smaller even though the noise does not
  // shrink.
  EXPECT_EQ(Engine.CopyToFile(src, from, false, disk, 6, nullptr, nullptr, 10), 0);
  EXPECT_LT(std::filesystem::file_size(disk), source.size());

  std::int32_t to = 0;
  TBaseFile* dst = Make("back.dat", {}, to);
  EXPECT_EQ(Engine.CopyFromFile(dst, to, false, disk, nullptr, nullptr, 10), 0);
  EXPECT_EQ(ReadAll(dst, to), source);
}

}  // namespace
}  // namespace tarvel
