// TDataCursor: the table maintenance operations the SQL statements call and
// that the maintenance work provides (optimize, verify and repair, upgrade,
// alter, import and export). Until then each raises 9482 with a message
// naming the operation, so that no caller goes on with a wrong answer.
// Whoever implements one of these in its own file deletes it here.

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"

namespace tarvel {

namespace {

[[noreturn]] void NotYet(const TDataCursor& Cursor, const char* Operation) {
  Cursor.RaiseCursorError(TARVEL_INTERNALLIMIT, {}, {},
                          std::string(Operation) + " is not available in this build");
}

}  // namespace

std::int32_t TDataCursor::OptimizeTable(const std::string&, bool, bool) {
  NotYet(*this, "OptimizeTable");
}
bool TDataCursor::RepairTable(bool, bool, bool, bool, bool, bool) { NotYet(*this, "RepairTable"); }
void TDataCursor::UpgradeTable(bool, bool) { NotYet(*this, "UpgradeTable"); }
void TDataCursor::AlterTable(std::int32_t, std::uint16_t, std::uint16_t, bool, const std::string&,
                             const std::string&, std::int32_t, std::int32_t, std::int32_t,
                             const TTextIndexParams&, bool, bool, bool, std::uint16_t,
                             TFieldDefinition*, std::uint8_t, TIndexDefinition*) {
  NotYet(*this, "AlterTable");
}
std::int32_t TDataCursor::ImportTable(const std::string&, char, std::uint16_t, TFieldDefinition**,
                                      const std::string&, const std::string&, char, bool, bool) {
  NotYet(*this, "ImportTable");
}
std::int32_t TDataCursor::ExportTable(const std::string&, char, std::uint16_t, TFieldDefinition**,
                                      const std::string&, const std::string&, char, bool, bool) {
  NotYet(*this, "ExportTable");
}

}  // namespace tarvel
