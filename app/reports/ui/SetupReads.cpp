/*
 * Keeps the first answers to a set-up's questions for as long as the outermost scope lives. The
 * constructor makes an object current only when none is, and the readers find it through Current,
 * ask for a kept answer and store one after reading. The destructor of that same object clears the
 * pointer and closes the parameters' table.
 */
#include "app/reports/ui/SetupReads.h"

#include "app/shell/data/DataModuleSupport.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::reports {

namespace {
TSetupReads* GCurrent = nullptr;
}

TSetupReads::TSetupReads() {
  FOuter = GCurrent == nullptr;
  if (FOuter) GCurrent = this;
}

TSetupReads::~TSetupReads() {
  if (!FOuter) return;
  GCurrent = nullptr;
  if (FSystem) {
    // A destructor must not let an exception out, so a failed close is swallowed.
    try {
      FSystem->Close();
    } catch (...) {
    }
  }
}

TSetupReads* TSetupReads::Current() { return GCurrent; }

const bool* TSetupReads::HasRecords(const std::string& Base, bool History) const {
  const auto it = FHasRecords.find({Base, History});
  return it == FHasRecords.end() ? nullptr : &it->second;
}

void TSetupReads::KeepHasRecords(const std::string& Base, bool History, bool Any) {
  FHasRecords[{Base, History}] = Any;
}

const records::TListLayout* TSetupReads::Layout(const std::string& ClassName) const {
  const auto it = FLayouts.find(ClassName);
  return it == FLayouts.end() ? nullptr : &it->second;
}

void TSetupReads::KeepLayout(const std::string& ClassName, const records::TListLayout& Layout) {
  FLayouts[ClassName] = Layout;
}

TTarvelTable* TSetupReads::SystemTable() {
  if (!FSystemTried) {
    // Set before the attempt, so a table that fails to open is tried once per scope and later
    // calls return null at once.
    FSystemTried = true;
    try {
      auto table = std::make_unique<TTarvelTable>(nullptr);
      shell::OpenDataTable(table.get(), "SSistema");
      if (table->Active()) FSystem = std::move(table);
    } catch (...) {
    }
  }
  return FSystem.get();
}

}  // namespace tarvel::reports
