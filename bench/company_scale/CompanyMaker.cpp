/*
 * Grows the demo company into a benchmark company by appending altered copies of its own rows, and
 * keeps the result on disk for later runs. ScaleCompany returns a finished folder if its marker
 * file exists; otherwise it clears the folders of that size and has MakeCompany build a new one.
 * Items go first because the document lines need their descriptions, which pass on in memory.
 * Documents refer to items, clients and suppliers by rebuilding their codes from the copy number,
 * so both sides must use the same formats.
 */
#include "bench/company_scale/CompanyMaker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/data/DemoCompany.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/PathText.h"

#ifndef TARVEL_COMPANY_MAKER_STAMP
// Without a stamp from the build, the folder name ends in "-0" whatever this source says, so a
// company kept there is reused after the maker changes.
#define TARVEL_COMPANY_MAKER_STAMP "0"
#endif

namespace tarvel::bench {

namespace {

using data::TField;
using data::TVariant;

// A small fixed generator: the same company on every machine.
class TSequence {
 public:
  explicit TSequence(std::uint64_t Seed) : FState(Seed) {}
  // Returns 0 to N - 1; N must be positive. The state wraps modulo 2^64, and the shift keeps its
  // upper 31 bits because the low bits of such a generator repeat in short cycles.
  int Below(int N) {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((FState >> 33) % static_cast<std::uint64_t>(N));
  }

 private:
  std::uint64_t FState;
};

// The rows of a table as copies: every field's value but the automatic
// numbers, by field position.
using TRow = std::vector<TVariant>;

// Loads the rows into memory before the caller appends anything, so the copies never become models
// within the same pass. Without Wanted, each row is kept.
std::vector<TRow> ReadRows(TTarvelTable& T, const std::function<bool(TTarvelTable&)>& Wanted = nullptr) {
  std::vector<TRow> rows;
  for (T.First(); !T.Eof(); T.Next()) {
    if (Wanted && !Wanted(T)) continue;
    TRow row;
    // Automatic numbers are stored here too, which keeps index and field position equal; WriteRow
    // is what leaves them out.
    for (int f = 0; f < T.FieldCount(); ++f) row.push_back(T.Fields()[f]->Value());
    rows.push_back(std::move(row));
  }
  return rows;
}

// Fills the record just appended. Null values are skipped, so those fields stay as Append left
// them. Callers set the new keys afterwards, since this writes the model's own.
void WriteRow(TTarvelTable& T, const TRow& Row) {
  for (int f = 0; f < T.FieldCount() && f < static_cast<int>(Row.size()); ++f) {
    TField* field = T.Fields()[f];
    if (field->DataType() == data::ftAutoInc || Row[static_cast<std::size_t>(f)].IsNull()) continue;
    field->SetValue(Row[static_cast<std::size_t>(f)]);
  }
}

// An exclusive open of a table of the data folder, flushed every so many
// rows so that the changes kept in memory stay small.
class TWriter {
 public:
  TWriter(const std::string& Folder, const std::string& Table) : FTable(nullptr) {
    FTable.SetDatabaseName(Folder);
    FTable.SetTableName(Table);
    FTable.SetExclusive(true);
    FTable.Open();
  }
  // Closing at the end of scope matters between the two CopyDocuments calls: both open
  // SOperacionInv.DAT exclusively.
  ~TWriter() {
    if (FTable.Active()) FTable.Close();
  }
  TTarvelTable& operator*() { return FTable; }
  TTarvelTable* operator->() { return &FTable; }
  // To be called once after each Post; the 20,000th, 40,000th and so on flush the table.
  void Posted() {
    if (++FPosted % 20000 == 0) FTable.FlushBuffers();
  }

