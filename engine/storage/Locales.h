#pragma once
// Placeholder until the locale unit lands: the engine object only needs the
// class to be complete so that it can own its locale list.

namespace tarvel {

class TDataLocale {
 public:
  virtual ~TDataLocale() = default;
};

}  // namespace tarvel
