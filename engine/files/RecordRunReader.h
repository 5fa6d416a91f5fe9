#pragma once
// TRecordRunReader: the records of a data file for a pass that visits them
// in ascending record order (a filter's record scan, an index build, an
// aggregate's pass), read in runs of consecutive records, one read of up to
// kRunBytes a run, without passing through the cache (whose few data
// buffers would otherwise take one read per record).
//
// Each run is read as a cache miss reads (TBufferedFile::
// ReadUncachedBlocks): under the table read lock, taken for the cursor as
// ReadLockForCacheMiss takes it, the data header checked for another
// user's change. A run lives only while that lock is held: the pass calls
// Forget whenever it gives the lock up.
//
// A record the cache holds is not taken from the run, its cached copy
// being the newer: Take answers null and the pass reads it through the
// cache, as it does a record the run's read did not reach.
//
// Threads: the pass's (the cursor's) thread only.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/files/DataFile.h"
#include "engine/files/Record.h"

namespace tarvel {

class TDataCursor;

class TRecordRunReader {
 public:
  // The most bytes of records one read takes.
  static constexpr std::int32_t kRunBytes = 64 * 1024;

  // DataCursor is the cursor the read lock is taken for (null: none).
  // REQUIRES: File outlives the reader.
  TRecordRunReader(TDataFile& File, TDataCursor* DataCursor);
  ~TRecordRunReader();
  TRecordRunReader(const TRecordRunReader&) = delete;
  TRecordRunReader& operator=(const TRecordRunReader&) = delete;

  // Record Number as the file holds it, or null when the pass must take it
  // through the cache (see above). When Number is not cached and lies
  // outside the run read last, first reads the run from Number to the last record within
  // kRunBytes of it that the pass will visit: Next(std::int32_t& N) moves N
  // to the record the pass visits after N and answers false when there is
  // none. A run takes at most MoreVisits records the pass visits after
  // Number: a pass that gives the lock up sooner would only read the rest
  // again. The record returned is a scratch record, never held, dirty or
  // queued, whose bytes stay valid until the next call.
  template <typename TNext>
  TRecord* Take(std::int32_t Number, TNext&& Next,
                std::int32_t MoreVisits = std::numeric_limits<std::int32_t>::max()) {
    const std::uint8_t* stored = Reach(Number, Next, MoreVisits);
    if (stored == nullptr) return nullptr;
    // Each Read replaces the scratch record's file bytes.
    FScratch->Read(stored);
    return FScratch.get();
  }

  // As Take, for a file that is not enciphered: the record's bytes in the
  // run itself (the file's IOBlockSize of them), without a copy; the
  // caller may change them. They stay valid until the next call.
  // REQUIRES: the file is not enciphered.
  template <typename TNext>
  std::uint8_t* TakeBytes(std::int32_t Number, TNext&& Next,
                          std::int32_t MoreVisits = std::numeric_limits<std::int32_t>::max()) {
    return Reach(Number, Next, MoreVisits);
  }

  // Take and TakeBytes for a cursor's pass: the record as the cursor's
  // GetRecord hands one over, its own number stamped in bytes 1-4 unless
  // StampNumber is false (the cursor caches its updates) or the record is
  // deleted. TakeForCursor also makes the record's Size at least
  // RecordSize (bytes past those read are zeros).
  template <typename TNext>
  TRecord* TakeForCursor(std::int32_t Number, TNext&& Next, std::int32_t MoreVisits,
                         bool StampNumber, std::int32_t RecordSize) {
    TRecord* record = Take(Number, Next, MoreVisits);
    if (record != nullptr) HandOver(*record, Number, StampNumber, RecordSize);
    return record;
  }
  // REQUIRES: the file is not enciphered.
  template <typename TNext>
  std::uint8_t* TakeBytesForCursor(std::int32_t Number, TNext&& Next, std::int32_t MoreVisits,
                                   bool StampNumber) {
    std::uint8_t* bytes = TakeBytes(Number, Next, MoreVisits);
    if (bytes != nullptr && StampNumber) StampOriginalNumber(bytes, Number);
    return bytes;
  }
  // For a record the cache holds (Take answered null for it): the cache's
  // own record, taken as TDataCursor::GetRecord takes it and given back at
  // once (TBufferedFile::TouchCachedBuffer: the same effect on the cache),
  // its number stamped and its size set as TakeForCursor does. Null when
  // the cache does not hold it or the pass must go through the cursor's
  // GetRecord (see TouchCachedBuffer). The record is held by no one: the
  // pass copies it before anything else uses the cache. The buffer a Take
  // that answered null for Number found serves without a second look-up.
  // REQUIRES: nothing took a buffer into the file's cache or out of it since
  // the last Take.
  TRecord* TakeCachedForCursor(std::int32_t Number, bool StampNumber, std::int32_t RecordSize);
  // Keeps record Number's file bytes, which the last Take answered from
  // the run, with the file (TBufferedFile::KeepBlock) for a later read of
  // it; nothing when the run did not give it.
  // REQUIRES: no TakeBytes changed its bytes in the run.
  void KeepTaken(std::int32_t Number);
  // Copies a record a pass took (from a run or from the cache) into
  // Target's Size bytes: as many as the record's memory holds, zeros past
  // them.
  static void CopyRecord(const TRecord& Record, std::uint8_t* Target, std::int32_t Size);

