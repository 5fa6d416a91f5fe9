/*
 * Deletes pending documents, voids sales documents, hands out counter numbers and completes voids
 * that stopped between two database commits. Both document actions open cursors of their own,
 * cover them with one folder transaction, check the header's status under its lock and commit as
 * the last step. A void goes through TSalesVoid::Run: header first, then the lines with the stock
 * they hold, then the compensating operations. On the way it records the data-folder changes with
 * their values before and after; CommitAll saves that record as a marker, and FinishLeftVoids
 * replays it when only the history commit went through.
 */
#include "app/records/core/DocumentActions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/records/core/OperationRules.h"
#include "app/records/core/VoidMarker.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/FolderTransaction.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/SystemInfo.h"

namespace tarvel::records {

namespace {

using data::TVariant;

// A cursor of the action's own.
std::unique_ptr<TTarvelTable> OwnCursor(const char* Name) {
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetName(Name);
  return t;
}
// History and data cursors may belong to different databases. Which of the two functions opens a
// table therefore decides whether its writes go with the first commit of a void or need a redo
// entry for the second.
std::unique_ptr<TTarvelTable> HistoryCursor(const char* Base, bool Suffixed = false) {
  auto t = OwnCursor(Base);
  shell::OpenHistoryTable(t.get(), Base, Suffixed);
  return t;
}
std::unique_ptr<TTarvelTable> DataCursor(const char* Base, bool Suffixed = false) {
  auto t = OwnCursor(Base);
  shell::OpenDataTable(t.get(), Base, Suffixed);
  return t;
}

data::TField* Fld(TTarvelTable& t, const std::string& name) { return t.FieldByName(name); }

// Stock arithmetic on Currency values: Value - Quantity, not below 0 with
// Clamp.
double Subtract(double Value, double Quantity, bool Clamp) {
  // Both operands become Currency before the subtraction, so binary residue does not build up in
  // stock figures: 0.3 - 0.1 stays 0.2. With Clamp, 3 - 5 gives 0, without it -2. A negative
  // Quantity adds, which is how a delivery note's goods come back: 10 - (-4) = 14.
  const double result = shell::CurrToReal(shell::CurrFromReal(Value) - shell::CurrFromReal(Quantity));
  return Clamp ? shell::MaxReal(0, result) : result;
}

// The header of OperationNumber, read again under its record lock (in edit
// state on return when it has Status).
TDocumentActionResult LockHeader(TTarvelTable& Headers, std::int32_t OperationNumber, int Status) {
  // The status is compared after Edit, not before, so that no other session can change it between
  // the test and the caller's writes. A mismatch cancels the edit again; after Done the caller
  // owns the edit state and has to end it with Post or Cancel.
  Headers.SetIndexName(std::string());
  if (!Headers.FindKey({TVariant(static_cast<int>(OperationNumber))})) return TDocumentActionResult::NotFound;
  Headers.Edit();
  if (Fld(Headers, "FTI_STATUS")->AsInteger() != Status) {
    Headers.Cancel();
    return TDocumentActionResult::StatusChanged;
  }
  return TDocumentActionResult::Done;
}

std::string FormatDocumentNumber(int Number, int Digits) {
  char buffer[32];
  // Pads with zeros and never shortens the number to Digits: 42 with 6 digits gives 000042, while
  // 1234567 keeps its seven. The minimum of 1 matters because printf takes a negative width as a
  // left-justify flag.
  std::snprintf(buffer, sizeof buffer, "%0*d", std::max(1, Digits), Number);
  return buffer;
}

// The void of one document.
class TSalesVoid {
 public:
  TSalesVoid(std::int32_t OperationNumber, const TVoidHooks& Hooks) : FNumber(OperationNumber), FHooks(Hooks) {}

  TVoidReport Run();

 private:
  // Mode 0 adds up the open balances and changes nothing; Mode 1 clears the entries and returns 0.
  Currency LayAwayReceivables(int Mode);
  void ClearReceivable();
  void ReconcileHeaderPayments();
  bool CheckLayAwayPayments();
  void VoidLine();
  void AdjustItemStock(bool Clamp, const std::string& Code, const std::string& TotalField, double Quantity,
                       const std::string& WarehouseField);
  void AdjustLineWarehouseStock(bool Clamp, const std::string& Code, const std::string& Field, double Quantity);
  void ReturnCompoundParts(const std::string& Code, std::int32_t OperationNumber, std::int32_t LineNumber,
                           double X, const std::string& TotalField, const std::string& WarehouseField);
  void ReleaseSerials(const std::string& Code);
  std::string PostVoidStockOperation(const std::string& CounterField, int Kind,
                                     const std::vector<TNodoCompuestoAnular>& List);
  void CommitAll();

