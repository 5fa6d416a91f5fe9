/*
 * A listing runs from a library's entry point through RunLibraryReport, which hands the block's
 * common part to the library's maker and shows the listing it returns. The other functions are the
 * maker's tools: finding the data module, limiting a table to a key range, collecting document
 * numbers by item, and reading the block's texts and dates. Exceptions thrown while a maker works
 * end in RunLibraryReport, so the tools may throw freely. TReadHold stands apart and borrows the
 * cursors of tables that the caller opened.
 */
#include "app/reports/libraries/LibrarySupport.h"

#include <cstdio>
#include <stdexcept>

#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "platform/data/Variant.h"
#include "platform/os/DateTimeCore.h"
#include "platform/suite/LibraryCalls.h"

namespace tarvel::reports::libraries {

// A throwing constructor gets no destructor call, so the locks already taken are given back here
// before the exception goes on. Tables without a cursor are skipped.
TReadHold::TReadHold(std::initializer_list<TTarvelTable*> tables) {
  try {
    for (TTarvelTable* t : tables) {
      TDataCursor* cursor = t->Handle();
      if (!cursor) continue;
      cursor->HoldReadLock();
      FCursors.push_back(cursor);
    }
  } catch (...) {
    Release();
    throw;
  }
}

TReadHold::~TReadHold() { Release(); }

void TReadHold::LetWritersThrough() {
  for (TDataCursor* cursor : FCursors) cursor->LetWritersThrough();
}

// Locks go in the reverse order of taking. Clearing the list makes a second call do nothing.
void TReadHold::Release() noexcept {
  for (auto it = FCursors.rbegin(); it != FCursors.rend(); ++it) {
    try {
      (*it)->ReleaseReadLock();
    } catch (...) {
      // The report's own outcome stands; a lock left behind goes with its
      // table's handle.
    }
  }
  FCursors.clear();
}

std::set<int> DocumentsWithItem(shell::TSistemaFiles& files, const suite::TReportBlock& b, const char* Lines,
                                const std::string& Item, const std::string& Category) {
  std::set<int> docs;
  // With nothing to look for, no table is opened. The same empty set also means that no line
  // matched, so the caller has to look at Item and Category to tell the two apart.
  if (Item.empty() && Category.empty()) return docs;
  std::set<std::string> items;
  if (!Category.empty()) {
    TTarvelTable inv(nullptr);
    files.OpenTable(&inv, "Sinventario" + b.SufijoTabla + ".DAT", b.DirectorioBase + b.DirectorioDatos, nullptr, true);
    for (inv.First(); !inv.Eof(); inv.Next())
      if (FieldText(inv, "FI_CATEGORIA") == Category) items.insert(FieldText(inv, "FI_CODIGO"));
    inv.Close();
  }
  TTarvelTable lines(nullptr);
  files.OpenTable(&lines, b.PrefijoHistoria + Lines + ".DAT", b.DirectorioBase + b.DirectorioTablasHistoria, nullptr,
                  true);
  for (lines.First(); !lines.Eof(); lines.Next()) {
    const std::string code = FieldText(lines, "FDI_CODIGO");
    // Item and Category widen each other: a line counts if it meets either one. A document with
    // three matching lines still enters the set once.
    if ((!Item.empty() && code == Item) || (!Category.empty() && items.count(code)))
      docs.insert(lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger());
  }
  lines.Close();
  return docs;
}

QImage CompanyLogo() {
  // The company table is the program folder's (where the data module opens
  // it, whatever the data folders are); a report without it has no logo,
  // and the run goes on.
  QImage logo;
  try {
    TTarvelTable company(nullptr);
    company.SetDatabaseName(shell::FolderSettings().DirectorioPrograma);
    company.SetTableName("Sempresas" + shell::FolderSettings().ExtensionTabla);
    company.SetReadOnly(true);
    company.Open();
    company.First();
    if (!company.Eof()) {
      // The text carries the picture's raw bytes. Its size is passed along because a zero byte
      // inside the picture would end a C string early.
      const std::string bytes = company.FieldByName("FE_LOGO")->AsString();
      if (!bytes.empty())
        logo = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    company.Close();
  } catch (const std::exception&) {
    return QImage();
  }
  return logo;
}

void RangeOnIndex(TTarvelTable& Table, const std::string& Field, const std::string& Desde, const std::string& Hasta) {
  if (Desde.empty() && Hasta.empty()) return;
  Table.First();
  // The open side is filled with the table's own end key: with keys C0001 to C0300, an empty Desde
  // and Hasta C0200 give the range C0001 to C0200. An empty table has no record to read, so its
  // ends stay empty texts. The probing moves the table, so callers start their walk with First.
  const std::string first = Table.Eof() ? "" : Table.FieldByName(Field)->AsString();
  Table.Last();
  const std::string last = Table.Eof() && Table.Bof() ? "" : Table.FieldByName(Field)->AsString();
  Table.SetRange({data::TVariant::FromString(Desde.empty() ? first : Desde)},
                 {data::TVariant::FromString(Hasta.empty() ? last : Hasta)});
}

void RunLibraryReport(const char* Library, std::uint8_t* Block, std::uintptr_t MainWindow, std::int32_t Report,
                      std::int32_t Mode, std::int32_t Flag, int Group, const TListingMaker& Make) noexcept {
  try {
    // The call is recorded before the block is read, so a run whose listing fails is still on
    // record.
    suite::RecordLibraryCall(Library, {MainWindow, static_cast<std::uintptr_t>(Report),
                                       static_cast<std::uintptr_t>(Mode), static_cast<std::uintptr_t>(Flag)},
                             Block);
    suite::TRegDllData block(Block);
    const suite::TReportBlock b = suite::ReadReportBlock(Block);
    suite::TListingRun run;
    run.Mode = Mode;
    run.Group = Group;
    run.Owner = reinterpret_cast<QWidget*>(MainWindow);
    // Make finishes before the listing run starts, so a failure while building shows no partial
    // listing.
    suite::RunListingReport(Make(b, block, Flag), b, run);
  } catch (const std::exception& e) {
    suite::ShowReportError(e.what());
  } catch (...) {
  }
}

// At counts from 0, and a position past the end reads as not set: in "101", digit 2 is true and
// digit 5 is false.
bool Digit(const std::string& Digits, std::size_t At) { return At < Digits.size() && Digits[At] == '1'; }

std::string Lower(std::string Text) {
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Text;
}

double DateOf(const std::string& Text, bool MonthFirst) {
  int a = 0, b = 0, y = 0;
  if (std::sscanf(Text.c_str(), "%d/%d/%d", &a, &b, &y) != 3) return 0;
  TDateTime date = 0;
  // "03/04/2024" gives 3 April, or 4 March with MonthFirst. Three numbers that make no real date,
  // such as 31/02/2024, end as 0 too.
  if (!TryEncodeDate(y, MonthFirst ? a : b, MonthFirst ? b : a, date)) return 0;
  return date;
}

std::string DateText(double Date) {
  if (Date <= 0) return "";
  int y = 0, m = 0, d = 0;
  DecodeDate(Date, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d, m, y);
  return text;
}

// A missing field reads like an empty one, so an inventory without FI_CATEGORIA matches no
// category in DocumentsWithItem.
std::string FieldText(TTarvelTable& Table, const char* Name) {
  data::TField* f = Table.FindField(Name);
  return f ? f->AsString() : std::string();
}

shell::TSistemaFiles& DataModule() {
  shell::TSistemaFiles* files = shell::SistemaFiles();
  if (!files) throw std::runtime_error("El módulo de datos no existe");
  return *files;
}

}  // namespace tarvel::reports::libraries
