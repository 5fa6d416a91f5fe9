#pragma once
// The marker of a void whose writes span two databases.
//
// When the history tables lie in a folder of their own, a void writes two
// databases (history: the document, its lines, stock rows, receivables and
// the compensating operations; data: item totals, serials and the SSistema
// counters) and ends with two commits: history first, then data. A process
// killed, or a commit failing, between the two would leave the document
// voided with its data-folder writes lost. So before the first commit the
// void writes a marker into the data folder holding its data-folder writes
// (each row and field with its value before and after), keeps the marker
// open exclusively while it runs, and removes it after the second commit.
//
// FinishLeftVoids (DocumentActions.h; run when the operations window opens) takes up every
// marker no living void holds:
// - the document is not voided: the history commit never happened, and
//   neither did the data commit that follows it; all is as before and the
//   marker goes;
// - the document is voided and the data-folder writes are not in place:
//   they are made again (each field moved by its change, so that what
//   other sessions changed meanwhile stays), in one transaction of the data
//   folder, and the marker goes;
// - the document is voided and the writes are in place (killed after the
//   second commit): the marker goes.
// Whether the writes are in place is read from the first recorded field
// whose value now equals either its value before or after (a data commit
// is all or nothing).
//
// Threads: main thread only. REQUIRES the central data module.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Variant.h"

namespace tarvel::records {

// One field of one data-folder row a void changed.
struct TVoidRedoEntry {
  std::string Table;   // base name
  bool Suffixed = false;
  std::string Index;   // the index Key is on ("" primary)
  std::vector<data::TVariant> Key;  // integers or texts; empty: the table's first row
  std::string RowField;             // with it, the row in Key's range whose RowField is RowValue
  std::int32_t RowValue = 0;
  std::string Field;
  double Before = 0, After = 0;
};

// The data-folder writes of one void: a field written twice keeps its first
// value before and its last after.
class TVoidRedo {
 public:
  void Record(const TVoidRedoEntry& Entry);
  const std::vector<TVoidRedoEntry>& Entries() const { return FEntries; }
  bool Empty() const { return FEntries.empty(); }

  // The marker's text, and back (false when the text is no marker).
  std::string Encode(std::int32_t OperationNumber) const;
  static bool Decode(const std::string& Text, std::int32_t& OperationNumber, TVoidRedo& Redo);

 private:
  std::vector<TVoidRedoEntry> FEntries;
};

// The marker file of one void, held open exclusively from Write to Remove
// (or to the end of the process).
class TVoidMarker {
 public:
  TVoidMarker();
  ~TVoidMarker();
  TVoidMarker(const TVoidMarker&) = delete;
  TVoidMarker& operator=(const TVoidMarker&) = delete;

  // Puts the marker of OperationNumber in place, whole and on disk (a stale
  // marker of the same document, which no living void holds, is replaced).
  // Throws when it cannot.
  void Write(std::int32_t OperationNumber, const TVoidRedo& Redo);
  // Deletes the marker.
  void Remove();

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// The native path of the marker of OperationNumber.
std::string VoidMarkerPath(std::int32_t OperationNumber);

// A marker found in the data folder that no living void holds, open
// exclusively (so that two sessions never take up the same marker).
class TLeftVoidMarker {
 public:
  TLeftVoidMarker();
  ~TLeftVoidMarker();
  TLeftVoidMarker(TLeftVoidMarker&&) noexcept;
  TLeftVoidMarker(const TLeftVoidMarker&) = delete;
  TLeftVoidMarker& operator=(const TLeftVoidMarker&) = delete;

  // False when its text is no marker (a file of another kind).
  bool Valid() const { return FValid; }
  std::int32_t OperationNumber() const { return FNumber; }
  const TVoidRedo& Redo() const { return FRedo; }
  // Deletes the marker.
  void Remove();

 private:
  friend std::vector<TLeftVoidMarker> LeftVoidMarkers();
  struct TState;
  std::unique_ptr<TState> FState;
  bool FValid = false;
  std::int32_t FNumber = 0;
  TVoidRedo FRedo;
};

// The markers of the data folder that no living void holds.
std::vector<TLeftVoidMarker> LeftVoidMarkers();

}  // namespace tarvel::records
