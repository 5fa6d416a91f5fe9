#pragma once
// The workloads: SQLite's classic speed tests run in one chain on one
// database (later workloads read the tables earlier ones filled). Every
// statement text is generated here, from a fixed seed, before anything is
// timed; each statement is described once and given in both dialects.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel::sqlbench {

struct TStatement {
  std::string Ours;    // this engine's dialect (TOP, START TRANSACTION)
  std::string Theirs;  // SQLite's (LIMIT, BEGIN)
  bool ChangesData = false;
};

struct TWorkload {
  std::string Title;
  std::int64_t Rows = 0;  // the size the title counts
  std::vector<TStatement> Setup;  // run before the timing, not compared
  std::vector<TStatement> Timed;
  // Tables whose whole contents are compared once the timed part ran.
  std::vector<std::string> TouchedTables;
};

// Scale multiplies every count (at least 1 of each is kept).
std::vector<TWorkload> BuildWorkloads(double Scale, std::uint64_t Seed);

// The number of tables the chain keeps at once (the peer's page cache is
// this many tables' worth of buffers).
constexpr int kTablesOpenAtOnce = 6;

// Spells a number below one million in English words (the texts of the
// tables: "one hundred twenty three").
std::string NumberWords(std::int64_t Value);

}  // namespace tarvel::sqlbench