  std::int32_t FNumber;
  // Held by reference, so the caller's hooks must outlive Run.
  const TVoidHooks& FHooks;
  TVoidReport FReport;
  shell::TFolderTransaction FTx;
  // The data-folder writes, for the marker of a void over two databases.
  TVoidRedo FRedo;
  TVoidMarker FMarker;
  std::unique_ptr<TTarvelTable> Headers, Lines, InvLines, Parts, Receivables, Stock, Fixed, Compounds, Serials,
      SerialsAux;
  // The voided header's values the compensating operations take.
  std::string FDocument, FResponsible, FClassText, FCostCentre;
  int FKind = 0, FWarehouse = 0, FClass = 0;
};

// Meant for one run per object, since the report, the redo record and the transaction build up in
// its fields. A return before CommitAll leaves the work uncommitted.
TVoidReport TSalesVoid::Run() {
  Headers = HistoryCursor("SOperacionInv");
  Lines = HistoryCursor("SDetalleVenta");
  InvLines = HistoryCursor("SDetalleInv");
  Parts = HistoryCursor("SDetallePartes");
  Receivables = HistoryCursor("Scuentasxcobrar");
  Stock = HistoryCursor("SinvDep", true);
  Fixed = DataCursor("SFixed", true);
  Compounds = DataCursor("Scompuesto");
  Serials = DataCursor("Sseriales", true);
  // A second cursor on the serials table, so that ReleaseSerials can look up a serial while the
  // first cursor keeps its place in the loop. It only reads, so the transaction list below leaves
  // it out.
  SerialsAux = DataCursor("Sseriales", true);
  // the history database is covered first, so it commits first
  for (TTarvelTable* t : {Headers.get(), Lines.get(), InvLines.get(), Parts.get(), Receivables.get(), Stock.get(),
                          Fixed.get(), Compounds.get(), Serials.get()})
    FTx.Cover(*t);

  FReport.Result = LockHeader(*Headers, FNumber, kStatusTransit);
  if (FReport.Result != TDocumentActionResult::Done) return FReport;
  // These values are copied now because PostVoidStockOperation appends its new headers through
  // this same cursor, after which the fields no longer show the voided document. FResponsible and
  // FDocument also form the key of the receivables.
  FKind = Fld(*Headers, "FTI_TIPO")->AsInteger();
  FDocument = Fld(*Headers, "FTI_DOCUMENTO")->AsString();
  FResponsible = Fld(*Headers, "FTI_RESPONSABLE")->AsString();
  FWarehouse = Fld(*Headers, "FTI_DEPOSITOSOURCE")->AsInteger();
  FClass = Fld(*Headers, "FTI_CLASIFICACION")->AsInteger();
  FClassText = Fld(*Headers, "FTI_DESCRIPCLASIFY")->AsString();
  FCostCentre = Fld(*Headers, "FTI_CTOCOSTO")->AsString();
  // The user is asked while the header is still in edit state, so the document cannot change
  // before the answer. Nothing has been written yet, and a refusal only has to cancel the edit.
  if (!CheckLayAwayPayments()) {
    Headers->Cancel();
    FReport.Result = TDocumentActionResult::Cancelled;
    return FReport;
  }
  // Receivables are a lay-away's only: for other kinds the key would name
  // another document's payments.
  if (FKind == kOpLayAway) LayAwayReceivables(1);

  Fld(*Headers, "FTI_STATUS")->SetAsInteger(kStatusVoided);
  const double w = WorkingDate();
  // Only a positive amount takes this branch; 0 (no payments) and -1 (partly delivered) take the
  // plain one.
  if (FReport.LayAwayPayments > 0) {
    ReconcileHeaderPayments();
    // The issue date is compared by day, without its time part. Voided on the 16th, a paid
    // lay-away issued on the 14th gets the 16th as issue date and the 17th as due date; voided on
    // its own day, it gets that day for both.
    if (std::floor(Fld(*Headers, "FTI_FECHAEMISION")->AsDateTime()) != w) {
      Fld(*Headers, "FTI_FECHAEMISION")->SetAsDateTime(w);
      Fld(*Headers, "FTI_FECHAVENCIDO")->SetAsDateTime(w + 1);
    } else {
      Fld(*Headers, "FTI_FECHAEMISION")->SetAsDateTime(w);
      Fld(*Headers, "FTI_FECHAVENCIDO")->SetAsDateTime(w);
    }
  } else {
    Fld(*Headers, "FTI_FECHAEMISION")->SetAsDateTime(w);
    Fld(*Headers, "FTI_FECHAVENCIDO")->SetAsDateTime(w);
  }
  Headers->Post();

  // The same number at both ends of the range selects the lines of this one document.
  Lines->SetIndexName("FDI_KEYDELETE");
  Lines->SetRange({TVariant(static_cast<int>(FNumber))}, {TVariant(static_cast<int>(FNumber))});
  const int total = Lines->RecordCount();
  if (FHooks.Progress) FHooks.Progress(0, total);
  int done = 0;
  for (Lines->First(); !Lines->Eof(); Lines->Next()) {
    // The line stays in edit state while VoidLine reads its fields and moves stock through the
    // other cursors; its own new status is posted last.
    Lines->Edit();
    VoidLine();
    Fld(*Lines, "FDI_STATUS")->SetAsInteger(kStatusVoided);
    Lines->Post();
    if (FHooks.Progress) FHooks.Progress(++done, total);
  }
  Lines->CancelRange();
  // Only delivery notes with composite items fill these lists, in ReturnCompoundParts. The two
  // operations are records alone: the stock figures were already moved line by line, and posting
  // these does not move them again.
  if (!FReport.CompoundList.empty()) {
    FReport.DischargeDocument = PostVoidStockOperation("NO_DESCARGOS", kOpDischarge, FReport.CompoundList);
    FReport.ChargeDocument = PostVoidStockOperation("NO_CARGOS", kOpCharge, FReport.PartList);
  }
  CommitAll();
  return FReport;
}

void TSalesVoid::CommitAll() {
  // Two databases make two commits: the marker, written before the first,
  // lets the operations window finish the second (FinishLeftVoids).
  const bool marked = FTx.Count() > 1 && !FRedo.Empty();
  // The order of the three steps carries the recovery. A stop before the first commit leaves a
  // marker whose document is not voided, which is later dropped; a stop between the commits leaves
  // a voided document and a marker to replay. If Commit throws, Remove is not reached and the
  // marker stays.
  if (marked) FMarker.Write(FNumber, FRedo);
  FTx.Commit();
  if (marked) FMarker.Remove();
}

// Returns false only when the void must not go on. On true, FReport.LayAwayPayments tells Run the
// case: 0 for nothing paid or another kind of document, -1 for a partly delivered lay-away, a
// positive amount when the user agreed.
bool TSalesVoid::CheckLayAwayPayments() {
  FReport.LayAwayPayments = 0;
  if (FKind != kOpLayAway) return true;
  FReport.LayAwayPayments = LayAwayReceivables(0);
  if (FReport.LayAwayPayments <= 0) return true;
  Lines->SetIndexName("FDI_KEYDELETE");
  Lines->SetRange({TVariant(static_cast<int>(FNumber))}, {TVariant(static_cast<int>(FNumber))});
  bool delivered = false;
  for (Lines->First(); !Lines->Eof() && !delivered; Lines->Next())
    delivered = shell::CompareReals(1, Fld(*Lines, "FDI_CANTIDAD")->AsFloat(),
                                    Fld(*Lines, "FDI_CANTIDADPENDIENTE")->AsFloat());
  Lines->CancelRange();
  if (delivered) {
    // part of it was delivered: voided without the question and without
    // reconciling its payment entries
    FReport.LayAwayPayments = -1;
    return true;
  }
  const std::string question = "La transacción tiene abonos por un monto de " +
                               shell::CurrToStr(FReport.LayAwayPayments) + " anular la operación ?";
  // A caller without a ConfirmPayments hook counts as a refusal; calling an empty std::function
  // would throw.
  if (!FHooks.ConfirmPayments || !FHooks.ConfirmPayments(question)) {
    FReport.LayAwayPayments = 0;
    return false;
  }
  return true;
}

Currency TSalesVoid::LayAwayReceivables(int Mode) {
  Currency sum = 0;
  Receivables->SetIndexName("FCC_KEYAPARTADOS");
  Receivables->SetRange({TVariant(FResponsible), TVariant(FDocument), TVariant(11)},
                        {TVariant(FResponsible), TVariant(FDocument), TVariant(11)});
  for (Receivables->First(); !Receivables->Eof(); Receivables->Next()) {
    if (Mode == 0) sum += Fld(*Receivables, "FCC_SALDODOCUMENTO")->AsCurrency();
    else ClearReceivable();
  }
  Receivables->CancelRange();
  // The range has to be lifted first, because the entry keyed 10 lies outside the range of those
  // keyed 11. It is cleared with them but is not part of the sum that Mode 0 returns.
  if (Mode == 1 && Receivables->FindKey({TVariant(FResponsible), TVariant(FDocument), TVariant(10)}))
    ClearReceivable();
  return sum;
}

// Works on the record the cursor stands on, so the caller has to position it. The entry itself is
// kept with zero amounts, and its payment data becomes a full-size block of zero bytes, not an
// empty blob.
void TSalesVoid::ClearReceivable() {
  Receivables->Edit();
  for (const char* f : {"FCC_SALDOMONEDAEXT", "FCC_MONTOMONEDAEXT", "FCC_SALDODOCUMENTO", "FCC_MONTODOCUMENTO"})
    Fld(*Receivables, f)->SetAsCurrency(0);
  shell::WriteBlob(*Receivables, "FCC_FORMAPAGO", std::string(kPaymentBlockSize, '\0'));
  Receivables->Post();
}

// Needs the header in edit state, so it runs between LockHeader and the header's Post. The entries
// are decoded from the blob, adjusted in place and encoded back; when ReconcilePaymentEntries
// returns false the stored block stays as it was.
void TSalesVoid::ReconcileHeaderPayments() {
  const std::string bytes = shell::ReadBlob(*Headers, "FTI_FORMADEPAGO");
  TPaymentEntries entries = DecodePaymentEntries(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!ReconcilePaymentEntries(entries, FReport.LayAwayPayments)) return;
  const std::vector<std::uint8_t> block = EncodePaymentEntries(entries);
  shell::WriteBlob(*Headers, "FTI_FORMADEPAGO", std::string(block.begin(), block.end()));
}

void TSalesVoid::VoidLine() {
  const std::string code = Fld(*Lines, "FDI_CODIGO")->AsString();
  const bool detailed = Fld(*Lines, "FDI_UNDDETALLADA")->AsBoolean();
  // Only the quantity still pending is given back, turned into stock units by the line's factor: 3
  // pending with a factor of 12 make 36.
  const double pendingUnits =
      Fld(*Lines, "FDI_CANTIDADPENDIENTE")->AsFloat() * Fld(*Lines, "FDI_UNDDESCARGA")->AsFloat();
  switch (Fld(*Lines, "FDI_TIPOOPERACION")->AsInteger()) {
    case kOpOrder:
      if (!detailed) AdjustItemStock(true, code, "FX_EXISTENCIAPEDIDO", pendingUnits, "FT_EXISTENCIAPEDIDO");
      break;
    case kOpDeliveryNote: {
      std::string total = "FX_EXISTENCIA", warehouse = "FT_EXISTENCIA";
      // For a detailed line the figure lives in the warehouse row alone. The field goes in as the
      // total, which AdjustItemStock sends to the warehouse table, and the warehouse name is
      // emptied so that the same quantity is not booked twice.
      if (detailed) {
        total = "FT_EXISTENCIADETALLADA";
        warehouse.clear();
      }
      const double q = pendingUnits;
      // The quantity is passed as negative because the adjusting methods subtract. Clamping is off
      // here, so a balance that is below zero moves up by exactly the quantity: -5 with 3 returned
      // becomes -2.
      ReturnCompoundParts(code, Fld(*Lines, "FDI_OPERACION_AUTOINCREMENT")->AsInteger(),
                          Fld(*Lines, "FDI_SERIALNUMBER")->AsInteger(), -q, total, warehouse);
      AdjustItemStock(false, code, total, -q, warehouse);
      if (Fld(*Lines, "FDI_USASERIALES")->AsBoolean()) ReleaseSerials(code);
      break;
    }
    case kOpLayAway:
      if (!detailed) AdjustItemStock(true, code, "FX_EXISTENCIAAPARTADA", pendingUnits, "FT_EXISTENCIAAPARTADA");
      break;
    // Lines of other types move no stock; Run still sets their status.
    default:
      break;
  }
}

// Adjusts an item at two levels: its total in SFixed and its row for the line's warehouse. An
// empty field name skips that level, and a missing SFixed row does not stop the warehouse
// adjustment.
void TSalesVoid::AdjustItemStock(bool Clamp, const std::string& Code, const std::string& TotalField,
                                 double Quantity, const std::string& WarehouseField) {
  if (TotalField == "FT_EXISTENCIADETALLADA") {
    AdjustLineWarehouseStock(Clamp, Code, "FT_EXISTENCIADETALLADA", Quantity);
  } else if (!TotalField.empty() && Fixed->FindKey({TVariant("B"), TVariant(Code)})) {
    Fixed->Edit();
    const double before = Fld(*Fixed, TotalField)->AsFloat(), after = Subtract(before, Quantity, Clamp);
    Fld(*Fixed, TotalField)->SetAsFloat(after);
    Fixed->Post();
    // SFixed belongs to the data folder, so the change is recorded for a replay. The warehouse
    // rows are opened as history tables, are committed first with the header, and need no entry.
    FRedo.Record({"SFixed", true, "", {TVariant("B"), TVariant(Code)}, "", 0, TotalField, before, after});
  }
  if (!WarehouseField.empty()) AdjustLineWarehouseStock(Clamp, Code, WarehouseField, Quantity);
}

void TSalesVoid::AdjustLineWarehouseStock(bool Clamp, const std::string& Code, const std::string& Field,
                                          double Quantity) {
  const std::string lot = Fld(*Lines, "FDI_LOTE")->AsString();
  // The key takes the warehouse as text. The line's own warehouse is tried first, then the row
  // kept under -1; when neither exists, nothing is changed.
  const std::string warehouse = std::to_string(Fld(*Lines, "FDI_DEPOSITOSOURCE")->AsInteger());
  bool found = false;
  if (!lot.empty()) {
    const std::string lineCode = Fld(*Lines, "FDI_CODIGO")->AsString();
    const int random = Fld(*Lines, "FDI_LOTERANDOM")->AsInteger();
    found = Stock->FindKey({TVariant(4), TVariant(lineCode), TVariant(warehouse), TVariant(lot), TVariant(random)}) ||
            Stock->FindKey({TVariant(4), TVariant(lineCode), TVariant("-1"), TVariant(lot), TVariant(random)});
  } else {
    found = Stock->FindKey({TVariant(4), TVariant(Code), TVariant(warehouse)}) ||
            Stock->FindKey({TVariant(4), TVariant(Code), TVariant("-1")});
  }
  if (!found) return;
  Stock->Edit();
  Fld(*Stock, Field)->SetAsFloat(Subtract(Fld(*Stock, Field)->AsFloat(), Quantity, Clamp));
  Stock->Post();
}

// Gives back the parts of a composite item and notes both sides for the compensating operations;
// for an ordinary item it does nothing. X is the signed quantity of composites, negative for a
// return. With X = -2 and 3 parts per unit, AdjustItemStock gets -6 and the stock rises by 6.
void TSalesVoid::ReturnCompoundParts(const std::string& Code, std::int32_t OperationNumber,
                                     std::int32_t LineNumber, double X, const std::string& TotalField,
                                     const std::string& WarehouseField) {
  const std::string savedIndex = Compounds->IndexName();
  // A composite item has part rows under its code (FC_CODIGOC, the index's
  // first field).
  Compounds->SetIndexName("FI_KEYPARTE");
  const bool compound = Compounds->FindKey({TVariant(Code)});
  Compounds->SetIndexName(savedIndex);
  if (!compound) return;
  Parts->SetIndexName("FDC_KEYLINEA");
  Parts->SetRange({TVariant(static_cast<int>(OperationNumber)), TVariant(static_cast<int>(LineNumber))},
                  {TVariant(static_cast<int>(OperationNumber)), TVariant(static_cast<int>(LineNumber))});
  double total = 0;
  for (Parts->First(); !Parts->Eof(); Parts->Next()) {
    const std::string part = Fld(*Parts, "FDC_CODEPARTE")->AsString();
    const double perUnit = Fld(*Parts, "FDC_CANTIDADPRODUCTO")->AsFloat();
    AdjustItemStock(false, part, TotalField, perUnit * X, WarehouseField);
    if (Fld(*Parts, "FDC_USASERIALES")->AsBoolean()) ReleaseSerials(part);
    const double quantity = std::fabs(perUnit * X);
    const double cost = shell::CurrToReal(Fld(*Parts, "FDC_COSTOOPERACION")->AsCurrency());
    // The lists hold absolute quantities. A part's cost is already per unit, so its divisor is 1.
    // With 6 parts at 5 each, the composite's entry below gets a cost of 30 and a divisor of 2,
    // hence a unit cost of 15.
    FReport.PartList.push_back({part, quantity, cost, 1});
    total += cost * quantity;
  }
  Parts->CancelRange();
  FReport.CompoundList.push_back({Code, std::fabs(X), total, std::fabs(X)});
}

// Frees the serials tied to the current line and operation, passing over hidden rows and those of
// other items. A line can carry serials of several parts, so the item code is checked row by row.
void TSalesVoid::ReleaseSerials(const std::string& Code) {
  Serials->SetIndexName("FS_KEYLOAD");
  const int line = Fld(*Lines, "FDI_SERIALNUMBER")->AsInteger();
  const int operation = Fld(*Lines, "FDI_OPERACION_AUTOINCREMENT")->AsInteger();
  Serials->SetRange({TVariant(line), TVariant(operation)}, {TVariant(line), TVariant(operation)});
  SerialsAux->SetIndexName("FS_KEYSERIAL");
  for (Serials->First(); !Serials->Eof(); Serials->Next()) {
    if (!Fld(*Serials, "FS_VISIBLE")->AsBoolean() || Fld(*Serials, "FS_CODIGOP")->AsString() != Code) continue;
    const std::string serial = Fld(*Serials, "FS_SERIAL")->AsString();
    SerialsAux->SetRange({TVariant(9), TVariant(Code), TVariant(serial)},
                         {TVariant(9), TVariant(Code), TVariant(serial)});
    // One invoice row for the same serial is enough to leave it untouched.
    bool invoiced = false;
    for (SerialsAux->First(); !SerialsAux->Eof() && !invoiced; SerialsAux->Next())
      invoiced = Fld(*SerialsAux, "FS_TIPOOPERACION")->AsInteger() == kOpInvoice;
    SerialsAux->CancelRange();
    if (!invoiced) {
      Serials->Edit();
      const int before = Fld(*Serials, "FS_TIPO")->AsInteger();
      Fld(*Serials, "FS_TIPO")->SetAsInteger(2);
      Serials->Post();
      // Several rows can share the index key, so the entry also carries the row's autoincrement
      // value, by which FindVoidRedoRow picks the right one.
      FRedo.Record({"Sseriales", true, "FS_KEYSERIAL", {TVariant(9), TVariant(Code), TVariant(serial)},
                    "FS_AUTOINCREMENT", Fld(*Serials, "FS_AUTOINCREMENT")->AsInteger(), "FS_TIPO",
                    static_cast<double>(before), 2.0});
    }
  }
  Serials->CancelRange();
}

// Writes one processed operation, a header and its lines, and returns its document number. Run
// calls it once for the composites and once for their parts.
std::string TSalesVoid::PostVoidStockOperation(const std::string& CounterField, int Kind,
                                               const std::vector<TNodoCompuestoAnular>& List) {
  const auto& session = shell::SessionSettings();
  const double w = WorkingDate();
  double costTotal = 0;
  // The total comes from the composites in both calls, whichever List is given. The parts' costs
  // add up to the same amount, so discharge and charge show equal totals.
  for (const TNodoCompuestoAnular& n : FReport.CompoundList) costTotal += n.Cost;
  const Currency cost = shell::CurrFromReal(costTotal);
  int currency = 0;
  bool currencyKnown = false;
  try {
    currency = std::stoi(session.MonedaDefecto);
    currencyKnown = true;
  } catch (...) {
    // a currency code that is no number leaves the field as it is
  }
  int counter = 0;
  const std::string document = NextCounterNumber(CounterField, &counter);
  // The empty index and key stand for the first row of SSistema, the one NextCounterNumber edits.
  FRedo.Record({"SSistema", false, "", {}, "", 0, CounterField, static_cast<double>(counter),
                static_cast<double>(counter + 1)});
  Headers->Append();
  Fld(*Headers, "FTI_DOCUMENTO")->SetAsString(document);
  Fld(*Headers, "FTI_TIPO")->SetAsInteger(Kind);
  Fld(*Headers, "FTI_STATUS")->SetAsInteger(kStatusProcessed);
  Fld(*Headers, "FTI_VISIBLE")->SetAsBoolean(true);
  Fld(*Headers, "FTI_FECHAEMISION")->SetAsDateTime(w);
  Fld(*Headers, "FTI_TOTALITEMS")->SetAsInteger(static_cast<int>(List.size()));
  Fld(*Headers, "FTI_TOTALITEMSINICIAL")->SetAsInteger(static_cast<int>(List.size()));
  if (currencyKnown) Fld(*Headers, "FTI_MONEDA")->SetAsInteger(currency);
  Fld(*Headers, "FTI_FACTORCAMBIO")->SetAsCurrency(10000);
  for (const char* f : {"FTI_TOTALCOSTO", "FTI_TOTALCOSTOREAL", "FTI_TOTALBRUTO", "FTI_TOTALNETO"})
    Fld(*Headers, f)->SetAsCurrency(cost);
  // A user code that is no number leaves the field unset and does not stop the void.
  try {
    Fld(*Headers, "FTI_USER")->SetAsInteger(std::stoi(shell::SessionUser().UserCode));
  } catch (...) {
  }
  Fld(*Headers, "FTI_AUTORIZADOPOR")->SetAsString(session.NombreUsuario);
  Fld(*Headers, "FTI_RESPONSABLE")->SetAsString(session.NombreUsuario);
  Fld(*Headers, "FTI_PROPOSITO")->SetAsString("Anulación de " + FHooks.DeliveryNoteTitle + " " + FDocument);
  Fld(*Headers, "FTI_TIENELOTES")->SetAsBoolean(false);
  Fld(*Headers, "FTI_UPDATEITEMS")->SetAsBoolean(true);
  Fld(*Headers, "FTI_ORDENCOMPRA")->SetAsString(std::string());
  Fld(*Headers, "FTI_TIPOOPERACIONORIGEN")->SetAsInteger(kOpDeliveryNote);
  Fld(*Headers, "FTI_FROMCOMPUESTOS")->SetAsBoolean(true);
  Fld(*Headers, "FTI_DOCUMENTOORIGEN")->SetAsString(FDocument);
  Fld(*Headers, "FTI_DEPOSITOSOURCE")->SetAsInteger(FWarehouse);
  Fld(*Headers, "FTI_CLASIFICACION")->SetAsInteger(FClass);
  Fld(*Headers, "FTI_DESCRIPCLASIFY")->SetAsString(FClassText);
  Fld(*Headers, "FTI_CTOCOSTO")->SetAsString(FCostCentre);
  Fld(*Headers, "FTI_HORA")->SetAsDateTime(Now());
  const std::string machine = os::ComputerName();
  if (!machine.empty()) Fld(*Headers, "FTI_MACHINENAME")->SetAsString(machine.substr(0, 16));
  Headers->Post();
  // Read after Post, once the record has its autoincrement value; the lines below refer to their
  // header by it.
  const int header = Fld(*Headers, "FTI_AUTOINCREMENT")->AsInteger();

  for (std::size_t i = 0; i < List.size(); ++i) {
    const TNodoCompuestoAnular& n = List[i];
    // An entry without quantity gets no line. Line numbers follow the list position, so skipping
    // the second of three leaves 0 and 2.
    if (n.Quantity <= 0) continue;
    const Currency unit = shell::CurrFromReal(shell::SafeDivide(n.Cost, n.Divisor));
    InvLines->Append();
    Fld(*InvLines, "FDI_TIPOOPERACION")->SetAsInteger(Kind);
    Fld(*InvLines, "FDI_FECHAOPERACION")->SetAsDateTime(w);
    Fld(*InvLines, "FDI_CODIGO")->SetAsString(n.Code);
    Fld(*InvLines, "FDI_LINEA")->SetAsInteger(static_cast<int>(i));
    Fld(*InvLines, "FDI_DOCUMENTO")->SetAsString(document);
    Fld(*InvLines, "FDI_DOCUMENTOORIGEN")->SetAsString(FDocument);
    Fld(*InvLines, "FDI_CLASIFICACION")->SetAsInteger(FClass);
    try {
      Fld(*InvLines, "FDI_USER")->SetAsInteger(std::stoi(shell::SessionUser().UserCode));
    } catch (...) {
    }
    Fld(*InvLines, "FDI_CLIENTEPROVEEDOR")->SetAsString(std::string());
    Fld(*InvLines, "FDI_STATUS")->SetAsInteger(kStatusProcessed);
    Fld(*InvLines, "FDI_VISIBLE")->SetAsBoolean(true);
    Fld(*InvLines, "FDI_COSTO")->SetAsCurrency(unit);
    Fld(*InvLines, "FDI_COSTOOPERACION")->SetAsCurrency(unit);
    Fld(*InvLines, "FDI_CANTIDAD")->SetAsFloat(n.Quantity);
    Fld(*InvLines, "FDI_CANTIDADPENDIENTE")->SetAsFloat(n.Quantity);
    Fld(*InvLines, "FDI_UNDDESCARGA")->SetAsFloat(1);
    Fld(*InvLines, "FDI_LOTE")->SetAsString(std::string());
    Fld(*InvLines, "FDI_LOTERANDOM")->SetAsInteger(0);
    Fld(*InvLines, "FDI_NEWLOTE")->SetAsBoolean(false);
    Fld(*InvLines, "FDI_DEPOSITOSOURCE")->SetAsInteger(FWarehouse);
    Fld(*InvLines, "FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(header);
    // True for a quantity such as 1.5, false for 2.
    Fld(*InvLines, "FDI_DECIMALES")->SetAsBoolean(n.Quantity != std::floor(n.Quantity));
    Fld(*InvLines, "FDI_USADEPOSITOS")->SetAsBoolean(true);
    Fld(*InvLines, "FDI_DECIMALESPEN")->SetAsBoolean(false);
    Fld(*InvLines, "FDI_USASERIALES")->SetAsBoolean(false);
    Fld(*InvLines, "FDI_SERIALNUMBER")->SetAsInteger(0);
    Fld(*InvLines, "FDI_FACTORCAMBIO")->SetAsCurrency(10000);
    if (currencyKnown) Fld(*InvLines, "FDI_MONEDA")->SetAsInteger(currency);
    InvLines->Post();
  }
  return document;
}

}  // namespace

// Text that is empty or does not parse as a date falls back to today. The time part is cut off, so
// callers can compare the result by day.
double WorkingDate() {
  TDateTime d = 0;
  const std::string& text = shell::SessionSettings().FechaTrabajo;
  if (!text.empty() && TryStrToDate(text, d, GetFormatSettings())) return std::floor(d);
  return std::floor(Now());
}

std::string NextCounterNumber(const std::string& CounterField, int* Taken) {
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  // The system files may already be open for someone else. The guard closes them only if they were
  // opened here, and being a destructor it does so on an exception too.
  const bool wasOpen = sistema->F_CONFIGINIT->Active();
  if (!wasOpen) sistema->SistemaOpenFiles();
  struct TClose {
    bool Close;
    ~TClose() {
      if (Close) shell::SistemaFiles()->SistemaCloseFiles();
    }
  } close{!wasOpen};
  TTarvelTable& t = *sistema->F_CONFIGINIT;
  // Refresh brings in increments made by other sessions, and the value is read after Edit so that
  // it is taken and raised under one lock. A counter at 41 with a length of 6 returns 000041 and
  // stores 42.
  t.Refresh();
  t.First();
  t.Edit();
  const int n = t.FieldByName(CounterField)->AsInteger();
  t.FieldByName(CounterField)->SetAsInteger(n + 1);
  t.Post();
  if (Taken != nullptr) *Taken = n;
  return FormatDocumentNumber(n, shell::SessionSettings().LongitudDocumento);
}

// Kind must be the document's own, since it chooses the table in which the lines are looked for.
TDocumentActionResult DeletePendingDocument(std::int32_t OperationNumber, int Kind, const TLinesProgress& Progress) {
  auto headers = HistoryCursor("SOperacionInv");
  auto lines = HistoryCursor(LinesTableName(Kind).c_str());
  shell::TFolderTransaction tx;
  tx.Cover(*headers);
  tx.Cover(*lines);
  const TDocumentActionResult locked = LockHeader(*headers, OperationNumber, kStatusPending);
  if (locked != TDocumentActionResult::Done) return locked;
  // The edit served to check the status under the lock; it is given up here and the record is then
  // deleted.
  headers->Cancel();
  headers->Delete();
  lines->SetIndexName("FDI_KEYINFO");
  lines->SetRange({TVariant(static_cast<int>(OperationNumber))}, {TVariant(static_cast<int>(OperationNumber))});
  const int total = lines->RecordCount();
  if (Progress) Progress(0, total);
  int done = 0;
  for (lines->First(); !lines->Eof(); lines->Next()) {
    lines->Edit();
    lines->FieldByName("FDI_VISIBLE")->SetAsBoolean(false);
    lines->Post();
    if (Progress) Progress(++done, total);
  }
  lines->CancelRange();
  tx.Commit();
  return TDocumentActionResult::Done;
}

TVoidReport VoidSalesDocument(std::int32_t OperationNumber, const TVoidHooks& Hooks) {
  return TSalesVoid(OperationNumber, Hooks).Run();
}

namespace {

// The row of Table an entry of a void's marker names (false when gone).
bool FindVoidRedoRow(TTarvelTable& Table, const TVoidRedoEntry& Entry) {
  // On success the table is left on the row with its range still set, so the caller lifts the
  // range after its edit. An empty key means the first row; an empty RowField accepts the first
  // row in the range.
  Table.SetIndexName(Entry.Index);
  if (Entry.Key.empty()) {
    Table.CancelRange();
    Table.First();
    return !Table.Eof();
  }
  Table.SetRange(Entry.Key, Entry.Key);
  for (Table.First(); !Table.Eof(); Table.Next())
    if (Entry.RowField.empty() || Fld(Table, Entry.RowField)->AsInteger() == Entry.RowValue) return true;
  return false;
}

// Brings a value to Currency precision, so that two doubles differing only in binary residue, such
// as 0.1 + 0.2 and 0.3, compare as equal.
double VoidRedoValue(double Value) { return shell::CurrToReal(shell::CurrFromReal(Value)); }

// Takes up one marker: see VoidMarker.h.
void FinishLeftVoid(TLeftVoidMarker& Marker) {
  if (!Marker.Valid()) {
    Marker.Remove();
    return;
  }
  auto headers = HistoryCursor("SOperacionInv");
  headers->SetIndexName(std::string());
  // the document's record lock keeps a second session off it meanwhile
  const bool found = headers->FindKey({TVariant(static_cast<int>(Marker.OperationNumber()))});
  if (found) headers->Edit();
  // A voided status proves that the history commit went through. Without it the void never took
  // effect, so the data tables must stay as they are and only the marker goes.
  const bool voided = found && Fld(*headers, "FTI_STATUS")->AsInteger() == kStatusVoided;
  if (voided) {
    // One cursor per table, shared by the check and the replay; the plus sign keeps a suffixed
    // table apart from a plain one of the same name.
    std::vector<std::pair<std::string, std::unique_ptr<TTarvelTable>>> tables;
    auto cursorOf = [&](const TVoidRedoEntry& e) -> TTarvelTable& {
      const std::string name = e.Table + (e.Suffixed ? "+" : "");
      for (auto& [n, t] : tables)
        if (n == name) return *t;
      tables.emplace_back(name, OwnCursor(e.Table.c_str()));
      shell::OpenDataTable(tables.back().second.get(), e.Table, e.Suffixed);
      return *tables.back().second;
    };
    // done already when a field shows its value after (a commit is all
    // or nothing)
    bool inPlace = false;
    // The first telling entry decides. For a change from 10 to 14, a field at 14 means the commit
    // was made and 10 means it was not; 12 proves neither, so the next entry is tried. Entries
    // without a real change, or whose row is gone, say nothing.
    for (const TVoidRedoEntry& e : Marker.Redo().Entries()) {
      if (VoidRedoValue(e.Before) == VoidRedoValue(e.After)) continue;
      TTarvelTable& t = cursorOf(e);
      if (!FindVoidRedoRow(t, e)) continue;
      const double now = VoidRedoValue(Fld(t, e.Field)->AsFloat());
      if (now == VoidRedoValue(e.After)) {
        inPlace = true;
        break;
      }
      if (now == VoidRedoValue(e.Before)) break;
    }
    if (!inPlace) {
      shell::TFolderTransaction tx;
      for (const TVoidRedoEntry& e : Marker.Redo().Entries()) {
        TTarvelTable& t = cursorOf(e);
        tx.Cover(t);
        if (!FindVoidRedoRow(t, e)) continue;
        t.Edit();
        data::TField* f = Fld(t, e.Field);
        // The difference is applied, not the value after, so that later changes by others survive:
        // an entry from 10 to 14 turns a field now at 9 into 13. Two entries for one row add up in
        // the same way.
        const Currency change = shell::CurrFromReal(e.After) - shell::CurrFromReal(e.Before);
        f->SetAsFloat(shell::CurrToReal(shell::CurrFromReal(f->AsFloat()) + change));
        t.Post();
        t.CancelRange();
      }
      tx.Commit();
    }
  }
  // Reached only after a successful replay or when none was needed; an exception before this
  // leaves the marker for another attempt. The header was edited just for its lock, so the edit is
  // cancelled.
  Marker.Remove();
  if (found) headers->Cancel();
}

}  // namespace

int FinishLeftVoids() {
  // an archived period's tables are no void's
  if (!shell::FolderSettings().PrefijoHistoria.empty()) return 0;
  int done = 0;
  for (TLeftVoidMarker& marker : LeftVoidMarkers()) {
    // Each marker has its own try block, so one that fails does not hold up the rest. Markers
    // dropped without a replay count as taken up too.
    try {
      FinishLeftVoid(marker);
      ++done;
    } catch (const std::exception&) {
      // locked by another session now: left for the next opening
    }
  }
  return done;
}

}  // namespace tarvel::records
