#pragma once
// The window classes the client/server walk (ProgramWalkRemote_test.cpp)
// opens: every class the local walk reaches, each by the path that first
// reaches it there ("CLASS" lines of its journals). The local walk fails on
// a class it reaches that is not in this table (ProgramWalk_test.cpp).

#include <vector>

namespace tarvel::program::testing {

struct TWalkClass {
  const char* Class;
  const char* Path;
};
const std::vector<TWalkClass>& RemoteWalkClasses();

}  // namespace tarvel::program::testing
