/*
 * Voids one sale, purchase or return: checks that it may be voided, copies it to an archive
 * database, then takes back its accounts, payments, statistics, stock and serials. TDocumentVoid
 * carries out the run; its steps share table cursors and header values kept before the header is
 * zeroed, so their order is fixed. Changes gather in two transactions, the archive's committed
 * first and the data's second. A marker file written before both commits lets
 * RecoverInterruptedVoiding drop an archive copy whose voiding never reached the data. The other
 * public functions find documents, list series and prepare the archive.
 */
#include "app/maintenance/core/DocumentVoiding.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "app/maintenance/core/VoucherTemplateFile.h"
#include "app/records/core/PaymentEntry.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/CostRecord.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/FolderTransaction.h"
#include "app/shell/data/RangeTableRecord.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "engine/database/DataDirectory.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/FileOps.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {

namespace {

using data::TVariant;
using records::TPaymentEntries;

TVariant VoidInt(int Value) { return TVariant(Value); }

data::TField* VField(TTarvelTable& t, const std::string& Name) { return t.FieldByName(Name); }

// Each call gives a new cursor with its own position, index and range, so two of them can walk one
// table without disturbing each other. History chooses which open routine serves, and the caller
// owns the result.
std::unique_ptr<TTarvelTable> VoidCursor(const std::string& Base, bool History, bool Suffixed = false) {
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetName(Base);
  if (History) shell::OpenHistoryTable(t.get(), Base, Suffixed);
  else shell::OpenDataTable(t.get(), Base, Suffixed);
  return t;
}

// PrepareVoidArchive makes just these tables, so a table opened through ArchiveCursor has to be
// listed here.
const char* const kArchiveTables[] = {"SOperacionInv", "SDetalleInv", "SDetallePartes", "Sseriales"};

std::unique_ptr<TTarvelTable> ArchiveCursor(const std::string& Base) { return OpenVoidArchiveTable(Base); }

}  // namespace

// Base must name a layout that FindTableLayout knows, since its result is dereferenced at once.
// The table itself is expected to be there already; PrepareVoidArchive makes the missing ones.
std::unique_ptr<TTarvelTable> OpenVoidArchiveTable(const std::string& Base) {
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetName("FAnula" + Base);
  shell::SistemaFiles()->OpenTable(t.get(), shell::TableFileName(*shell::FindTableLayout(Base)), VoidArchiveFolder(),
                                   shell::SistemaFiles()->k7DataBaseIV, true);
  return t;
}