 private:
  TTarvelTable FTable;
  long FPosted = 0;
};

TField* F(TTarvelTable& T, const char* Name) { return T.FieldByName(Name); }

// Format must take exactly one int. The text is cut at 31 characters.
std::string Numbered(const char* Format, int N) {
  char text[32];
  std::snprintf(text, sizeof text, Format, N);
  return text;
}

// Stops an empty model list before the callers take a remainder by its size, which would divide by
// zero.
std::vector<TRow> Required(std::vector<TRow> Rows, const char* What) {
  if (Rows.empty()) throw std::runtime_error(std::string("the demo company has no ") + What);
  return Rows;
}

void CopyItems(const std::string& Data, const TCompanySize& Size, std::vector<std::string>& Descriptions) {
  TWriter t(Data, "Sinventario.DAT");
  const std::vector<TRow> rows = Required(ReadRows(*t), "items");
  // Slot 0 stays empty so that the 1-based item number is the index.
  Descriptions.assign(static_cast<std::size_t>(Size.Items) + 1, std::string());
  for (int n = 1; n <= Size.Items; ++n) {
    // Models are used in turn: with 3 rows, copies 1, 2, 3, 4 take rows 1, 2, 0, 1.
    const TRow& row = rows[static_cast<std::size_t>(n) % rows.size()];
    t->Append();
    WriteRow(*t, row);
    // Reads the model's description back from the new record, so it must follow WriteRow. The cut
    // at 80 plus a space and six digits gives at most 87 bytes.
    const std::string description =
        F(*t, "FI_DESCRIPCION")->AsString().substr(0, 80) + " " + Numbered("%06d", n);
    F(*t, "FI_CODIGO")->SetAsString(CopiedItemCode(n));
    F(*t, "FI_DESCRIPCION")->SetAsString(description);
    if (TField* reference = t->FindField("FI_REFERENCIA")) reference->SetAsString(Numbered("REF%06d", n));
    Descriptions[static_cast<std::size_t>(n)] = description;
    t->Post();
    t.Posted();
  }
}

void CopyClients(const std::string& Data, const TCompanySize& Size) {
  TWriter t(Data, "Sclientes.DAT");
  const std::vector<TRow> rows = Required(ReadRows(*t), "clients");
  for (int n = 1; n <= Size.Clients; ++n) {
    t->Append();
    WriteRow(*t, rows[static_cast<std::size_t>(n) % rows.size()]);
    F(*t, "FC_CODIGO")->SetAsString(CopiedClientCode(n));
    F(*t, "FC_DESCRIPCION")->SetAsString(F(*t, "FC_DESCRIPCION")->AsString().substr(0, 80) + Numbered(" %06d", n));
    // Copy 7 gets J-40000007-0, so the numbers differ between copies.
    if (TField* rif = t->FindField("FC_RIF")) rif->SetAsString(Numbered("J-%08d-0", 40000000 + n));
    t->Post();
    t.Posted();
  }
}

void CopySuppliers(const std::string& Data, const TCompanySize& Size) {
  TWriter t(Data, "Sproveedor.DAT");
  // The demo company may hold no supplier: then the copies carry their
  // code and name only.
  const std::vector<TRow> rows = ReadRows(*t);
  for (int n = 1; n <= Size.Suppliers; ++n) {
    t->Append();
    if (!rows.empty()) WriteRow(*t, rows[static_cast<std::size_t>(n) % rows.size()]);
    // The purchases in MakeCompany build the same "BP%05d" code for their party; change both
    // together.
    F(*t, "FP_CODIGO")->SetAsString(Numbered("BP%05d", n));
    F(*t, "FP_DESCRIPCION")->SetAsString((rows.empty() ? std::string("Proveedor") : F(*t, "FP_DESCRIPCION")->AsString().substr(0, 80)) + Numbered(" %05d", n));
    t->Post();
    t.Posted();
  }
}

// Count documents of Kind with LinesEach lines, one after another over the
// two years; Party names the client or supplier of document N.
void CopyDocuments(const std::string& Data, const TCompanySize& Size, int Kind, const char* LinesTable, int Count,
                   int LinesEach, const char* DocumentFormat, const std::function<std::string(int)>& Party,
                   const std::vector<std::string>& Descriptions, std::uint64_t Seed) {
  TWriter headers(Data, "SOperacionInv.DAT");
  TWriter lines(Data, std::string(LinesTable) + ".DAT");
  // The demo company's documents of the kind and its lines are the
  // models; where it holds none, the copies carry only the fields below.
  std::vector<TRow> headerRows = ReadRows(*headers, [&](TTarvelTable& t) { return F(t, "FTI_TIPO")->AsInteger() == Kind; });
  // Models of another kind will do, as the kind is overwritten below. Purchases are made after the
  // sales, so this fallback would then read the copied sales as well.
  if (headerRows.empty()) headerRows = ReadRows(*headers);
  const std::vector<TRow> lineRows = ReadRows(*lines);
  TDateTime start = 0;
  TryEncodeDate(FirstYear(), 1, 1, start);
  TDateTime end = 0;
  // The end is exclusive: from 1 January 2025 to 1 January 2027 makes 730 days.
  TryEncodeDate(FirstYear() + Years(), 1, 1, end);
  const double days = end - start;
  TSequence random(Seed);
  // Fields are looked up once by name, not for each row; the pointers serve whichever record is
  // current while the tables stay open.
  TField *hKind = F(*headers, "FTI_TIPO"), *hStatus = F(*headers, "FTI_STATUS"),
         *hDocument = F(*headers, "FTI_DOCUMENTO"), *hDate = F(*headers, "FTI_FECHAEMISION"),
         *hDue = F(*headers, "FTI_FECHAVENCIDO"), *hParty = F(*headers, "FTI_RESPONSABLE"),
         *hVisible = F(*headers, "FTI_VISIBLE"), *hItems = F(*headers, "FTI_TOTALITEMS"),
         *hBalance = F(*headers, "FTI_SALDOOPERACION"), *hNumber = F(*headers, "FTI_AUTOINCREMENT");
  TField *lOperation = F(*lines, "FDI_OPERACION_AUTOINCREMENT"), *lKind = F(*lines, "FDI_TIPOOPERACION"),
         *lStatus = F(*lines, "FDI_STATUS"), *lDocument = F(*lines, "FDI_DOCUMENTO"),
         *lItem = F(*lines, "FDI_CODIGO"), *lDescription = F(*lines, "FDI_DESCRIPCION"),
         *lDate = F(*lines, "FDI_FECHAOPERACION"), *lParty = F(*lines, "FDI_CLIENTEPROVEEDOR"),
         *lQuantity = F(*lines, "FDI_CANTIDAD"), *lCost = F(*lines, "FDI_COSTOOPERACION"),
         *lVisible = F(*lines, "FDI_VISIBLE"), *lLine = F(*lines, "FDI_LINEA");
  // A month's lines fall on a window of as many items as the tenth's
  // company holds, moved on each month, so that one month of the large
  // company and ten months of the tenth name as many items: their
  // reports hold the same data. Over the two years every item is sold.
  const int window = std::min(Size.Items, TenthCompany().Items);
  for (int n = 0; n < Count; ++n) {
    // Cut to whole days, so dates never go back as n grows. With 100,000 sales, n = 50,000 gives
    // day 365, 1 January 2026, and the last one gives day 729, 31 December 2026.
    const TDateTime date = start + static_cast<double>(static_cast<long long>(days * n / Count));
    // An equal share of the documents, 0 to 23 over two years, not the calendar month of the date.
    const int month = static_cast<int>(static_cast<long long>(n) * 12 * Years() / Count);
    // In the large company month 12 starts at 12 * 2000 % 20000 = 4000; at the tenth the window is
    // the whole list and the start is always 0.
    const int firstItem = static_cast<int>(static_cast<long long>(month) * window % Size.Items);
    const std::string document = Numbered(DocumentFormat, n + 1);
    const std::string party = Party(n);
    headers->Append();
    if (!headerRows.empty()) WriteRow(*headers, headerRows[static_cast<std::size_t>(n) % headerRows.size()]);
    hKind->SetAsInteger(Kind);
    hStatus->SetAsInteger(1);
    hDocument->SetAsString(document);
    hDate->SetAsDateTime(date);
    hDue->SetAsDateTime(date);
    hParty->SetAsString(party);
    hVisible->SetAsBoolean(true);
    hItems->SetAsInteger(LinesEach);
    hBalance->SetAsCurrency(0);
    headers->Post();
    headers.Posted();
    // Read only after Post, because the copy never sets this field; the number ties the lines
    // below to their header.
    const int number = hNumber->AsInteger();
    for (int k = 0; k < LinesEach; ++k) {
      // The remainder wraps a window that runs past the last item, and adding 1 gives 1 to
      // Size.Items, matching CopyItems.
      const int item = 1 + (firstItem + random.Below(window)) % Size.Items;
      lines->Append();
      // Counts lines across all documents, so the models rotate: document n = 2, k = 1 with 4
      // lines each takes model 9 modulo their number.
      if (!lineRows.empty()) WriteRow(*lines, lineRows[static_cast<std::size_t>(n * LinesEach + k) % lineRows.size()]);
      lOperation->SetAsInteger(number);
      lKind->SetAsInteger(Kind);
      lStatus->SetAsInteger(1);
      lDocument->SetAsString(document);
      lItem->SetAsString(CopiedItemCode(item));
      lDescription->SetAsString(Descriptions[static_cast<std::size_t>(item)]);
      lDate->SetAsDateTime(date);
      lParty->SetAsString(party);
      // Item, quantity and cost draw from one sequence in this order; another draw, or another
      // order, changes every later line.
      lQuantity->SetAsFloat(1 + random.Below(5));
      lCost->SetAsCurrency(10000LL * (1 + random.Below(100)));
      lVisible->SetAsBoolean(true);
      lLine->SetAsInteger(k);
      lines->Post();
      lines.Posted();
    }
  }
}

void MakeCompany(const std::filesystem::path& Folder, const TCompanySize& Size) {
  shell::MakeDemoCompany(Folder.string());
  std::string data;
  os::PathTextFromNative((Folder / "Empre001" / "Data").string() + "/", data);
  std::vector<std::string> descriptions;
  CopyItems(data, Size, descriptions);
  CopyClients(data, Size);
  CopySuppliers(data, Size);
  // The kind also serves as the seed, so sales and purchases draw different sequences. Parties
  // rotate: with 10,000 clients, n = 10,000 is back at client 1.
  CopyDocuments(data, Size, 11, "SDetalleVenta", Size.Sales, Size.LinesPerSale, "BV%07d",
                [&](int n) { return CopiedClientCode(1 + n % Size.Clients); }, descriptions, 11);
  CopyDocuments(data, Size, 6, "SDetalleCompra", Size.Purchases, Size.LinesPerPurchase, "BC%07d",
                [&](int n) { return Numbered("BP%05d", 1 + n % Size.Suppliers); }, descriptions, 6);
  // By now the writers have closed their tables; the engine is shut down before ScaleCompany
  // writes its marker.
  GetEngineInstance()->SetActive(false);
}

// An empty variable counts as unset.
std::filesystem::path Root() {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  return root != nullptr && *root ? root : "/tmp";
}

}  // namespace

// Returns the same object on each call; the benchmark tells sizes apart by comparing addresses, so
// a copy would not be recognised.
const TCompanySize& BigCompany() {
  static const TCompanySize size{"grande", 20000, 10000, 1000, 100000, 4, 10000, 4};
  return size;
}

// Its item count also sets the monthly window in CopyDocuments, so changing it alters the large
// company's lines too. Lines per document stay at 4, and only the other counts are divided by ten.
const TCompanySize& TenthCompany() {
  static const TCompanySize size{"decimo", 2000, 1000, 100, 10000, 4, 1000, 4};
  return size;
}

int FirstYear() { return 2025; }
int Years() { return 2; }

std::string CopiedItemCode(int N) { return Numbered("BI%06d", N); }
std::string CopiedClientCode(int N) { return Numbered("BC%06d", N); }

std::string ScaleCompany(const TCompanySize& Size, bool* Made) {
  namespace fs = std::filesystem;
  const std::string prefix = std::string("tarvel-bench-company-") + Size.Name + "-";
  const fs::path folder = Root() / (prefix + TARVEL_COMPANY_MAKER_STAMP);
  // Set before the early return, so a kept company reports false.
  if (Made) *Made = false;
  if (fs::exists(folder / "company.done")) return folder.string();
  // Companies of an older maker go.
  std::error_code error;
  // The prefix also matches a folder with the current stamp, which at this point has no marker: an
  // interrupted making is cleared and started afresh.
  for (const auto& entry : fs::directory_iterator(Root(), error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) fs::remove_all(entry.path(), error);
  MakeCompany(folder, Size);
  // Written last, so the marker exists only if MakeCompany returned without throwing.
  std::ofstream(folder / "company.done") << Size.Name << "\n";
  if (Made) *Made = true;
  return folder.string();
}

}  // namespace tarvel::bench
