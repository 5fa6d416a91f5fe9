/*
 * Keeps one demo company for the whole test program: both accessors return references into the
 * same function-local static, built by whichever call comes first.
 */
#include "app/CrearEmpresaDemo/maker/WholeDemoFolder_testutil.h"

#include <memory>

#include "platform/os/TestFolder_testutil.h"

namespace tarvel::demo::testing {

namespace {

struct TSharedDemo {
  // Members initialise in declaration order: Path reads Folder, then Made uses Path.
  os::testing::TTestFolder Folder;
  std::string Path;
  TWholeDemoReport Made;
  TSharedDemo() : Path(Folder.Path()), Made(MakeWholeDemoCompany(Path, DemoTestDay())) {}
};

TSharedDemo& Shared() {
  static TSharedDemo demo;
  return demo;
}

}  // namespace

TDateTime DemoTestDay() {
  TDateTime d = 0;
  TryEncodeDate(2031, 2, 14, d);
  return d;
}

const std::string& WholeDemoFolder() { return Shared().Path; }

const TWholeDemoReport& WholeDemoMade() { return Shared().Made; }

}  // namespace tarvel::demo::testing
