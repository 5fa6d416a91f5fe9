// Aging bounds files ("SVenceC.k7", "SVenceP.k7") of any content: the
// reader never touches the first box, takes lines in order only while each
// is a day count a box holds, leaves every box after the first line it
// refuses as it was, and the bounds it took are written back to lines it
// reads to the same bounds. Leaving an upper-bound box afterwards keeps the
// boxes from it on in order.
//
// Input: the file's bytes.
#include <string>

#include "app/reports/core/ClientReportBlock.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::reports;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Bytes), Size);
  // Boxes that no file can hold mark what was not read.
  constexpr TAgingBoxes kUnread{-1, -2, -3, -4, -5, -6, -7};
  TAgingBoxes boxes = kUnread;
  ReadAgingFile(text, boxes);
  if (boxes[0] != kUnread[0]) fuzz::Finding("the first box was read");
  bool refused = false;
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    if (boxes[i] == kUnread[i]) {
      refused = true;
      continue;
    }
    if (refused) fuzz::Finding("a box read after a line was refused");
    if (boxes[i] < 0 || boxes[i] > kAgingBoxLimit) fuzz::Finding("a bound no box holds");
  }
  // What was read, written and read again, is the same.
  TAgingBoxes again = kUnread;
  ReadAgingFile(AgingFileText(boxes), again);
  for (std::size_t i = 1; i < boxes.size(); ++i)
    if (boxes[i] != kUnread[i] && again[i] != boxes[i]) fuzz::Finding("a bound written back reads otherwise");
  if (!refused) {
    for (int tag : {2, 4, 6}) {
      TAgingBoxes left = boxes;
      AgingBoxExit(left, tag);
      for (int n = tag; n < 7; ++n)
        if (left[static_cast<std::size_t>(n)] < left[static_cast<std::size_t>(n - 1)])
          fuzz::Finding("leaving an upper bound left a box below its neighbour");
    }
  }
  return 0;
}
