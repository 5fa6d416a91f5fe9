#pragma once
// TCursorProgress: the progress of a cursor's long operations (streams,
// import, export) as a truncated percent. A value is sent through the
// cursor's progress callback whenever it reaches the last value sent plus
// the directory's progress step; Finish sends 100 unless it was sent.

#include <algorithm>
#include <cstdint>

#include "engine/cursor/DataCursor.h"

namespace tarvel {

class TCursorProgress {
 public:
  explicit TCursorProgress(TDataCursor& Cursor)
      : FCursor(Cursor), FStep(Cursor.ProgressPercent()) {}
  // Done of Total (nothing when Total is not positive).
  void Report(std::int64_t Done, std::int64_t Total) {
    if (Total <= 0) return;
    const std::int64_t percent = std::clamp<std::int64_t>(Done * 100 / Total, 0, 100);
    if (percent < FLastSent + FStep) return;
    FLastSent = percent;
    FSent100 = percent == 100;
    FCursor.DoProgress(static_cast<std::uint16_t>(percent));
  }
  void Finish() {
    if (!FSent100) FCursor.DoProgress(100);
    FSent100 = true;
  }

 private:
  TDataCursor& FCursor;
  std::int64_t FStep;
  std::int64_t FLastSent = 0;
  bool FSent100 = false;
};

}  // namespace tarvel