  // Whether the run read last holds record Number (a Take of it reads
  // no run).
  bool Holds(std::int32_t Number) const { return Number >= FFirst && Number < FFirst + FCount; }
  // True when the last Take read a run and found that another user
  // changed the table (the cache was then freed and nothing read).
  bool Changed() const { return FChanged; }
  // Forgets the run; the next Take reads anew.
  void Forget() {
    FCount = 0;
    FFound = nullptr;
    FWalkFrom = FWalkLast = 0;
  }

 private:
  void ReadRun(std::int32_t First, std::int32_t Count);
  // A record's bytes 1-4 receive Number unless it is deleted.
  static void StampOriginalNumber(std::uint8_t* Bytes, std::int32_t Number);
  // Record Number handed over to a cursor (TakeForCursor).
  static void HandOver(TRecord& Record, std::int32_t Number, bool StampNumber,
                       std::int32_t RecordSize);

  // Record Number's bytes in the run, read first when the run does not
  // hold it (as Take says), or null when the pass must take it through
  // the cache.
  template <typename TNext>
  std::uint8_t* Reach(std::int32_t Number, TNext&& Next, std::int32_t MoreVisits) {
    FFound = nullptr;
    if (Number < FFirst || Number >= FFirst + FCount) {
      // A cached record needs no run: none is read for it.
      if (TBuffer* buffer = FFile.FindBuffer(Number)) {
        FChanged = false;
        FFound = buffer;
        FFoundNumber = Number;
        return nullptr;
      }
      // The visits a walk found beyond what its run covered are not
      // walked again.
      std::int32_t last = Number;
      if (Number > FWalkFrom && Number <= FWalkLast) {
        last = FWalkLast;
      } else {
        std::int32_t probe = Number;
        for (std::int32_t more = MoreVisits;
             more > 0 && Next(probe) && probe - Number < FRunLimit; --more)
          last = probe;
        FWalkFrom = Number;
        FWalkLast = last;
      }
      ReadRun(Number, last - Number + 1);  // the run now starts at Number
      if (FCount == 0) return nullptr;
    }
    const std::int32_t at = Number - FFirst;
    // Which of the run's records the cache held was noted after the read;
    // once the cache has taken in any buffer since, it is asked again.
    const std::uint8_t noted = FCached[static_cast<std::size_t>(at)];
    if (FFile.BufferInsertions() == FInsertionsAtRead) {
      if (noted != kFromRun) return nullptr;
    } else if (TBuffer* buffer = FFile.FindBuffer(Number)) {
      FFound = buffer;
      FFoundNumber = Number;
      return nullptr;
    } else if (noted == kCacheOnly) {
      return nullptr;
    }
    return FRun.get() + static_cast<std::size_t>(at) * FBlockSize;
  }

  TDataFile& FFile;
  TDataCursor* FDataCursor;
  std::int32_t FBlockSize;
  std::int32_t FRunLimit;
  // Room for FRunLimit blocks, made at the first read and never zeroed: a
  // record is taken only from the blocks a read filled.
  std::unique_ptr<std::uint8_t[]> FRun;
  std::int32_t FFirst = 0;
  std::int32_t FCount = 0;
  // For each record of the run, whether the cache held it when the run was
  // read (FFile's BufferInsertions then in FInsertionsAtRead): kFromRun
  // not, kCached it did (the run holds the file's older bytes), kCacheOnly
  // it did and the run holds no bytes of it (an append past the file's
  // end), so that it is never taken from the run.
  static constexpr std::uint8_t kFromRun = 0, kCached = 1, kCacheOnly = 2;
  std::vector<std::uint8_t> FCached;
  // The records the last walk of the pass's visits went over: from
  // FWalkFrom to FWalkLast (0: none).
  std::int32_t FWalkFrom = 0;
  std::int32_t FWalkLast = 0;
  std::uint64_t FInsertionsAtRead = 0;
  bool FChanged = false;
  // The cached buffer of record FFoundNumber that the last Reach found (null:
  // it found none), for TakeCachedForCursor.
  TBuffer* FFound = nullptr;
  std::int32_t FFoundNumber = 0;
  std::unique_ptr<TRecord> FScratch;
};

}  // namespace tarvel
