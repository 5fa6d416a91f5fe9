#pragma once
// A fresh folder for one test under $TARVEL_TEST_TMP (or /tmp), removed with
// everything in it when the object goes.

#include <string>

namespace tarvel::os::testing {

class TTestFolder {
 public:
  TTestFolder();
  ~TTestFolder();
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  // Native path of the folder, without a trailing '/'.
  const std::string& Path() const { return FPath; }
  // Path() + "/" + name.
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }
  // Creates (or replaces) a file with the given bytes.
  void WriteFile(const std::string& name, const std::string& bytes) const;
  // The file's bytes as the disk holds them, past any faults a test injects
  // through the file-system seam; empty when the file does not open.
  std::string ReadFile(const std::string& name) const;

 private:
  std::string FPath;
};

}  // namespace tarvel::os::testing
