#pragma once
// A setting changed for one scope of a test and put back when it ends, so
// that a failing assertion leaves the next test the value it expects.

namespace tarvel::testutil {

template <typename T>
class TScopedSetting {
 public:
  TScopedSetting(T& Setting, T Value) : FSetting(Setting), FSaved(Setting) { Setting = Value; }
  ~TScopedSetting() { FSetting = FSaved; }
  TScopedSetting(const TScopedSetting&) = delete;
  TScopedSetting& operator=(const TScopedSetting&) = delete;

 private:
  T& FSetting;
  T FSaved;
};

}  // namespace tarvel::testutil
