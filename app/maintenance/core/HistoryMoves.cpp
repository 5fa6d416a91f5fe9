/*
 * Moves closed rows out of the live tables into a new numbered period folder, using two
 * transactions tied together by a marker file. Both Historizar methods take the same path:
 * exclusive opening, marker at stage 1, folder and empty tables, marker at stage 2, copy into the
 * period tables, removal from the live ones, marker dropped. Between the two commits the moved
 * rows exist on both sides, and Recover reads the marker to decide whether to finish or undo.
 * Serials leave by matching content, while the bank tables are read into memory and written anew
 * with their account lines relinked.
 */
#include "app/maintenance/core/HistoryMoves.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "app/maintenance/core/HistoryRules.h"
#include "app/shell/core/FolderRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {

namespace {

std::string HistDataFolder() {
  return shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioDatos;
}
std::string HistFile(const std::string& Base, bool Suffixed) {
  return Base + (Suffixed ? shell::FolderSettings().SufijoTabla : std::string()) +
         shell::FolderSettings().ExtensionTabla;
}

// Deletes a folder (path text ending in "\") with everything in it.
void HistDeleteFolder(const std::string& Folder) {
  std::vector<os::TFoundFile> found;
  // A failed search ends the call without an error. Recover may ask for a folder that the marker
  // names but that the stopped move had not made yet.
  if (!os::FindFiles(Folder + "*.*", found)) return;
  for (const os::TFoundFile& f : found) {
    if (f.Attributes.IsFolder)
      HistDeleteFolder(Folder + f.Name + "\\");
    else
      os::DeleteFile(os::NativePath(Folder + f.Name));
  }
  os::RemoveFolder(os::NativePath(Folder));
}

// The marker: one value per line, written whole under another name and
// then put in place.
void HistWriteMarker(const std::string& Root, const std::vector<std::string>& Lines) {
  const std::string temp = os::NativePath(Root) + "/TRASPASO.TMP";
  std::string text;
  for (const std::string& l : Lines) text += l + "\n";
  {
    // A short write or a failed sync throws before the rename, so an earlier marker stays as it
    // was. The block also ends the life of out before the file gets its final name.
    os::TOSFile out;
    const auto size = static_cast<std::int64_t>(text.size());
    if (!out.Create(temp, false, false) || out.Write(text.data(), size, 0) != size || !out.Sync())
      throw std::runtime_error("No es posible escribir " + temp);
  }
  // Stage 2 takes the place of stage 1 in this one step, so a process stopped around it leaves one
  // whole marker or the other for Recover.
  if (!os::ReplaceFile(temp, os::NativePath(Root) + "/" + kMoveMarkerName))
    throw std::runtime_error("No es posible escribir la marca del traspaso");
}
bool HistReadMarker(const std::string& Root, std::vector<std::string>& Lines) {
  Lines.clear();
  const std::string path = os::NativePath(Root + kMoveMarkerName);
  if (!os::FileExists(path)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string l;
  while (std::getline(in, l)) Lines.push_back(l);
  return true;
}
void HistRemoveMarker(const std::string& Root) { os::DeleteFile(os::NativePath(Root + kMoveMarkerName)); }
// The marker of a pending move of Kind (at least Lines lines); a marker of
// another shape is dropped. False when there is none to settle.
bool HistPendingMove(const std::string& Root, const char* Kind, std::size_t Lines, std::vector<std::string>& Marker) {
  if (!HistReadMarker(Root, Marker)) return false;
  // The size check is what makes the later indexing valid: the serials read up to marker[2] and
  // ask for 3 lines, the banks read up to marker[4] and ask for 5.
  if (Marker.size() >= Lines && Marker[0] == Kind) return true;
  HistRemoveMarker(Root);
  return false;
}

// A row in memory: every field's value, BLOBs as their bytes.
struct THistRow {
  // Both vectors run by field position and have the table's field count. For position i one of the
  // two is filled: Blobs[i] for a BLOB field, Values[i] for the others.
  std::vector<data::TVariant> Values;
  std::vector<std::string> Blobs;
};
THistRow HistReadRow(TTarvelTable& Table) {
  THistRow row;
  const int n = Table.FieldCount();
  row.Values.resize(n);
  row.Blobs.resize(n);
  for (int i = 0; i < n; ++i) {
    data::TField* f = Table.Fields()[i];
    if (f->IsBlob())
      row.Blobs[i] = shell::ReadBlob(Table, f->FieldName());  // whole, whatever its length
    else
      row.Values[i] = f->Value();
  }
  return row;
}
// Writes Row field by field (by position) into Table's new record; the
// autoincrement field takes the table's own next number.
void HistWriteRow(TTarvelTable& Table, const THistRow& Row) {
  // Positions are matched, not names, so source and target must have the same field order;
  // HistMakeEmptyCopy gives the period tables that order. The smaller count keeps the index inside
  // both.
  const int n = std::min<int>(Table.FieldCount(), static_cast<int>(Row.Values.size()));
  for (int i = 0; i < n; ++i) {
    data::TField* f = Table.Fields()[i];
    if (f->DataType() == data::ftAutoInc) continue;
    if (f->IsBlob()) {
      if (!Row.Blobs[i].empty()) shell::WriteBlob(Table, f->FieldName(), Row.Blobs[i]);
    } else {
      f->SetValue(Row.Values[i]);
    }
  }
}
// The row's content without its autoincrement number.
std::string HistSignature(TTarvelTable& Table) {
  // The number is left out because the period table hands out its own, so the same serial would
  // differ on the two sides. The separator keeps neighbouring fields apart: "AB","C" and "A","BC"
  // give different text.
  std::string s;
  for (int i = 0; i < Table.FieldCount(); ++i) {
    data::TField* f = Table.Fields()[i];
    if (f->DataType() == data::ftAutoInc) continue;
    s += f->IsBlob() ? shell::ReadBlob(Table, f->FieldName()) : f->AsString();
    s += '\x1f';
  }
  return s;
}

// Opens Table on FileName in the data folder for exclusive use; false when
// another user holds it.
bool HistOpenExclusive(shell::TSistemaFiles& Files, TTarvelTable& Table, const std::string& FileName) {
  // AperturaExclusiva is a shared setting, so it is on just for this one call and cleared on both
  // ways out. Left on, it would reach later openings too.
  shell::DataSettings().AperturaExclusiva = true;
  try {
    Files.OpenTable(&Table, FileName, HistDataFolder(), Files.k7DataBaseI, true);
  } catch (...) {
    shell::DataSettings().AperturaExclusiva = false;
    Table.SetExclusive(false);
    return false;
  }
  shell::DataSettings().AperturaExclusiva = false;
  return Table.Active();
}

// Makes the period folder's empty copy of the open live table Live. A
// remote company's live table is on the server, the period folder the
// company's own: the table is made here with the live one's fields and
// indexes.
void HistMakeEmptyCopy(TTarvelTable& Live, const std::string& Folder, const std::string& FileName) {
  if (shell::DataSettings().ConexionRemota) {
    TTarvelTable copy(nullptr);
    copy.SetDatabaseName(Folder);
    copy.SetTableName(FileName);
    Live.TarvelFieldDefs().Update();
    Live.TarvelIndexDefs().Update();
    copy.TarvelFieldDefs().Assign(Live.TarvelFieldDefs());
    copy.TarvelIndexDefs().Assign(Live.TarvelIndexDefs());
    copy.CreateTable(0, 1, 0, false, "", "", 4096, 512, -1, "", nullptr, "", "");
    return;
  }
  // CopyTable brings the rows along, so the copy is emptied afterwards. The marker is still at
  // stage 1 here: at stage 2 a copy not emptied yet would look to HistPeriodHasRows like a
  // committed period.
  Live.CopyTable(Folder, FileName);
  TTarvelTable copy(nullptr);
  copy.SetDatabaseName(Folder);
  copy.SetTableName(FileName);
  copy.EmptyTable();
}

void HistOpenPeriod(shell::TSistemaFiles& Files, TTarvelTable& Table, const std::string& Folder,
                    const std::string& FileName) {
  Files.OpenTable(&Table, FileName, Folder, nullptr, true);
}

void HistRollback(TTarvelDatabase* Database) {
  if (Database == nullptr || !Database->InTransaction()) return;
  // An error from the rollback itself is swallowed, so the failure that led here is the one the
  // callers rethrow or turn into Failed.
  try {
    Database->Rollback();
  } catch (...) {
  }
}

void HistStep(const TMoveHooks& Hooks, const std::string& Step) {
  if (Hooks.OnStepTest) Hooks.OnStepTest(Step);
}

// The end of a move: the panel hidden, the live tables closed (Close);
// after a failure before the live side committed, the new period folder
// deleted; the marker removed.
TMoveResult HistFinish(const TMoveHooks& Hooks, const std::function<void()>& Close, bool Failed, bool LiveDone,
                       const std::string& Root, const std::string& Folder) {
  if (Hooks.MostrarProgreso) Hooks.MostrarProgreso(false, 0, "");
  Close();
  if (!Failed) return TMoveResult::Done;
  // The folder goes before the marker: if the process stops halfway through the deletion, the
  // marker still names the folder and Recover can find it. Folder is empty when the failure came
  // before it was chosen.
  if (!LiveDone && !Folder.empty()) HistDeleteFolder(Folder);
  HistRemoveMarker(Root);
  // Once the live side has committed the rows are gone from there, so a later error, such as one
  // at the marker's removal, keeps the period folder and still counts as Done.
  return LiveDone ? TMoveResult::Done : TMoveResult::Failed;
}

std::string HistJoin(const std::vector<std::int64_t>& Numbers) {
  std::string s;
  for (std::int64_t n : Numbers) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}
std::vector<std::int64_t> HistSplit(const std::string& Text) {
  std::vector<std::int64_t> out;
  std::stringstream in(Text);
  std::string part;
  while (std::getline(in, part, ','))
    if (!part.empty()) out.push_back(std::stoll(part));
  return out;
}

// Whether the period table (FileName in Folder) opens and has rows.
bool HistPeriodHasRows(shell::TSistemaFiles& Files, const std::string& Folder, const std::string& FileName) {
  if (!os::FileExists(os::NativePath(Folder + FileName))) return false;
  try {
    TTarvelTable t(nullptr);
    HistOpenPeriod(Files, t, Folder, FileName);
    // The period rows are written in one transaction into an empty table, so rows being there at
    // stage 2 means that transaction committed. Called at stage 1 it would prove nothing.
    const bool rows = t.Active() && !t.IsEmpty();
    t.Close();
    return rows;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string SerialHistoryRoot() {
  return shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioHistoria + "SERIALES\\";
}
std::string BankHistoryRoot() {
  return shell::FolderSettings().DirectorioBase + shell::FolderSettings().DirectorioHistoria + "CONCILIACIONES\\";
}

// ---- serials -----------------------------------------------------------------------------------

namespace {

// Removes from the live serials every row whose content is one of the
// period table's rows (as many times as it is there), in one transaction.
void SerialsRemoveMoved(shell::TSistemaFiles& Files, TTarvelTable& Live, const std::string& PeriodFolder,
                        const TMoveHooks& Hooks) {
  // Counts how often each content was moved. If the period holds a content twice, the count is 2
  // and the first two live rows with it are deleted; a third would stay.
  std::map<std::string, int> moved;
  {
    TTarvelTable period(nullptr);
    HistOpenPeriod(Files, period, PeriodFolder, HistFile("Sseriales", true));
    for (period.First(); !period.Eof(); period.Next()) ++moved[HistSignature(period)];
    period.Close();
  }
  TTarvelDatabase* db = Live.Database();
  db->StartTransaction();
  try {
    HistStep(Hooks, "live");
    Live.First();
    while (!Live.Eof()) {
      auto it = moved.find(HistSignature(Live));
      if (it != moved.end() && it->second > 0) {
        --it->second;
        // Delete leaves the cursor on the row that followed, so Next is called only for a row that
        // stays; calling it here too would skip a row unchecked.
        Live.Delete();
      } else {
        Live.Next();
      }
    }
    HistStep(Hooks, "commit live");
    db->Commit(true);
  } catch (...) {
    HistRollback(db);
    throw;
  }
}

}  // namespace

int TSerialHistory::LiveRows() {
  TTarvelTable t(nullptr);
  FFiles.OpenTable(&t, HistFile("Sseriales", true), HistDataFolder(), nullptr, true);
  const int n = t.Active() ? t.RecordCount() : 0;
  t.Close();
  return n;
}

TMoveResult TSerialHistory::Historizar(double Corte) {
  FMoved = 0;
  const std::string root = SerialHistoryRoot();
  const std::string file = HistFile("Sseriales", true);
  TTarvelTable live(nullptr);
  HistStep(Hooks, "exclusive");
  if (!HistOpenExclusive(FFiles, live, file)) return TMoveResult::Busy;
  std::string folder;
  bool liveDone = false;
  TTarvelDatabase* periodDb = nullptr;
  try {
    // The root comes first because the marker is written into it. The number follows those in the
    // folder: with "SERIALES_1" there, the move takes "SERIALES_2".
    shell::CrearDirectorios(root);
    FPeriodFolder = "SERIALES_" + std::to_string(NextFolderNumber(root, "SERIALES_")) + "\\";
    folder = root + FPeriodFolder;
    // The marker is written before the folder is made, so a move stopped in between leaves a name
    // to settle and not an unknown folder.
    HistWriteMarker(root, {"SERIALES", "1", FPeriodFolder});
    shell::CrearDirectorios(folder);
    HistStep(Hooks, "folder");
    HistMakeEmptyCopy(live, folder, file);
    // Stage 2 is set only once the period table is in place and empty; from here on Recover takes
    // rows in it as a committed copy.
    HistWriteMarker(root, {"SERIALES", "2", FPeriodFolder});
    {
      TTarvelTable target(nullptr);
      HistOpenPeriod(FFiles, target, folder, file);
      periodDb = target.Database();
      if (Hooks.MostrarProgreso) Hooks.MostrarProgreso(true, live.RecordCount(), "Actualizando Seriales...");
      periodDb->StartTransaction();
      HistStep(Hooks, "period");
      for (live.First(); !live.Eof(); live.Next()) {
        if (!ConservarSerial(live.FieldByName("FS_TIPO")->AsInteger(), live.FieldByName("FS_FECHACOMPRA")->AsFloat(),
                             live.FieldByName("FS_FECHAVENTA")->AsFloat(), Corte)) {
          const THistRow row = HistReadRow(live);
          target.Insert();
          HistWriteRow(target, row);
          target.Post();
          ++FMoved;
        }
        if (Hooks.OnStep) Hooks.OnStep();
      }
      HistStep(Hooks, "commit period");
      periodDb->Commit(true);
      // Cleared so that the handler below has no period transaction to roll back once this one has
      // committed; later failures belong to the live side, which rolls back by itself.
      periodDb = nullptr;
      target.Close();
    }
    SerialsRemoveMoved(FFiles, live, folder, Hooks);
    liveDone = true;
    HistStep(Hooks, "marker");
    HistRemoveMarker(root);
  } catch (...) {
    HistRollback(periodDb);
    return HistFinish(Hooks, [&] { live.Close(); }, true, liveDone, root, folder);
  }
  return HistFinish(Hooks, [&] { live.Close(); }, false, liveDone, root, folder);
}

bool TSerialHistory::Recover() {
  const std::string root = SerialHistoryRoot();
  std::vector<std::string> marker;
  if (!HistPendingMove(root, "SERIALES", 3, marker)) return false;
  const std::string folder = root + marker[2];
  const std::string file = HistFile("Sseriales", true);
  // Rows at stage 2 mean the copy committed, so the move is finished. If the live side had
  // committed too, the moved rows are already gone and the second pass finds no match for them.
  if (marker[1] == "2" && HistPeriodHasRows(FFiles, folder, file)) {
    TTarvelTable live(nullptr);
    // Someone else holding the table leaves the marker where it is, so the next opening of the
    // window tries again. False is thus also the answer here.
    if (!HistOpenExclusive(FFiles, live, file)) return false;
    SerialsRemoveMoved(FFiles, live, folder, Hooks);
    live.Close();
  } else {
    HistDeleteFolder(folder);
  }
  HistRemoveMarker(root);
  return true;
}

// ---- bank transactions -------------------------------------------------------------------------

namespace {

struct TBankRow {
  THistRow Row;
  std::int32_t Number = 0;  // BASE_AUTOINCREMENT
  std::string Bank;
  bool Marked = false;
  std::vector<THistRow> Lines[2];  // account lines of kind 0 and 1
};

// The three tables are opened on the same database, so a transaction started through Trans also
// covers Cuentas and Conciliacion.
struct TBankLive {
  TTarvelTable Trans{nullptr}, Cuentas{nullptr}, Conciliacion{nullptr};
};

// Every live transaction in processing order with its account lines.
std::vector<TBankRow> BankCollect(TBankLive& Live, const std::string& Bank, const std::vector<std::int64_t>& Numbers) {
  std::vector<TBankRow> rows;
  // The order index decides the order of the rows in memory and so the order in which
  // BankRewriteLive hands out new numbers. The FE_KEYDELETE index stays set on Cuentas afterwards,
  // and the ranges in BankRewriteLive need it.
  Live.Trans.SetIndexName("FTB_KEYORDEN");
  Live.Cuentas.SetIndexName("FE_KEYDELETE");
  for (Live.Trans.First(); !Live.Trans.Eof(); Live.Trans.Next()) {
    TBankRow r;
    r.Row = HistReadRow(Live.Trans);
    r.Number = Live.Trans.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    r.Bank = Live.Trans.FieldByName("FTB_BANCO")->AsString();
    const std::int64_t conc = Live.Trans.FieldByName("FTB_NUMEROCONCILIACION")->AsInteger();
    // Bank and number are checked together, since reconciliations of different banks can carry the
    // same number: the tests' banks 1 and 2 both have a 1.
    r.Marked = r.Bank == Bank && std::find(Numbers.begin(), Numbers.end(), conc) != Numbers.end();
    for (int kind = 0; kind < 2; ++kind) {
      Live.Cuentas.SetRange({data::TVariant(kind), data::TVariant(r.Number)},
                            {data::TVariant(kind), data::TVariant(r.Number)});
      for (Live.Cuentas.First(); !Live.Cuentas.Eof(); Live.Cuentas.Next())
        r.Lines[kind].push_back(HistReadRow(Live.Cuentas));
    }
    rows.push_back(std::move(r));
  }
  Live.Cuentas.CancelRange();
  return rows;
}

// Appends R to Trans and its lines to Cuentas, linked to R's new number.
void BankWriteTransaction(TTarvelTable& Trans, TTarvelTable& Cuentas, const TBankRow& R) {
  Trans.Insert();
  HistWriteRow(Trans, R.Row);
  Trans.Post();
  // Read after Post, when the table has given the record its number; the lines written next must
  // carry this one and not the old one in R.
  const std::int32_t number = Trans.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  for (int kind = 0; kind < 2; ++kind)
    for (const THistRow& line : R.Lines[kind]) {
      Cuentas.Insert();
      HistWriteRow(Cuentas, line);
      Cuentas.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(number);
      Cuentas.Post();
    }
}

// The live side: every transaction and its account lines written anew
// (the moved ones left out), the opening-balance row, the reconciliation
// master; one transaction of the company database.
void BankRewriteLive(TBankLive& Live, const std::string& Bank, const std::vector<std::int64_t>& Numbers,
                     const std::string& PeriodFolder, const TMoveHooks& Hooks, double& Saldo, double& FechaMinima) {
  std::vector<TBankRow> rows = BankCollect(Live, Bank, Numbers);
  Saldo = 0;
  FechaMinima = 0;
  for (const TBankRow& r : rows) {
    if (!r.Marked) continue;
    const auto value = [&](const char* Field) -> const data::TVariant& {
      return r.Row.Values[Live.Trans.FieldByName(Field)->Index()];
    };
    const int tipo = value("FTB_TIPO").IsEmptyOrNull() ? 0 : value("FTB_TIPO").AsInteger();
    const double fecha = value("FTB_FECHA").IsEmptyOrNull() ? 0 : value("FTB_FECHA").AsDateTime();
    // AsCurrency counts ten-thousandths: 18020000 is 1,802.00. A null amount adds 0.
    const double monto =
        value("FTB_MONTO").IsEmptyOrNull() ? 0 : static_cast<double>(value("FTB_MONTO").AsCurrency()) / 10000.0;
    if (FechaMinima == 0 || fecha < FechaMinima) FechaMinima = fecha;
    Saldo += TransactionSign(tipo) * monto;
  }
  TTarvelDatabase* db = Live.Trans.Database();
  db->StartTransaction();
  try {
    HistStep(Hooks, "live");
    // The lines of every transaction go (kinds 0 and 1); other lines stay.
    for (const TBankRow& r : rows)
      for (int kind = 0; kind < 2; ++kind) {
        Live.Cuentas.SetRange({data::TVariant(kind), data::TVariant(r.Number)},
                              {data::TVariant(kind), data::TVariant(r.Number)});
        Live.Cuentas.First();
        while (!Live.Cuentas.IsEmpty()) Live.Cuentas.Delete();
      }
    Live.Cuentas.CancelRange();
    Live.Trans.First();
    while (!Live.Trans.IsEmpty()) Live.Trans.Delete();
    for (const TBankRow& r : rows)
      if (!r.Marked) BankWriteTransaction(Live.Trans, Live.Cuentas, r);
    // The opening balance.
    TTarvelTable& t = Live.Trans;
    t.SetIndexName("FTB_KEYDOCUMENTO");
    double previous = 0;
    // If the old opening row was itself among the moved ones, it is already counted in Saldo and
    // is not found here; otherwise its signed amount is added as previous and the row is edited,
    // so the bank keeps one such row.
    if (t.FindKey({data::TVariant(Bank), data::TVariant("INICIO")})) {
      previous = (t.FieldByName("FTB_TIPO")->AsInteger() > 1 ? 1.0 : -1.0) *
                 static_cast<double>(t.FieldByName("FTB_MONTO")->AsCurrency()) / 10000.0;
      t.Edit();
    } else {
      t.Insert();
    }
    // Two runs from the tests: the first moves the old opening row, so previous is 0 and Saldo
    // 1,802.00; the second finds the row written then, adds its 1,802.00 to a moved 401.00 and
    // gets 2,203.00. Saldo itself goes back without previous.
    const TOpeningBalance opening = OpeningBalanceOf(Saldo + previous);
    t.FieldByName("FTB_BANCO")->SetAsString(Bank);
    t.FieldByName("FTB_FECHA")->SetAsDateTime(FechaMinima);
    t.FieldByName("FTB_FECHALIBERACION")->SetAsDateTime(FechaMinima);
    t.FieldByName("FTB_FECHACONCILIACION")->SetAsDateTime(FechaMinima);
    t.FieldByName("FTB_STATUS")->SetAsString("X");
    t.FieldByName("FTB_STATUSLIBERACION")->SetAsBoolean(false);
    t.FieldByName("FTB_DOCUMENTO")->SetAsString("INICIO");
    t.FieldByName("FTB_MONTO")->SetAsCurrency(opening.Monto);
    t.FieldByName("FTB_TIPO")->SetAsInteger(opening.Tipo);
    t.FieldByName("FTB_FACTORORIGINAL")->SetAsFloat(1);
    t.FieldByName("FTB_IMPUESTO")->SetAsFloat(0);
    t.FieldByName("FTB_BENEFICIARIO")->SetAsString("SALDO ANTERIOR");
    t.FieldByName("FTB_CODEBENEFICIARIO")->SetAsString("");
    t.FieldByName("FTB_ORIGENBENEFICIARIO")->SetAsInteger(0);
    t.FieldByName("FTB_CONCEPTO")->SetAsString("SALDO ANTERIOR");
    t.FieldByName("FTB_CODECONCEPTO")->SetAsString("");
    t.FieldByName("FTB_MONEDAORIGINAL")->SetAsString("");
    t.Post();
    // The reconciliation master.
    TTarvelTable& c = Live.Conciliacion;
    c.SetRange({data::TVariant(Bank)}, {data::TVariant(Bank)});
    for (c.First(); !c.Eof(); c.Next()) {
      const std::int64_t n = c.FieldByName("FAC_NOOPERACION")->AsInteger();
      if (std::find(Numbers.begin(), Numbers.end(), n) == Numbers.end()) continue;
      c.Edit();
      // BankLiveCommitted compares with exactly this text, so the two must be changed together. It
      // stands in the same transaction as the rewritten rows.
      c.FieldByName("FAC_DIRDATOS")->SetAsString("CONCILIACIONES\\" + PeriodFolder);
      c.Post();
    }
    c.CancelRange();
    HistStep(Hooks, "commit live");
    db->Commit(true);
  } catch (...) {
    HistRollback(db);
    throw;
  }
}

bool BankOpenLive(shell::TSistemaFiles& Files, TBankLive& Live) {
  // The chain stops at the first table that does not open and leaves the earlier ones open, so
  // callers run BankCloseLive on false too.
  return HistOpenExclusive(Files, Live.Trans, HistFile("Stransbanco", false)) &&
         HistOpenExclusive(Files, Live.Cuentas, HistFile("STransCuentas", false)) &&
         HistOpenExclusive(Files, Live.Conciliacion, HistFile("SConciliacion", false));
}

void BankCloseLive(TBankLive& Live) {
  Live.Trans.Close();
  Live.Cuentas.Close();
  Live.Conciliacion.Close();
}

// Whether the live side of a move into PeriodFolder has committed: the
// master names the folder for the bank's reconciliations.
bool BankLiveCommitted(TBankLive& Live, const std::string& Bank, const std::vector<std::int64_t>& Numbers,
                       const std::string& PeriodFolder) {
  // The folder name is written in the same commit as the rewritten rows, so a single matching
  // master row proves that commit.
  TTarvelTable& c = Live.Conciliacion;
  c.SetRange({data::TVariant(Bank)}, {data::TVariant(Bank)});
  bool committed = false;
  for (c.First(); !c.Eof(); c.Next())
    if (std::find(Numbers.begin(), Numbers.end(), c.FieldByName("FAC_NOOPERACION")->AsInteger()) != Numbers.end() &&
        c.FieldByName("FAC_DIRDATOS")->AsString() == "CONCILIACIONES\\" + PeriodFolder)
      committed = true;
  c.CancelRange();
  return committed;
}

}  // namespace

TMoveResult TBankHistory::Historizar(const std::string& Bank, const std::vector<std::int64_t>& Numbers) {
  FSaldo = FFechaMinima = 0;
  const std::string root = BankHistoryRoot();
  TBankLive live;
  HistStep(Hooks, "exclusive");
  if (!BankOpenLive(FFiles, live)) {
    BankCloseLive(live);
    return TMoveResult::Busy;
  }
  const std::string bankFolder = "BANCOS_" + BankKey(Bank) + "\\";
  std::string folder;
  bool liveDone = false;
  TTarvelDatabase* periodDb = nullptr;
  try {
    shell::CrearDirectorios(root + bankFolder);
    FPeriodFolder = bankFolder + "CONCILIACION_" + std::to_string(NextFolderNumber(root + bankFolder, "CONCILIACION_")) + "\\";
    folder = root + FPeriodFolder;
    // Bank and numbers go into the marker because Recover has nothing else to tell it which rows
    // belong to the move.
    const std::vector<std::string> marker1 = {"BANCOS", "1", FPeriodFolder, Bank, HistJoin(Numbers)};
    HistWriteMarker(root, marker1);
    shell::CrearDirectorios(folder);
    HistStep(Hooks, "folder");
    HistMakeEmptyCopy(live.Trans, folder, HistFile("Stransbanco", false));
    HistMakeEmptyCopy(live.Cuentas, folder, HistFile("STransCuentas", false));
    std::vector<std::string> marker2 = marker1;
    marker2[1] = "2";
    HistWriteMarker(root, marker2);
    {
      TTarvelTable newTrans(nullptr), newCuentas(nullptr);
      HistOpenPeriod(FFiles, newTrans, folder, HistFile("Stransbanco", false));
      HistOpenPeriod(FFiles, newCuentas, folder, HistFile("STransCuentas", false));
      periodDb = newTrans.Database();
      // A single transaction has to cover transactions and lines alike; with two databases one
      // could commit without the other.
      if (newCuentas.Database() != periodDb) throw std::runtime_error("period tables in two databases");
      const std::vector<TBankRow> rows = BankCollect(live, Bank, Numbers);
      if (Hooks.MostrarProgreso)
        Hooks.MostrarProgreso(true, static_cast<int>(rows.size()), "Actualizando movimientos...");
      periodDb->StartTransaction();
      HistStep(Hooks, "period");
      for (const TBankRow& r : rows) {
        if (r.Marked) BankWriteTransaction(newTrans, newCuentas, r);
        if (Hooks.OnStep) Hooks.OnStep();
      }
      HistStep(Hooks, "commit period");
      periodDb->Commit(true);
      periodDb = nullptr;
      newTrans.Close();
      newCuentas.Close();
    }
    if (Hooks.MostrarProgreso) Hooks.MostrarProgreso(true, 0, "Actualizando maestro de conciliaciones");
    BankRewriteLive(live, Bank, Numbers, FPeriodFolder, Hooks, FSaldo, FFechaMinima);
    liveDone = true;
    HistStep(Hooks, "marker");
    HistRemoveMarker(root);
  } catch (...) {
    HistRollback(periodDb);
    return HistFinish(Hooks, [&] { BankCloseLive(live); }, true, liveDone, root, folder);
  }
  return HistFinish(Hooks, [&] { BankCloseLive(live); }, false, liveDone, root, folder);
}

bool TBankHistory::Recover() {
  const std::string root = BankHistoryRoot();
  std::vector<std::string> marker;
  if (!HistPendingMove(root, "BANCOS", 5, marker)) return false;
  const std::string folder = root + marker[2];
  const std::string bank = marker[3];
  const std::vector<std::int64_t> numbers = HistSplit(marker[4]);
  TBankLive live;
  if (!BankOpenLive(FFiles, live)) {
    BankCloseLive(live);
    return false;
  }
  // A second rewrite after the commit would do harm: no row would be marked any more, so
  // FechaMinima would be 0 and the opening row's dates would be overwritten with it. In that case
  // only the marker is dropped.
  if (!BankLiveCommitted(live, bank, numbers, marker[2])) {
    if (marker[1] == "2" && HistPeriodHasRows(FFiles, folder, HistFile("Stransbanco", false)))
      BankRewriteLive(live, bank, numbers, marker[2], Hooks, FSaldo, FFechaMinima);
    else
      HistDeleteFolder(folder);
  }
  BankCloseLive(live);
  HistRemoveMarker(root);
  return true;
}

}  // namespace tarvel::maintenance
