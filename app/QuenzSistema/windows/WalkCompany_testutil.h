#pragma once
// The company the program walks start on: the demo company as `make run`
// makes it (the demo maker's whole company: every layer's rows, the voucher
// templates, the archived history, the rows joined up), made once per build
// of the test program and copied for each child run.

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"

namespace tarvel::program::testing {

// The whole program in the test process (ProgramSessionFixture) on a fresh
// copy of the whole demo company. With TARVEL_WALK_DEMO=1, on the shell's
// smaller demo company instead (the tests' template: no suppliers, no
// documents), for a quicker look at a window.
class ProgramWalkCompanyFixture : public ProgramSessionFixture {
 protected:
  void SetUp() override;
};

// Whether the walks start on the shell's smaller demo (TARVEL_WALK_DEMO=1).
bool WalkOnShellDemo();

}  // namespace tarvel::program::testing
