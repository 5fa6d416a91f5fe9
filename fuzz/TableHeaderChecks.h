#pragma once
// The steps the three header targets share: open a table file made of the
// fuzzer's bytes, check it, verify and repair its header, and hold the
// repair to its promise.

#include <string>

#include "engine/base/ErrorCodes.h"
#include "engine/files/BufferedFile.h"
#include "fuzz/FuzzSupport.h"

namespace tarvel::fuzz {

// For an open File of Owner's table: CheckHeader, RepairHeader verifying,
// RepairHeader repairing. Unless a logged line says an error "cannot be
// fixed", what the repair leaves must not be refused by CheckHeader as
// damaged (8961), before and after it is written and read back; a finding
// otherwise. True when the file ends up open with a header that passes the
// check.
inline bool CheckAndRepair(TBufferedFile& File, TFuzzTableOwner& Owner,
                           const std::function<void()>& WriteBack) {
  std::string& Log = Owner.Log;
  RaisesEngineError([&] { File.CheckHeader(); });
  // (The verifying pass's lines are not looked at.)
  Owner.KeepLog = false;
  RaisesEngineError([&] { File.RepairHeader(nullptr, true); });
  Owner.KeepLog = true;
  Log.clear();
  if (RaisesEngineError([&] { File.RepairHeader(nullptr, false); })) return false;
  // (The phrase holds no newline, so a match lies within one line.)
  if (Log.find("cannot be fixed") != std::string::npos) return false;
  // (Only damage counts: an unknown locale is refused by the check and
  // left alone by the repair.)
  auto damaged = [&] {
    const std::string refusal = EngineErrorOf([&] { File.CheckHeader(); });
    return refusal.rfind(std::to_string(TARVEL_HEADERCORRUPT) + " ", 0) == 0 ? refusal
                                                                             : std::string();
  };
  std::string refusal = damaged();
  if (!refusal.empty()) {
    std::string lines;
    for (std::size_t at = 0; at < Log.size();) {
      const std::size_t end = Log.find('\n', at);
      lines += "\n  " + Log.substr(at, end - at);
      at = end + 1;
    }
    Finding("the header a repair left (nothing logged as unfixable) fails the check: " +
            refusal + "\nrepair log:" + lines);
  }
  if (RaisesEngineError([&] {
        WriteBack();
        File.CloseFile();
        File.OpenFile();
      }))
    return false;
  refusal = damaged();
  if (!refusal.empty())
    Finding("the repaired header, written and read back, fails the check: " + refusal);
  return true;
}

}  // namespace tarvel::fuzz