namespace {

using TVoidTransaction = shell::TFolderTransaction;

// The field's data type decides, not its meaning: VoidZeroMoneyFields therefore also clears
// percentages and exchange factors kept as float or currency. A value needed afterwards has to be
// read first.
bool VoidIsMoneyField(const data::TField& f) { return f.DataType() == data::ftFloat || f.DataType() == data::ftCurrency; }
bool VoidIsBlobField(const data::TField& f) {
  return f.DataType() == data::ftBlob || f.DataType() == data::ftMemo || f.DataType() == data::ftGraphic;
}

// Every field of Target but the autoincrement and BLOB kinds takes the
// value of Source's field of the same name (which must exist).
void VoidCopyFieldsByName(TTarvelTable& Source, TTarvelTable& Target) {
  for (int i = 0; i < Target.FieldCount(); ++i) {
    data::TField* f = Target.Fields()[i];
    // Autoincrement fields are left for the table to number its own rows. BLOB fields are copied
    // one by one through VoidCopyBlob, some of them only when a flag of the row says they exist.
    if (f->DataType() == data::ftAutoInc || VoidIsBlobField(*f)) continue;
    f->SetValue(Source.FieldByName(f->FieldName())->Value());
  }
}

void VoidCopyBlob(TTarvelTable& Source, TTarvelTable& Target, const std::string& Field) {
  shell::WriteBlob(Target, Field, shell::ReadBlob(Source, Field));
}

void VoidZeroMoneyFields(TTarvelTable& t) {
  for (int i = 0; i < t.FieldCount(); ++i)
    if (VoidIsMoneyField(*t.Fields()[i])) t.Fields()[i]->SetAsFloat(0);
}

// Decodes what the header's BLOB holds at the moment of the call, so it has to run before
// MarcarDocumento overwrites FTI_FORMADEPAGO.
TPaymentEntries VoidPaymentEntries(TTarvelTable& Headers) {
  const std::string bytes = shell::ReadBlob(Headers, "FTI_FORMADEPAGO");
  return records::DecodePaymentEntries(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The line break goes between lines and not after the last: "a" and "b" give "a\r\nb", and no
// lines give an empty text.
std::string VoidReasonText(const std::vector<std::string>& Lines) {
  std::string out;
  for (std::size_t i = 0; i < Lines.size(); ++i) out += (i ? "\r\n" : "") + Lines[i];
  return out;
}

// A fiscal period date of the session; a date that does not convert stops
// the voiding before any change.
double VoidPeriodDate(const std::string& Text) {
  TDateTime d = 0;
  if (!TryStrToDate(Text, d, GetFormatSettings()))
    throw shell::EConvertError("'" + Text + "' is not a valid date");
  return d;
}

double VoidMoney(TTarvelTable& t, const std::string& f) { return VField(t, f)->AsFloat(); }

std::string VoidMarkerPath() { return os::NativePath(VoidArchiveFolder() + kVoidMarkerFile); }

// The archive copy Number, when it is document Document of type Type:
// header, lines, parts and serials deleted in one transaction.
void DeleteVoidArchiveCopy(std::int32_t Number, int Type, const std::string& Document) {
  // The cursors and the transaction are its own, so this serves both Run after a failed commit and
  // RecoverInterruptedVoiding, which has no voiding object.
  auto op = ArchiveCursor("SOperacionInv");
  auto lines = ArchiveCursor("SDetalleInv");
  auto parts = ArchiveCursor("SDetallePartes");
  auto serials = ArchiveCursor("Sseriales");
  TVoidTransaction tx;
  for (TTarvelTable* t : {op.get(), lines.get(), parts.get(), serials.get()}) tx.Cover(*t);
  // Type and document number are compared as well as the key, so a row that holds Number for
  // another document is left alone. The return comes before any deletion, with nothing to undo.
  if (!op->FindKey({VoidInt(Number)}) || VField(*op, "FTI_TIPO")->AsInteger() != Type ||
      VField(*op, "FTI_DOCUMENTO")->AsString() != Document)
    return;
  op->Delete();
  lines->SetIndexName("FDI_KEYDELETE");
  lines->SetRange({VoidInt(Number)}, {VoidInt(Number)});
  // Delete leaves the cursor on the following row, so calling Next here would skip one.
  for (lines->First(); !lines->Eof();) lines->Delete();
  lines->CancelRange();
  parts->SetIndexName("FDC_KEYLINEA");
  parts->SetRange({VoidInt(Number)}, {VoidInt(Number)});
  for (parts->First(); !parts->Eof();) parts->Delete();
  parts->CancelRange();
  // No range is set on the serials: the whole table is walked and rows are picked by operation
  // number. Next is called just for a row that stays.
  for (serials->First(); !serials->Eof();) {
    if (VField(*serials, "FS_OPERACIONAUTOINCREMENT")->AsInteger() == Number) serials->Delete();
    else serials->Next();
  }
  tx.Commit();
}

// Writes four lines: archive number, document autoincrement, type and document number, for example
// "7\n120\n11\n00045\n". The document number comes last because it is free text, read back as a
// whole line.
void WriteVoidMarker(std::int32_t Archive, std::int32_t Document, int Type, const std::string& Number) {
  const std::string text = std::to_string(Archive) + "\n" + std::to_string(Document) + "\n" + std::to_string(Type) +
                           "\n" + Number + "\n";
  const std::string temp = VoidMarkerPath() + ".tmp";
  {
    // The file is closed at the end of the inner block, before ReplaceFile gives it the marker's
    // name. A write that stops halfway leaves a ".tmp" file, which recovery does not look at.
    os::TOSFile f;
    if (!f.Create(temp, false, false) ||
        f.Write(text.data(), static_cast<std::int64_t>(text.size()), 0) != static_cast<std::int64_t>(text.size()))
      throw std::runtime_error("No se pudo escribir " + temp);
  }
  if (!os::ReplaceFile(temp, VoidMarkerPath())) throw std::runtime_error("No se pudo escribir " + VoidMarkerPath());
}

// ---- the voiding of one document ------------------------------------------------------------

class TDocumentVoid {
 public:
  // Request is kept by reference and has to outlive the object. The ledger prefix and the stock
  // sign are worked out from the kind once, and the later steps build field and index names from
  // the prefix.
  explicit TDocumentVoid(const TVoidRequest& Request)
      : R(Request), FKind(Request.Kind), P(VoidLedgerPrefix(Request.Kind)), FSign(VoidStockSign(Request.Kind)) {}
  TVoidResult Run();

 private:
  // AfterStep may throw to stop the voiding. After the first five steps nothing has been committed
  // yet; at "archivo" the exception passes through the rollback in Run, which also removes the
  // archive copy.
  void Step(const char* Name) {
    if (R.AfterStep) R.AfterStep(Name);
  }
  // kNoSeries stands for documents without a series: it matches an empty RowSeries, not a row
  // holding that same text.
  bool SeriesMatch(const std::string& RowSeries) const {
    if (R.Series.Text == kNoSeries) return RowSeries.empty();
    return R.Series.Text == RowSeries;
  }
  bool ExistenLineas();
  bool FindLedgerEntry();
  bool VerificarSaldos();
  bool VerificarFinanciamiento();
  bool VerificarNotasCredito(std::string& Reason);
  bool VerificarEnsamblados();
  void CopiarAnulacion();
  void AnularCuentas();
  void AnularPagos();
  void LiberarFormaPago(const records::TPaymentEntry& Entry);
  void MarcarDocumento();
  void RestaurarAdelantos(const TPaymentEntries& Entries);
  void ReversarLineas();
  void UpdateExistencia(bool First, int Part, double Quantity, const std::string& Code);
  void ReversarPartes();
  void AnularOperacionesOrigen(int Type, const std::string& Number);
  void ReversarSeriales(const std::string& Code);
  void BorrarSerialLocal(const std::string& Code, const std::string& Serial);
  void ActualizarCostoPromedio(const std::string& Code, double Capacity);
  double ExistenciaTotal(const std::string& Code, double Capacity);
  void ActualizarEstadistica(int Value, const std::string& Code, char RowKind, const TStatAmounts& Amounts);
  TLineAmounts LineValues();

  const TVoidRequest& R;
  int FKind;
  std::string P;
  int FSign;
  // FData covers the company's tables and FArchive the archive's. They commit separately, which is
  // why Run needs the marker. Being declared before the cursors, they are destroyed after them.
  TVoidTransaction FData, FArchive;
  std::unique_ptr<TTarvelTable> H, L, Parts, Ledger, Ret, Inv, Stock, Fixed, Serials, LocalSerials, Forms, Flags,
      Cards, System;
  // Null until the checks have passed and PrepareVoidArchive has run.
  std::unique_ptr<TTarvelTable> AOp, ADet, APar, ASer;
  // The header values the later steps use (kept by MarcarDocumento).
  std::int32_t D = 0, A = 0;
  // Run fills FDocument, FResponsible and FType; MarcarDocumento fills the seller and the values
  // below before it zeroes the header. ReversarLineas needs them after that.
  std::string FDocument, FResponsible, FSeller;
  int FWarehouse = 0, FMoneda = 0, FMonedaPago = 0, FType = 0;
  double FPct1 = 0, FPct2 = 0, FFactor = 0;
  bool FNoStatistics = false;
  // Decoded by AnularPagos and used again by MarcarDocumento for the retention and card
  // statistics, so AnularPagos has to come first.
  TPaymentEntries FEntries{};
};

// Opens the tables, locks the header, runs the checks and then the five steps, all before either
// commit. NotFound, Posted and Refused come back as outcomes with no data changed; a failure while
// writing comes out as an exception. The kind decides whether the lines, ledger and retentions are
// those of sales or of purchases.
TVoidResult TDocumentVoid::Run() {
  TVoidResult result;
  const bool sales = IsSalesKind(FKind);
  H = VoidCursor("SOperacionInv", true);
  L = VoidCursor(sales ? "SDetalleVenta" : "SDetalleCompra", true);
  Parts = VoidCursor("SDetallePartes", true);
  Ledger = VoidCursor(sales ? "Scuentasxcobrar" : "Scuentasxpagar", true);
  Ret = VoidCursor(sales ? "SRetencioncliente" : "SRetencionProveedor", true);
  Inv = VoidCursor("Sinventario", false, true);
  Stock = VoidCursor("SinvDep", true, true);
  Fixed = VoidCursor("SFixed", false, true);
  Serials = VoidCursor("Sseriales", false, true);
  LocalSerials = VoidCursor("Sseriales", false, true);
  Forms = VoidCursor("SFormasPago", false);
  Flags = VoidCursor("SFormasPagoFlag", false);
  Cards = VoidCursor("Starjetas", false);
  System = VoidCursor("SSistema", false);
  for (TTarvelTable* t : {H.get(), L.get(), Parts.get(), Ledger.get(), Ret.get(), Inv.get(), Stock.get(),
                          Fixed.get(), Serials.get(), LocalSerials.get(), Forms.get(), Flags.get(), Cards.get()})
    FData.Cover(*t);
  // The switch is read from the first record. A table without the field, or without records,
  // leaves the statistics on.
  System->First();
  if (data::TField* f = System->FindField("NO_USEESTADISTICAS")) FNoStatistics = !System->Eof() && f->AsBoolean();

  H->SetIndexName(std::string());
  if (!H->FindKey({VoidInt(R.Autoincrement)})) {
    result.Outcome = TVoidOutcome::NotFound;
    return result;
  }
  H->Edit();  // the header's lock, held until the end
  D = R.Autoincrement;
  FDocument = VField(*H, "FTI_DOCUMENTO")->AsString();
  FResponsible = VField(*H, "FTI_RESPONSABLE")->AsString();
  FType = VField(*H, "FTI_TIPO")->AsInteger();

  static const std::vector<TNodoContabilizado> kNoTemplates;
  if (!NotPostedByTemplates(R.Templates ? *R.Templates : kNoTemplates, FKind,
                            VField(*H, "FTI_FECHAEMISION")->AsDateTime())) {
    H->Cancel();
    result.Outcome = TVoidOutcome::Posted;
    return result;
  }
  std::string reason;
  // The checks stop at the first that fails. Only VerificarNotasCredito fills reason, so a refusal
  // by another check returns an empty Reason.
  if (!ExistenLineas() || !VerificarSaldos() || !VerificarNotasCredito(reason) || !VerificarEnsamblados()) {
    H->Cancel();
    result.Outcome = TVoidOutcome::Refused;
    result.Reason = reason;
    return result;
  }

  // Comes after the checks, so a refused voiding makes no archive folder or tables.
  PrepareVoidArchive();
  AOp = ArchiveCursor("SOperacionInv");
  ADet = ArchiveCursor("SDetalleInv");
  APar = ArchiveCursor("SDetallePartes");
  ASer = ArchiveCursor("Sseriales");
  for (TTarvelTable* t : {AOp.get(), ADet.get(), APar.get(), ASer.get()}) FArchive.Cover(*t);

  // The archive copy is taken first, while header, lines, parts and serials are whole. The
  // accounts and payments read header amounts that MarcarDocumento then zeroes. ReversarLineas
  // comes last because it uses the factor, percentages and seller kept by MarcarDocumento and
  // deletes the lines.
  CopiarAnulacion();
  Step("CopiarAnulacion");
  AnularCuentas();
  Step("AnularCuentas");
  AnularPagos();
  Step("AnularPagos");
  MarcarDocumento();
  Step("MarcarDocumento");
  ReversarLineas();
  Step("ReversarLineas");

  // Written once A is known and before either commit. If the program stops after this point,
  // RecoverInterruptedVoiding finds the marker and tells from the header whether the data were
  // voided.
  WriteVoidMarker(A, D, FType, FDocument);
  try {
    // The archive goes first: a stop between the two commits then leaves a surplus copy, which can
    // be deleted. The other order could leave a voided document without a copy.
    FArchive.Commit();
  } catch (...) {
    os::DeleteFile(VoidMarkerPath());
    throw;
  }
  try {
    Step("archivo");
    FData.Commit();
  } catch (...) {
    // the data stay as they were: the archive copy goes again
    FData.Rollback();
    // The archive cursors are let go before DeleteVoidArchiveCopy opens its own on the same
    // tables.
    AOp.reset();
    ADet.reset();
    APar.reset();
    ASer.reset();
    DeleteVoidArchiveCopy(A, FType, FDocument);
    os::DeleteFile(VoidMarkerPath());
    throw;
  }
  // Deleted only after the data are committed. Should it remain, recovery finds kVoidedContact on
  // the header and keeps the archive copy.
  os::DeleteFile(VoidMarkerPath());
  result.ArchiveNumber = A;
  return result;
}

// A range without rows is at Eof as soon as it is set, so no walk is needed. A document without
// lines is refused.
bool TDocumentVoid::ExistenLineas() {
  L->SetIndexName("FDI_KEYDELETE");
  L->SetRange({VoidInt(D)}, {VoidInt(D)});
  const bool any = !L->Eof();
  L->CancelRange();
  return any;
}

// On true, Ledger stands on the entry: VerificarSaldos reads its balances and AnularCuentas
// deletes it.
bool TDocumentVoid::FindLedgerEntry() {
  // The receivables and payables keep no series of their own: the
  // document's entry is the first of the client's rows for its number.
  Ledger->SetIndexName(P + "KEYPAGOSFACT");
  return Ledger->FindKey({TVariant(FResponsible), TVariant(FDocument)});
}

// Holds the document's balance against its account, then asks that the issue date lie within the
// session's period, both ends included. A balance that fails returns before the period dates are
// converted, a step that can throw.
bool TDocumentVoid::VerificarSaldos() {
  bool b = true;
  const double saldo = VoidMoney(*H, "FTI_SALDOOPERACION");
  if ((FKind == kVoidSale || FKind == kVoidPurchase) && saldo > 0) {
    if (!FindLedgerEntry()) {
      b = false;
    } else {
      // A foreign-currency balance above 0 takes precedence: with SALDOMONEDAEXT 100 and
      // SALDODOCUMENTO 3600, saldo is compared with 100. With SALDOMONEDAEXT 0 it is compared with
      // SALDODOCUMENTO.
      const double ext = VoidMoney(*Ledger, P + "SALDOMONEDAEXT");
      b = ext > 0 ? shell::CompareReals(0, saldo, ext) : shell::CompareReals(0, saldo, VoidMoney(*Ledger, P + "SALDODOCUMENTO"));
    }
  } else if (FKind == kVoidSale && VoidMoney(*H, "FTI_SALDOFINANCIAR") > 0) {
    b = VerificarFinanciamiento();
  } else if (FKind == kVoidSaleReturn || FKind == kVoidPurchaseReturn) {
    Ledger->SetIndexName(P + "KEYTIPO");
    // The same pair of row types, 7 for a sale return and 8 for a purchase return, is used by
    // AnularCuentas to find the row it deletes. The first row naming this document decides; when
    // none does, b stays true.
    const int type = FKind == kVoidSaleReturn ? 7 : 8;
    Ledger->SetRange({TVariant(FResponsible), VoidInt(type)}, {TVariant(FResponsible), VoidInt(type)});
    for (Ledger->First(); !Ledger->Eof(); Ledger->Next()) {
      if (VField(*Ledger, P + "DOCUMENTOORIGEN")->AsString() != FDocument) continue;
      b = shell::CompareReals(0, VoidMoney(*Ledger, P + "SALDODOCUMENTO"), VoidMoney(*Ledger, P + "MONTODOCUMENTO"));
      break;
    }
    Ledger->CancelRange();
  }
  if (!b) return false;
  const auto& s = shell::SessionSettings();
  const double date = VField(*H, "FTI_FECHAEMISION")->AsDateTime();
  const double from = VoidPeriodDate(s.FechaInicioPeriodo), to = VoidPeriodDate(s.FechaFinPeriodo);
  return date >= from && date <= to;
}

// Looks at the type 3 rows of the document, whose balance and amount must satisfy CompareReals.
// One failing row ends the walk with false; no such row at all gives true.
bool TDocumentVoid::VerificarFinanciamiento() {
  Ledger->SetIndexName("FCC_KEYNUMERO2");
  Ledger->SetRange({TVariant(FResponsible), TVariant(FDocument)}, {TVariant(FResponsible), TVariant(FDocument)});
  bool b = true;
  for (Ledger->First(); !Ledger->Eof() && b; Ledger->Next())
    if (VField(*Ledger, "FCC_TIPOTRANSACCION")->AsInteger() == 3 &&
        !shell::CompareReals(0, VoidMoney(*Ledger, "FCC_SALDODOCUMENTO"), VoidMoney(*Ledger, "FCC_MONTODOCUMENTO")))
      b = false;
  Ledger->CancelRange();
  return b;
}

// Refuses a sale return whose FTI_TIPOOPERACIONORIGEN is 1 and fills Reason for the caller to
// show. Other kinds pass without a look at the header.
bool TDocumentVoid::VerificarNotasCredito(std::string& Reason) {
  if (FKind != kVoidSaleReturn || VField(*H, "FTI_TIPOOPERACIONORIGEN")->AsInteger() != 1) return true;
  Reason = "\rTiene " + shell::SessionSettings().NameNCCliente + " Aplicadas.";
  return false;
}

// A sale is refused when one line meets all three conditions: an item of classification 2, an
// origin document of type 13, and status 4 for that origin. The lines are walked twice, first to
// count them for the percentage and then to test them.
bool TDocumentVoid::VerificarEnsamblados() {
  if (FKind != kVoidSale) return true;
  L->SetIndexName("FDI_KEYDELETE");
  L->SetRange({VoidInt(D)}, {VoidInt(D)});
  const auto meter = [this](int Percent) {
    if (R.CheckProgress) R.CheckProgress(Percent);
  };
  // Sends -1 on each way out of the check, also when CheckProgress throws. Exceptions of that last
  // call are swallowed, since one leaving a destructor would end the program.
  struct THideMeter {
    const decltype(meter)& Show;
    ~THideMeter() {
      try {
        Show(-1);
      } catch (...) {
      }
    }
  } hide{meter};
  int total = 0;
  for (L->First(); !L->Eof(); L->Next()) ++total;
  meter(0);
  bool b = true;
  int done = 0;
  for (L->First(); !L->Eof() && b; L->Next()) {
    if (Inv->FindKey({TVariant(VField(*L, "FDI_CODIGO")->AsString())}) &&
        VField(*Inv, "FI_CLASIFICACION")->AsInteger() == 2 && VField(*L, "FDI_TIPODOCUMENTOORIGEN")->AsInteger() == 13 &&
        VField(*L, "FDI_STATUSDOCUMENTOORIGEN")->AsInteger() == 4)
      b = false;
    // Three lines give 33, 66 and 100. The division cannot meet a total of 0, because this line
    // runs only when the range holds a row.
    meter(++done * 100 / total);
  }
  L->CancelRange();
  return b;
}

// Copies the header first, then the visible lines with their serials, then the parts. The copies
// are tied to the new archive number A in place of D, while the rows they come from stay
// unchanged.
void TDocumentVoid::CopiarAnulacion() {
  AOp->Append();
  VoidCopyFieldsByName(*H, *AOp);
  VField(*AOp, "FTI_PERSONACONTACTO")
      ->SetAsString(VField(*H, "FTI_PERSONACONTACTO")->AsString() + " " + shell::SessionSettings().FechaTrabajo);
  if (VField(*AOp, "FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean()) VoidCopyBlob(*H, *AOp, "FTI_PLANILLAIMPORTACION");
  for (const char* f : {"FTI_FORMADEPAGO", "FTI_DETALLE", "FTI_DIRECCIONDESPACHO", "FTI_CREDICARD"})
    VoidCopyBlob(*H, *AOp, f);
  shell::WriteBlob(*AOp, "FTI_DETALLECOMENTARIO", VoidReasonText(R.Reason));
  AOp->Post();
  // The archive table numbers its own header, so A is known only after Post. The lines, serials
  // and parts below cannot be linked before that.
  A = VField(*AOp, "FTI_AUTOINCREMENT")->AsInteger();

  L->SetIndexName("FDI_KEYDELETE");
  L->SetRange({VoidInt(D)}, {VoidInt(D)});
  for (L->First(); !L->Eof(); L->Next()) {
    if (!VField(*L, "FDI_VISIBLE")->AsBoolean()) continue;
    ADet->Append();
    VoidCopyFieldsByName(*L, *ADet);
    VoidCopyBlob(*L, *ADet, "FDI_MEMODETALLE");
    if (VField(*L, "FDI_EXISTEDETALLEDECOSTOS")->AsBoolean()) VoidCopyBlob(*L, *ADet, "FDI_DETALLECOSTOSIMPORTACION");
    if (VField(*L, "FDI_EXISTEDETALLEIMPORTACION")->AsBoolean())
      VoidCopyBlob(*L, *ADet, "FDI_DETALLEPLANILLAIMPORTACION");
    // VoidCopyFieldsByName has just put D here. Without A the line would not belong to the archive
    // header, and DeleteVoidArchiveCopy would not find it.
    VField(*ADet, "FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(A);
    ADet->Post();
    if (VField(*L, "FDI_USASERIALES")->AsBoolean() || VField(*L, "FDI_PARTESUSANSERIALES")->AsBoolean()) {
      const std::string saved = Serials->IndexName();
      Serials->SetIndexName("FS_KEYLOAD");
      // A serial is tied to its line by two numbers, the line's FDI_SERIALNUMBER and the
      // operation. No item code is compared, so the serials of a composed item's parts are copied
      // along with the line's own.
      const int line = VField(*L, "FDI_SERIALNUMBER")->AsInteger();
      Serials->SetRange({VoidInt(line), VoidInt(D)}, {VoidInt(line), VoidInt(D)});
      for (Serials->First(); !Serials->Eof(); Serials->Next()) {
        ASer->Append();
        VoidCopyFieldsByName(*Serials, *ASer);
        VField(*ASer, "FS_OPERACIONAUTOINCREMENT")->SetAsInteger(A);
        ASer->Post();
      }
      Serials->CancelRange();
      Serials->SetIndexName(saved);
    }
  }
  L->CancelRange();

  Parts->SetIndexName("FDC_KEYLINEA");
  Parts->SetRange({VoidInt(D)}, {VoidInt(D)});
  for (Parts->First(); !Parts->Eof(); Parts->Next()) {
    APar->Append();
    VoidCopyFieldsByName(*Parts, *APar);
    VField(*APar, "FDC_AUTOINCOPERACION")->SetAsInteger(A);
    APar->Post();
  }
  Parts->CancelRange();
}

// A sale or purchase loses its own entry, the entries closed under that entry's unique code and,
// for a financed sale, the type 3 rows of the document. A return loses just the first row that
// names it as origin.
void TDocumentVoid::AnularCuentas() {
  if (FKind == kVoidSale || FKind == kVoidPurchase) {
    if (FindLedgerEntry()) {
      // Copied before Delete, after which the cursor no longer stands on this entry.
      const std::string unique = VField(*Ledger, P + "CODIGOUNICO")->AsString();
      Ledger->Delete();
      // An entry without a unique code closes nothing (a range on the
      // empty code would take the client's other entries).
      if (!unique.empty() && unique != "0") {
        Ledger->SetIndexName(P + "KEYCIERRE");
        Ledger->SetRange({TVariant(FResponsible), TVariant(unique)}, {TVariant(FResponsible), TVariant(unique)});
        for (Ledger->First(); !Ledger->Eof();) Ledger->Delete();
        Ledger->CancelRange();
      }
    }
    if (FKind == kVoidSale && VoidMoney(*H, "FTI_SALDOFINANCIAR") > 0) {
      Ledger->SetIndexName("FCC_KEYNUMERO2");
      Ledger->SetRange({TVariant(FResponsible), TVariant(FDocument)}, {TVariant(FResponsible), TVariant(FDocument)});
      for (Ledger->First(); !Ledger->Eof();) {
        if (VField(*Ledger, "FCC_TIPOTRANSACCION")->AsInteger() == 3) Ledger->Delete();
        else Ledger->Next();
      }
      Ledger->CancelRange();
    }
    return;
  }
  Ledger->SetIndexName(P + "KEYTIPO");
  const int type = FKind == kVoidSaleReturn ? 7 : 8;
  Ledger->SetRange({TVariant(FResponsible), VoidInt(type)}, {TVariant(FResponsible), VoidInt(type)});
  for (Ledger->First(); !Ledger->Eof(); Ledger->Next()) {
    if (VField(*Ledger, P + "DOCUMENTOORIGEN")->AsString() != FDocument) continue;
    Ledger->Delete();
    break;
  }
  Ledger->CancelRange();
}

// Frees the payment forms marked Additional 1, for sales and purchases only, then blanks the
// retentions if some entry has Kind 4. Retention rows are not deleted: their amounts become 0 and
// their description says that the document was voided.
void TDocumentVoid::AnularPagos() {
  FEntries = VoidPaymentEntries(*H);
  if (FKind == kVoidSale || FKind == kVoidPurchase)
    for (const records::TPaymentEntry& e : FEntries)
      if (e.Additional == 1) LiberarFormaPago(e);
  const bool retention =
      std::any_of(FEntries.begin(), FEntries.end(), [](const records::TPaymentEntry& e) { return e.Kind == 4; });
  if (!retention) return;
  Ret->SetIndexName(P + "KEYNUMERO2");
  Ret->SetRange({TVariant(FResponsible), TVariant(FDocument)}, {TVariant(FResponsible), TVariant(FDocument)});
  for (Ret->First(); !Ret->Eof(); Ret->Next()) {
    const bool belongs = !R.Series.InUse || SeriesMatch(VField(*Ret, P + "DOCUMENTOORIGEN")->AsString());
    if (!belongs || VField(*Ret, P + "TIPOTRANSACCION")->AsInteger() != FType) continue;
    Ret->Edit();
    VField(*Ret, P + "DESCRIPCIONMOV")->SetAsString("***DOCUMENTO " + FDocument + " ANULADO***");
    VoidZeroMoneyFields(*Ret);
    Ret->Post();
  }
  Ret->CancelRange();
}

// Deletes the flag row of one payment when its form has PG_UNICO set; a missing form or flag row
// changes nothing. The first key value is 0 for a sale and 1 for a purchase, the two kinds
// AnularPagos calls this for.
void TDocumentVoid::LiberarFormaPago(const records::TPaymentEntry& Entry) {
  if (!Forms->FindKey({VoidInt(Entry.Kind)}) || !VField(*Forms, "PG_UNICO")->AsBoolean()) return;
  const int origin = VField(*Forms, "PG_ORIGENPAGO")->AsInteger();
  if (Flags->FindKey({VoidInt(FKind == kVoidSale ? 0 : 1), VoidInt(Entry.Kind), VoidInt(origin),
                      TVariant(Entry.Institution), TVariant(Entry.Detail)}))
    Flags->Delete();
}

// Works in three stages that cannot be swapped: keep the header values the later steps need, take
// back the statistics from the amounts still in place, then blank the header. It relies on the
// edit that Run opened on H and closes it with Post.
void TDocumentVoid::MarcarDocumento() {
  const bool sales = IsSalesKind(FKind);
  FPct1 = VoidMoney(*H, "FTI_DESCUENTO1PORCENT");
  FPct2 = VoidMoney(*H, "FTI_DESCUENTO2PORCENT");
  FMoneda = VField(*H, "FTI_MONEDA")->AsInteger();
  FMonedaPago = VField(*H, "FTI_MONEDAPAGO")->AsInteger();
  FFactor = VoidMoney(*H, "FTI_FACTORCAMBIO");
  FWarehouse = VField(*H, "FTI_DEPOSITOSOURCE")->AsInteger();
  FSeller = VField(*H, "FTI_VENDEDORASIGNADO")->AsString();

  // the header statistics, while the header holds its amounts
  THeaderAmounts h;
  h.TotalNeto = VoidMoney(*H, "FTI_TOTALNETO");
  h.Flete = VoidMoney(*H, "FTI_FLETEMONEDA");
  h.Impuesto1 = VoidMoney(*H, "FTI_IMPUESTO1MONTO");
  h.Impuesto2 = VoidMoney(*H, "FTI_IMPUESTO2MONTO");
  h.Saldo = VoidMoney(*H, "FTI_SALDOOPERACION");
  h.Descuento1 = VoidMoney(*H, "FTI_DESCUENTO1MONTO");
  h.Descuento2 = VoidMoney(*H, "FTI_DESCUENTO2MONTO");
  h.CostoVenta = VoidMoney(*H, "FTI_COSTODEVENTA");
  // Negative retentions count as 0 instead of lowering the sum: entries of 50 and -20 give 50.
  for (const records::TPaymentEntry& e : FEntries)
    if (e.Kind == 4) h.Retenciones += std::max(0.0, shell::CurrToReal(e.NationalAmount));
  const TStatAmounts header = HeaderStatAmounts(h);
  if (sales) {
    ActualizarEstadistica(0, VField(*H, "FTI_ZONAVENTA")->AsString(), '2', header);
    ActualizarEstadistica(0, FResponsible, '9', header);
    for (const records::TPaymentEntry& e : FEntries) {
      if (e.Kind != 3 || e.NationalAmount <= 0 || !Cards->FindKey({TVariant(e.Institution)})) continue;
      TStatAmounts card;
      card.NT = shell::CurrToReal(e.NationalAmount);
      // A card payment of 200 with FTJ_RETENCION 5 hands 200 * 5 / 100 = 10 to RoundCurrency.
      card.RT = shell::CurrToReal(shell::RoundCurrency(
          1, 0, true, shell::CurrFromReal(card.NT * VoidMoney(*Cards, "FTJ_RETENCION") / 100)));
      card.T = shell::CurrToReal(
          ImpuestoTarjeta(shell::ReadComisionesVolumen(Cards.get(), "FTJ_TABLADEIMPUESTO"), e.NationalAmount));
      ActualizarEstadistica(0, e.Institution, 'C', card);
    }
  } else {
    ActualizarEstadistica(0, FResponsible, 'A', header);
  }

  for (const char* f : {"FTI_RIFCLIENTE", "FTI_NITCLIENTE", "FTI_TELEFONOCONTACTO"}) VField(*H, f)->SetAsString("");
  // RecoverInterruptedVoiding recognises a voided header by exactly this text, so it has to be
  // committed together with the other changes and not earlier.
  VField(*H, "FTI_PERSONACONTACTO")->SetAsString(kVoidedContact);
  shell::WriteBlob(*H, "FTI_DETALLECOMENTARIO", VoidReasonText(R.Reason));
  // std::stoi throws invalid_argument for text without a number and out_of_range for one too large
  // for int; both derive from logic_error.
  try {
    VField(*H, "FTI_USER")->SetAsInteger(std::stoi(shell::SessionUser().UserCode));
  } catch (const std::logic_error&) {
    // a user code that is no number leaves the field as it is
  }
  // This clears the exchange factor and discount percentages too, which is why FFactor, FPct1 and
  // FPct2 were read above. The payment BLOB is not a money field, so the advances can still be
  // decoded from it on the next line.
  VoidZeroMoneyFields(*H);
  RestaurarAdelantos(VoidPaymentEntries(*H));
  // Overwritten only after RestaurarAdelantos has read the entries. The block keeps its full size,
  // filled with zero bytes.
  shell::WriteBlob(*H, "FTI_FORMADEPAGO", std::string(records::kPaymentBlockSize, '\0'));
  H->Post();
}

// Gives back to each advance the amount this document had used. An advance is an entry of Kind 6
// whose Detail is its document number; entries without a positive amount, a Detail or a ledger row
// are passed over.
void TDocumentVoid::RestaurarAdelantos(const TPaymentEntries& Entries) {
  const std::string saved = Ledger->IndexName();
  Ledger->SetIndexName(P + "KEYPAGOSFACT");
  const std::string& national = shell::SessionSettings().MonedaDefecto;
  for (const records::TPaymentEntry& e : Entries) {
    if (e.Kind != 6 || e.NationalAmount <= 0 || e.Detail.empty()) continue;
    if (!Ledger->FindKey({TVariant(FResponsible), TVariant(e.Detail), VoidInt(6)})) continue;
    const double m = shell::CurrToReal(e.NationalAmount);
    Ledger->Edit();
    data::TField* balance = VField(*Ledger, P + "SALDODOCUMENTO");
    if (!national.empty() && std::to_string(FMoneda) != national) {
      // In a foreign currency, 100 at FFactor 36 adds 3600 to the balance and 100 to the foreign
      // balance; a factor of 0 counts as 1. With an empty MonedaDefecto the plain branch serves
      // and adds 100.
      balance->SetAsFloat(balance->AsFloat() + m * (FFactor == 0 ? 1 : FFactor));
      data::TField* ext = VField(*Ledger, P + "SALDOMONEDAEXT");
      ext->SetAsFloat(ext->AsFloat() + m);
    } else {
      balance->SetAsFloat(balance->AsFloat() + m);
    }
    // Both values go to Currency and back, so they are compared at its precision without float
    // residue. When CompareReals does not accept them the edit is cancelled and the advance keeps
    // its old balance.
    const double newBalance = shell::CurrToReal(shell::CurrFromReal(balance->AsFloat()));
    const double original = shell::CurrToReal(shell::CurrFromReal(VoidMoney(*Ledger, P + "MONTOORIGINAL")));
    if (shell::CompareReals(5, newBalance, original)) Ledger->Post();
    else Ledger->Cancel();
  }
  Ledger->SetIndexName(saved);
}

// Reads the line on which L stands, so it has to be called before ReversarLineas deletes that
// line.
TLineAmounts TDocumentVoid::LineValues() {
  TLineAmounts l;
  l.Cantidad = VoidMoney(*L, "FDI_CANTIDAD");
  l.UndDescarga = VoidMoney(*L, "FDI_UNDDESCARGA");
  l.UndCapacidad = VoidMoney(*L, "FDI_UNDCAPACIDAD");
  l.UndDetallada = VField(*L, "FDI_UNDDETALLADA")->AsBoolean();
  l.PrecioConDescuento = VoidMoney(*L, "FDI_PRECIOCONDESCUENTO");
  l.CostoVentas = VoidMoney(*L, "FDI_COSTODEVENTAS");
  l.DescuentoParcial = VoidMoney(*L, "FDI_DESCUENTOPARCIAL");
  l.CostoOperacion = VoidMoney(*L, "FDI_COSTOOPERACION");
  l.MontoComision = VoidMoney(*L, "FDI_MONTOCOMISION");
  return l;
}

// Each pass handles the first line left in the range and deletes it, and the loop ends when the
// range is empty. The stock, serial and statistics methods read their values from L, so Delete has
// to come after them.
void TDocumentVoid::ReversarLineas() {
  const bool sales = IsSalesKind(FKind);
  L->SetIndexName("FDI_KEYDELETE");
  L->SetRange({VoidInt(D)}, {VoidInt(D)});
  const int total = L->RecordCount();
  int done = 0;
  if (R.Progress) R.Progress(0, total);
  for (L->First(); !L->Eof(); L->First()) {
    const std::string code = VField(*L, "FDI_CODIGO")->AsString();
    // An item of classification 2 is undone through its parts and the operations that have this
    // document as origin; other items, and codes no longer in the inventory, take the branch
    // below.
    if (Inv->FindKey({TVariant(code)}) && VField(*Inv, "FI_CLASIFICACION")->AsInteger() == 2) {
      ReversarPartes();
      const std::string number = VField(*L, "FDI_DOCUMENTO")->AsString();
      AnularOperacionesOrigen(2, number);
      AnularOperacionesOrigen(3, number);
    } else {
      // A sale line is converted to stock units: FDI_CANTIDAD 2 with FDI_UNDDESCARGA 12 moves 24.
      // A purchase line of 2 moves 2.
      const double quantity = sales ? VoidMoney(*L, "FDI_CANTIDAD") * VoidMoney(*L, "FDI_UNDDESCARGA") : VoidMoney(*L, "FDI_CANTIDAD");
      UpdateExistencia(false, 0, quantity, code);
      if (VField(*L, "FDI_USASERIALES")->AsBoolean()) ReversarSeriales(code);
    }
    L->Delete();
    if (R.Progress) R.Progress(++done, total);
  }
  L->CancelRange();
}

// With Part 0 this reverses the item of the current line; with Part 1, a component on which the
// Parts cursor stands. Items missing from the inventory, or of a classification other than 0 and
// 3, return before stock or statistics are touched. First matters for components only.
void TDocumentVoid::UpdateExistencia(bool First, int Part, double Quantity, const std::string& Code) {
  if (!Inv->FindKey({TVariant(Code)})) return;
  const int classification = VField(*Inv, "FI_CLASIFICACION")->AsInteger();
  if (classification != 0 && classification != 3) return;
  const int handling = VField(*Inv, "FI_MANEJOINVENTARIO")->AsInteger();
  const std::string itemCode = VField(*Inv, "FI_CODIGO")->AsString();
  const std::string category = VField(*Inv, "FI_CATEGORIA")->AsString();
  const double capacity = VoidMoney(*Inv, "FI_CAPACIDAD");
  const bool itemSerials = VField(*Inv, "FI_SERIALES")->AsBoolean();
  const std::string field = VField(*L, "FDI_UNDDETALLADA")->AsBoolean() ? "FT_EXISTENCIADETALLADA" : "FT_EXISTENCIA";
  const int lineWarehouse = VField(*L, "FDI_DEPOSITOSOURCE")->AsInteger();
  const std::string warehouse = std::to_string(lineWarehouse != 0 ? lineWarehouse : FWarehouse);
  const std::string lot = VField(*L, "FDI_LOTE")->AsString();
  const int lotRandom = VField(*L, "FDI_LOTERANDOM")->AsInteger();
  bool found = false;
  // The handling decides how much of the key identifies a stock row: 0 needs item and warehouse, 1
  // adds the lot and its number, 2 adds the lot alone.
  switch (handling) {
    case 0: found = Stock->FindKey({VoidInt(4), TVariant(Code), TVariant(warehouse)}); break;
    case 1: found = Stock->FindKey({VoidInt(4), TVariant(Code), TVariant(warehouse), TVariant(lot), VoidInt(lotRandom)}); break;
    case 2: found = Stock->FindKey({VoidInt(4), TVariant(Code), TVariant(warehouse), TVariant(lot)}); break;
    default: break;
  }
  if (found) {
    Stock->Edit();
    // FSign gives the direction for the kind: from a stock of 10, a Quantity of 4 leads to 14 when
    // FSign is 1 and to 6 when it is -1.
    VField(*Stock, field)->SetAsFloat(VoidMoney(*Stock, field) + FSign * Quantity);
    Stock->Post();
  } else {
    shell::SistemaFiles()->AuditDeposit("QuenzUnitAnularForm.UpdateExistencia", 1290, 0, 0, lineWarehouse);
    Stock->Append();
    VField(*Stock, "FT_TIPO")->SetAsInteger(4);
    VField(*Stock, "FT_CODIGOPRODUCTO")->SetAsString(Code);
    VField(*Stock, "FT_CODIGODEPOSITO")->SetAsString(std::to_string(lineWarehouse));
    VField(*Stock, "FT_LOTE")->SetAsString(lot);
    VField(*Stock, "FT_LOTEAUTOINCREMENT")->SetAsInteger(lotRandom);
    VField(*Stock, "FT_VISIBLE")->SetAsBoolean(true);
    VField(*Stock, field)->SetAsFloat(FSign * Quantity);
    Stock->Post();
  }

  const bool sales = IsSalesKind(FKind);
  const TLineAmounts line = LineValues();
  const std::string currency = std::to_string(FMoneda);
  std::string seller = VField(*L, "FDI_VENDEDORASIGNADO")->AsString();
  // A line without a seller of its own counts for the header's seller, kept by MarcarDocumento.
  if (seller.empty()) seller = FSeller;
  if (Part == 0) {
    // Has to follow the stock Post above, because ExistenciaTotal sums the stock rows as they
    // stand after this line's reversal.
    if (FKind == kVoidPurchase && handling != 1) ActualizarCostoPromedio(itemCode, capacity);
    const TStatAmounts amounts = LineStatAmounts(sales, line, FPct1, FPct2);
    ActualizarEstadistica(0, category, '1', amounts);
    ActualizarEstadistica(0, std::to_string(lineWarehouse), '3', amounts);
    ActualizarEstadistica(0, itemCode, 'B', amounts);
    ActualizarEstadistica(0, currency, '4', CurrencyStatAmounts(sales, line, FPct1, FPct2));
    ActualizarEstadistica(0, seller, '5', SellerStatAmounts(line, FPct1, FPct2));
    return;
  }
  // v goes with the component and w, further down, with the composed product. They are always
  // opposite: 2 and 1 for a sale return, 1 and 2 for the other kinds.
  const int v = FKind == kVoidSaleReturn ? 2 : 1;
  if (itemSerials) ReversarSeriales(itemCode);
  TStatAmounts part;
  part.Q = VoidMoney(*Parts, "FDC_CANTIDAD");
  part.NT = part.Q * VoidMoney(*Parts, "FDC_COSTOOPERACION");
  ActualizarEstadistica(v, itemCode, 'B', part);
  ActualizarEstadistica(v, category, '1', part);
  ActualizarEstadistica(v, std::to_string(lineWarehouse), '3', part);
  ActualizarEstadistica(v, currency, '4', part);
  const std::string product = VField(*Parts, "FDC_CODEPRODUCTO")->AsString();
  if (!Inv->FindKey({TVariant(product)})) return;
  const std::string productCategory = VField(*Inv, "FI_CATEGORIA")->AsString();
  const int w = FKind == kVoidSaleReturn ? 1 : 2;
  TStatAmounts productAmounts;
  // A product with three components comes here three times. Its quantity is counted with the first
  // and is 0 for the other two, while the cost of each component is added through NT.
  productAmounts.Q = First ? line.Cantidad : 0;
  productAmounts.NT = part.NT;
  ActualizarEstadistica(w, product, 'B', productAmounts);
  ActualizarEstadistica(w, productCategory, '1', productAmounts);
  ActualizarEstadistica(w, currency, '4', productAmounts);
  // The line's own amounts are counted once, with the first component; otherwise a line with three
  // components would enter the statistics three times.
  if (!First) return;
  const TStatAmounts lineAmounts = LineStatAmounts(sales, line, FPct1, FPct2);
  ActualizarEstadistica(0, product, 'B', lineAmounts);
  ActualizarEstadistica(0, productCategory, '1', lineAmounts);
  ActualizarEstadistica(0, currency, '4', CurrencyStatAmounts(sales, line, FPct1, FPct2));
  ActualizarEstadistica(0, seller, '5', SellerStatAmounts(line, FPct1, FPct2));
}

// Walks the parts of the current line by the same restart and delete as ReversarLineas.
// UpdateExistencia reads quantity, cost and product from the Parts row, so that row is deleted
// only afterwards.
void TDocumentVoid::ReversarPartes() {
  Parts->SetIndexName("FDC_KEYLINEA");
  const int operation = VField(*L, "FDI_OPERACION_AUTOINCREMENT")->AsInteger();
  const int line = VField(*L, "FDI_SERIALNUMBER")->AsInteger();
  Parts->SetRange({VoidInt(operation), VoidInt(line)}, {VoidInt(operation), VoidInt(line)});
  bool first = true;
  for (Parts->First(); !Parts->Eof(); Parts->First()) {
    UpdateExistencia(first, 1, VoidMoney(*Parts, "FDC_CANTIDAD"), VField(*Parts, "FDC_CODEPARTE")->AsString());
    Parts->Delete();
    first = false;
  }
  Parts->CancelRange();
}

// Handles the operations that name the document as their origin: their lines are deleted, while
// their headers stay with zero amounts and kVoidedContact as the responsible party. The cursors
// are separate from H and L, whose positions the caller still needs, and FData covers them so that
// the changes commit or roll back with the rest.
void TDocumentVoid::AnularOperacionesOrigen(int Type, const std::string& Number) {
  auto headers = VoidCursor("SOperacionInv", true);
  auto inv = VoidCursor("SDetalleInv", true);
  auto purchases = VoidCursor("SDetalleCompra", true);
  auto sales = VoidCursor("SDetalleVenta", true);
  for (TTarvelTable* t : {headers.get(), inv.get(), purchases.get(), sales.get()}) FData.Cover(*t);
  headers->SetIndexName("FTI_KEYORIGEN");
  headers->SetRange({VoidInt(Type), VoidInt(1), TVariant(Number)}, {VoidInt(Type), VoidInt(1), TVariant(Number)});
  for (headers->First(); !headers->Eof(); headers->Next()) {
    const int type = VField(*headers, "FTI_TIPO")->AsInteger();
    // The operation's type tells which table holds its lines: 11 falls within 9 to 15 and goes to
    // sales, 6 and 23 go to purchases, 3 goes to SDetalleInv.
    TTarvelTable* lines = type >= 9 && type <= 15                          ? sales.get()
                          : (type >= 5 && type <= 8) || type == 23 ? purchases.get()
                                                                           : inv.get();
    const int number = VField(*headers, "FTI_AUTOINCREMENT")->AsInteger();
    const std::string document = VField(*headers, "FTI_DOCUMENTO")->AsString();
    lines->SetIndexName("FDI_KEYDELETE");
    lines->SetRange({VoidInt(number), TVariant(document)}, {VoidInt(number), TVariant(document)});
    for (lines->First(); !lines->Eof();) lines->Delete();
    lines->CancelRange();
    headers->Edit();
    VField(*headers, "FTI_RESPONSABLE")->SetAsString(kVoidedContact);
    VoidZeroMoneyFields(*headers);
    headers->Post();
  }
  headers->CancelRange();
}

// Takes back the serials of one item on the current line. A voided sale keeps the serial, sets it
// to type 2 and clears its sale data. A voided purchase return deletes the row. A voided purchase
// or sale return deletes the row and also the type 2 row with the same serial.
void TDocumentVoid::ReversarSeriales(const std::string& Code) {
  const std::string saved = Serials->IndexName();
  Serials->SetIndexName("FS_KEYLOAD");
  const int line = VField(*L, "FDI_SERIALNUMBER")->AsInteger();
  const int operation = VField(*L, "FDI_OPERACION_AUTOINCREMENT")->AsInteger();
  const std::string lineCode = VField(*L, "FDI_CODIGO")->AsString();
  Serials->SetRange({VoidInt(line), VoidInt(operation)}, {VoidInt(line), VoidInt(operation)});
  for (Serials->First(); !Serials->Eof();) {
    if (VField(*Serials, "FS_CODIGOP")->AsString() != Code) {
      Serials->Next();
      continue;
    }
    if (FKind == kVoidSale) {
      Serials->Edit();
      VField(*Serials, "FS_TIPO")->SetAsInteger(2);
      VField(*Serials, "FS_TIPOOPERACION")->SetAsInteger(0);
      VField(*Serials, "FS_RANDOMITEM")->SetAsInteger(0);
      VField(*Serials, "FS_OPERACIONAUTOINCREMENT")->SetAsInteger(0);
      VField(*Serials, "FS_DOCUMENTOVENTA")->SetAsString("");
      VField(*Serials, "FS_CLIENTE")->SetAsString("");
      VField(*Serials, "FS_PRECIOVENTA")->SetAsFloat(0);
      Serials->Post();
    } else if (FKind == kVoidPurchaseReturn) {
      Serials->Delete();
    } else {
      const std::string serial = VField(*Serials, "FS_SERIAL")->AsString();
      Serials->Delete();
      BorrarSerialLocal(lineCode, serial);
    }
    // The row just handled has left the range, either deleted or with its line and operation
    // numbers set to 0, so the walk starts again. Rows of other codes are passed over each time,
    // and the loop ends once no row of Code remains.
    Serials->First();
  }
  Serials->CancelRange();
  Serials->SetIndexName(saved);
}

// Uses LocalSerials, a second cursor on the same table, so that the range ReversarSeriales is
// walking stays in place. At most one row is deleted, the first of type 2 with this serial.
void TDocumentVoid::BorrarSerialLocal(const std::string& Code, const std::string& Serial) {
  LocalSerials->SetIndexName(std::string());
  LocalSerials->SetRange({VoidInt(2), TVariant(Code)}, {VoidInt(2), TVariant(Code)});
  for (LocalSerials->First(); !LocalSerials->Eof(); LocalSerials->Next()) {
    if (VField(*LocalSerials, "FS_SERIAL")->AsString() != Serial) continue;
    LocalSerials->Delete();
    break;
  }
  LocalSerials->CancelRange();
}

// Detailed units are converted by Capacity: 5 units and 6 detailed ones at capacity 12 make 5.5.
// With Capacity 0 they are left out, which avoids dividing by zero. Rows not marked visible do not
// count.
double TDocumentVoid::ExistenciaTotal(const std::string& Code, double Capacity) {
  Stock->SetRange({VoidInt(4), TVariant(Code)}, {VoidInt(4), TVariant(Code)});
  double units = 0, detailed = 0;
  for (Stock->First(); !Stock->Eof(); Stock->Next()) {
    if (!VField(*Stock, "FT_VISIBLE")->AsBoolean()) continue;
    units += VoidMoney(*Stock, "FT_EXISTENCIA");
    detailed += VoidMoney(*Stock, "FT_EXISTENCIADETALLADA");
  }
  Stock->CancelRange();
  return units + (Capacity == 0 ? 0 : detailed / Capacity);
}

// Works out the item's average cost without the purchase on the current line and stores it with
// the profit of the six price levels. An item without a 'B' row in Fixed is passed over.
void TDocumentVoid::ActualizarCostoPromedio(const std::string& Code, double Capacity) {
  if (!Fixed->FindKey({TVariant("B"), TVariant(Code)})) return;
  const double s = ExistenciaTotal(Code, Capacity);
  const double q = VoidMoney(*L, "FDI_CANTIDAD"), c = VoidMoney(*L, "FDI_COSTOOPERACION"), f = VoidMoney(*L, "FDI_FACTORCAMBIO");
  shell::TRegCostosBuffer buffer{};
  shell::ReadCostBlob(*VField(*Fixed, "FX_COSTOS"), buffer.data());
  shell::SistemaFiles()->ApplyPriceSelector(buffer.data());
  const double a = shell::CurrToReal(shell::GetCurrency(buffer.data(), shell::RegCostos::CostoPromedio));
  const double n = VoidedPurchaseAverage(s, q, a, f, c);
  // Written as a negation so that NaN stops here too. With a result of 0 or less the cost record
  // stays as it was.
  if (!(n > 0)) return;
  const Currency average = shell::CurrFromReal(n);
  shell::SetCurrency(buffer.data(), shell::RegCostos::CostoPromedio, average);
  // The price before tax of each level is only read; its profit is worked out again from the new
  // average, as a percentage or an amount according to the level's flag.
  for (int i = 1; i <= 6; ++i) {
    const std::size_t level = shell::RegCostos::Level(i);
    const double price = shell::CurrToReal(shell::GetCurrency(buffer.data(), level + shell::RegNivelPrecio::SinImpuesto));
    const bool percent = shell::GetFlag(buffer.data(), level + shell::RegNivelPrecio::UtilidadPorcentaje);
    shell::SetCurrency(buffer.data(), level + shell::RegNivelPrecio::Utilidad,
                       shell::CurrFromReal(LevelProfit(percent, price, shell::CurrToReal(average))));
  }
  shell::SistemaFiles()->FillRandomPriceRecord(buffer.data());
  Fixed->Edit();
  shell::WriteBlob(*Fixed, "FX_COSTOS", std::string(buffer.begin(), buffer.end()));
  Fixed->Post();
}

// RowKind and Code together find the row: 'B' item, '1' category, '2' sales zone, '3' warehouse,
// '4' currency, '5' seller, '9' and 'A' the responsible party of a sale or a purchase, 'C' card. A
// pair without a row is passed over. The BLOB is read afresh on each call, so several changes to
// one row add up.
void TDocumentVoid::ActualizarEstadistica(int Value, const std::string& Code, char RowKind,
                                          const TStatAmounts& Amounts) {
  if (FNoStatistics || Code.empty()) return;
  if (!Fixed->FindKey({TVariant(std::string(1, RowKind)), TVariant(Code)})) return;
  const std::vector<TStatChange> changes =
      StatisticsChanges(RowKind, FKind, Value, Amounts, StatMultipliers(RowKind, FFactor, FMoneda, FMonedaPago));
  Fixed->Edit();
  shell::WriteBlob(*Fixed, "FX_ESTADISTICA", ApplyStatisticsChanges(shell::ReadBlob(*Fixed, "FX_ESTADISTICA"), changes));
  Fixed->Post();
}

}  // namespace

// The first record of SSistema is not a series and is skipped: three records give the DUMMYKEY of
// the second and third, and a single record gives an empty list.
std::vector<std::string> SeriesList() {
  auto system = VoidCursor("SSistema", false);
  std::vector<std::string> out;
  if (system->RecordCount() <= 1) return out;
  system->First();
  for (system->Next(); !system->Eof(); system->Next()) out.push_back(VField(*system, "DUMMYKEY")->AsString());
  return out;
}

// An Autoincrement of 1 or more finds the document directly; otherwise it is looked up by type and
// number, and by series when series are in use. When nothing matches, found comes back as it was
// constructed.
TFoundDocument BuscarDocumento(int Kind, const std::string& Number, std::int32_t Autoincrement,
                               const TVoidSeries& Series) {
  TFoundDocument found;
  auto h = VoidCursor("SOperacionInv", true);
  bool ok = false;
  if (Autoincrement < 1) {
    h->SetIndexName("FTI_KEYDOCUMENTO");
    const std::vector<TVariant> key{VoidInt(VoidTypeCode(Kind)), VoidInt(1), TVariant(Number)};
    if (Series.InUse) {
      h->SetRange(key, key);
      for (h->First(); !h->Eof() && !ok; h->Next()) {
        const std::string series = VField(*h, "FTI_SERIE")->AsString();
        ok = Series.Text == kNoSeries ? series.empty() : Series.Text == series;
        // Leaves before the loop's Next, so h still stands on the matching document when the
        // fields are read below.
        if (ok) break;
      }
      if (!ok) h->CancelRange();
    } else {
      ok = h->FindKey(key);
    }
  } else {
    ok = h->FindKey({VoidInt(Autoincrement)});
  }
  if (!ok) return found;
  found.Autoincrement = VField(*h, "FTI_AUTOINCREMENT")->AsInteger();
  found.Date = VField(*h, "FTI_FECHAEMISION")->AsDateTime();
  found.Client = VField(*h, "FTI_RESPONSABLE")->AsString() + "-" + VField(*h, "FTI_PERSONACONTACTO")->AsString();
  // The net total times the exchange factor: 100 at a factor of 36 gives 3600.
  found.Amount = records::CurrencyTimes(VField(*h, "FTI_TOTALNETO")->AsCurrency(), VField(*h, "FTI_FACTORCAMBIO")->AsCurrency());
  found.Series = VField(*h, "FTI_SERIE")->AsString();
  return found;
}

// Gives at most two nodes, 1 for purchases and 2 for sales. A side whose date is 0 adds none, so
// the list may be empty.
std::vector<TNodoContabilizado> LoadPostedTemplates() {
  std::vector<TNodoContabilizado> nodes;
  const auto& f = shell::FolderSettings();
  const TFechasContabilizadas fechas = ReadFechasContabilizadas(f.DirectorioBase + f.DirectorioDatos);
  // the latest posted-up-to date of each side stands for all its templates
  if (fechas.Compras > 0) nodes.push_back({1, fechas.Compras});
  if (fechas.Ventas > 0) nodes.push_back({2, fechas.Ventas});
  return nodes;
}

// The object lives for this one call, so its cursors and transactions are gone when the call
// returns.
TVoidResult VoidDocument(const TVoidRequest& Request) { return TDocumentVoid(Request).Run(); }

// The three settings are joined as they stand, and VoidMarkerPath adds the marker's name in the
// same way, so the delimiters have to be part of the settings.
std::string VoidArchiveFolder() {
  const auto& f = shell::FolderSettings();
  return f.DirectorioBase + f.DirectorioDatos + f.DirectorioAnulaciones;
}

// Makes what is missing and leaves what exists, so it can be called before each use of the
// archive; Run and RecoverInterruptedVoiding both do so.
void PrepareVoidArchive() {
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  // Locally the tables live in the company's folder; through a server in
  // the folder the server's voided-documents database names (made by the
  // server's administrator), and the missing ones are made there alike.
  // The folder on this machine keeps the marker of a voiding under way
  // either way.
  const std::string native = os::NativePath(VoidArchiveFolder());
  if (!os::FolderExists(native)) os::CreateFolder(native);
  if (!shell::DataSettings().ConexionRemota) sistema->BindLocalDatabase(*sistema->k7DataBaseIV, VoidArchiveFolder());
  TDataDirectory* directory = sistema->k7DataBaseIV->Handle();
  if (directory == nullptr) throw std::runtime_error("No se pudo abrir la base de datos de anulaciones.");
  for (const char* base : kArchiveTables) {
    const shell::TTableLayout* layout = shell::FindTableLayout(base);
    const std::string file = shell::TableFileName(*layout);
    if (directory->DataTableExists(file, false, false)) continue;
    // A table appears whole or not at all (the engine puts its files in
    // place when all are made); another process making it at the same time
    // makes the creation here fail, and its table serves.
    try {
      shell::CreateLayoutTable(*directory, file, *layout);
    } catch (...) {
      // When the table is there after the failure, the creation error is dropped and the existing
      // table is used; otherwise the error goes on to the caller.
      if (!directory->DataTableExists(file, false, false)) throw;
    }
  }
}

// Settles a voiding that stopped after its marker was written. If the header carries
// kVoidedContact the data were committed and the archive copy stays; if not, the copy is removed.
// The result is true when that removal was carried out.
bool RecoverInterruptedVoiding() {
  const std::string marker = VoidMarkerPath();
  if (!os::FileExists(marker)) return false;
  std::string text;
  {
    os::TOSFile f;
    if (f.Open(marker, true, false, false)) {
      char buffer[512];
      const std::int64_t n = f.Read(buffer, sizeof buffer, 0);
      if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
    }
  }
  std::istringstream in(text);
  std::int32_t archive = 0, document = 0;
  int type = 0;
  std::string number;
  in >> archive >> document >> type;
  // The first getline consumes the line end that >> left behind the type; the second takes the
  // whole document number, spaces included.
  std::getline(in, number);
  std::getline(in, number);
  bool deleted = false;
  // A marker that could not be read leaves archive at 0: no document is looked up, and only the
  // marker is deleted.
  if (archive > 0) {
    bool voided = false;
    {
      auto h = VoidCursor("SOperacionInv", true);
      voided = h->FindKey({VoidInt(document)}) && VField(*h, "FTI_PERSONACONTACTO")->AsString() == kVoidedContact;
    }
    if (!voided) {
      PrepareVoidArchive();
      DeleteVoidArchiveCopy(archive, type, number);
      deleted = true;
    }
  }
  // Comes last, so a recovery that throws before this point leaves the marker for the next call to
  // start over.
  os::DeleteFile(marker);
  return deleted;
}

}  // namespace tarvel::maintenance
