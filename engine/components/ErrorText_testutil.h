#pragma once
// What a component call raises, for tests: the message of the exception
// it throws, or the engine's error code.

#include <exception>
#include <functional>
#include <string>

#include "engine/base/EngineError.h"

namespace tarvel::testutil {

// The message of the exception Action throws ("(no error)": none).
inline std::string MessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The engine's code of the error Action raises (0: none, -1: not an
// engine error).
inline int EngineCodeOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const ETarvelEngineError& e) {
    return e.ErrorCode;
  } catch (...) {
    return -1;
  }
  return 0;
}

}  // namespace tarvel::testutil
