#pragma once
// The rows a loader hands over, kept as a list window keeps them: in
// text order while the loader has sorting on, else appended.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/inventory/core/ItemLists.h"

namespace tarvel::inventory::testing {

struct TCollected {
  std::vector<std::string> Texts;  // in the order the list would hold them
  std::vector<std::unique_ptr<RegPartes>> Rows;
  bool Sorted = false;
  std::vector<bool> SortCalls;
  TRowSink Sink() {
    return [this](const std::string& t, std::unique_ptr<RegPartes> r) {
      std::size_t at = Texts.size();
      if (Sorted) {
        at = 0;
        while (at < Texts.size() && Texts[at] <= t) ++at;
      }
      Texts.insert(Texts.begin() + static_cast<long>(at), t);
      Rows.insert(Rows.begin() + static_cast<long>(at), std::move(r));
    };
  }
  std::function<void(bool)> Sorting() {
    return [this](bool on) {
      Sorted = on;
      SortCalls.push_back(on);
    };
  }
};

}  // namespace tarvel::inventory::testing
