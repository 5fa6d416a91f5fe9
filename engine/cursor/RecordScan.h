#pragma once
// One pass over the records a local cursor shows, in physical order, for a
// reader to whom the order of the records does not matter (an aggregate
// over a table or over the records its filters let through).
//
// Reading is that of a filter's record scan (TDataCursor::ScanRecords),
// through a TRecordRunReader: records that are not cached are read in runs
// of consecutive records, one read per run, without passing through the
// cache; a cached record is taken from the cache, its copy being the
// newer. A run reaches no further than the last record the pass visits
// before it next gives up the lock. Each run is read under the table read
// lock, taken as a cache miss takes it (change detection included); the
// lock is given up after every max(1, N div MaxReadLockCount) records of
// the pass and on every way out, never held from one pass to the next. In
// the table's transaction or under its table lock no read lock is taken,
// and the runs are not cut at those points.
//
// When a run's read finds that another user changed the table, the
// cursor's filters are brought up to date (CheckForChanges) and the pass
// goes on with the records they show after the last record visited.
//
// Threads: the cursor's thread only.

#include <cstdint>
#include <functional>

namespace tarvel {

class TDataCursor;

// Visit receives a record in use (its bytes, computed fields calculated,
// at least RecordSize long) and its physical record number; it answers
// false to end the pass. The bytes may be a cached record's own: they are
// valid until Visit reads or changes a record through the cursor or the
// cache, so Visit copies what it needs of them first. Visit may change
// the table's records (a record it changed is cached, and the pass takes
// it from the cache). Visited are the records set in the cursor's filter
// bitmap when filters are in effect, else every record of the table.
// REQUIRES: a local cursor without a range in effect.
using TShownRecordVisit = std::function<bool(std::uint8_t* Record, std::int32_t Number)>;
void ScanShownRecords(TDataCursor& Cursor, const TShownRecordVisit& Visit);

}  // namespace tarvel
