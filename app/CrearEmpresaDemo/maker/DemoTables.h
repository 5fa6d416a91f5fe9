#pragma once
// The tables of a demo company folder, opened by base name in the folder
// their layout names (TableLayouts.h), as the demo maker lays them out:
// data and history tables in "Empre001\Data\", configuration tables in
// "Empre001\FileConfig\", the rest in the installation folder.
//
// Uses a session of its own (SessionName); the engine is activated when it
// is not. Tables opened through it must be freed before it.

#include <memory>
#include <string>
#include <vector>

namespace tarvel {
class TTarvelTable;
class TTarvelSession;
class TTarvelDatabase;
}  // namespace tarvel

namespace tarvel::demo {

class TDemoTables {
 public:
  TDemoTables(const std::string& Folder, const std::string& SessionName);
  ~TDemoTables();
  TDemoTables(const TDemoTables&) = delete;
  TDemoTables& operator=(const TDemoTables&) = delete;

  // The table of BaseName opened, on its primary index; nullptr when the
  // registry knows no such table or its file is missing.
  std::unique_ptr<TTarvelTable> Open(const std::string& BaseName);

 private:
  std::string FFolder, FSessionName;
  std::unique_ptr<TTarvelSession> FSession;
  std::vector<std::unique_ptr<TTarvelDatabase>> FDatabases;  // data, config, installation
};

}  // namespace tarvel::demo
