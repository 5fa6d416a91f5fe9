#pragma once
// Placeholder until the base-file unit lands: the engine object only needs
// the class to be complete so that it can own base files.

namespace tarvel {

class TBaseFile {
 public:
  virtual ~TBaseFile() = default;
};

}  // namespace tarvel
