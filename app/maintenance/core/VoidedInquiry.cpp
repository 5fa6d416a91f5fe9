/*
 * Finds a voided document in the archive and gathers what the inquiry displays about it.
 * FindVoidedDocument turns a typed number into the header's autoincrement, and LoadVoidedDocument
 * uses that value to read the header, its payments and its lines into one plain structure. Names
 * and descriptions come from the data folder's current tables, not from the archive. Separately,
 * TArchiveOperationTables points the shared operation module at the archive for as long as the
 * object lives, so its construction and destruction must bracket any use of those tables for
 * voided documents.
 */
#include "app/maintenance/core/VoidedInquiry.h"

#include <utility>

#include "app/maintenance/core/DocumentVoiding.h"
#include "app/records/core/PaymentEntry.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/data/DataModuleTrans.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeFormat.h"
#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::maintenance {

namespace {

using data::TVariant;

// The description of Code in a table of the data folder ("" when none).
std::string InquiryDescription(const std::string& Base, const TVariant& Code, const std::string& Field,
                               bool Suffixed = false) {
  // A table object of its own for each lookup, destroyed on return, so no cursor of the shared
  // data modules is moved.
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetName(Base);
  shell::OpenDataTable(t.get(), Base, Suffixed);
  if (!t->FindKey({Code})) return std::string();
  return t->FieldByName(Field)->AsString();
}

// Walks the whole user table comparing the Code field, and gives an empty name when no user has
// the code, so the label then ends in the dash.
std::string VoidedUserName(int Code) {
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetName("SUsuarios");
  shell::OpenDataTable(t.get(), "SUsuarios");
  for (t->First(); !t->Eof(); t->Next())
    if (t->FieldByName("Code")->AsInteger() == Code) return t->FieldByName("Nombre")->AsString();
  return std::string();
}

// The value passes through currency and back first, so the test sees the amount as currency holds
// it and not the raw result of adding doubles.
bool VoidedAboveZero(double Value) { return shell::CompareReals(2, shell::CurrToReal(shell::CurrFromReal(Value)), 0); }

// The labels, filled through the counter.
class TInquiryLabels {
 public:
  explicit TInquiryLabels(TVoidedDocument& Doc) : FDoc(Doc) {}
  // A hidden line leaves the counter where it is, so the next shown line takes the same label. A
  // sale without an authorised person clears label 5, and the first fiscal identifier, if present,
  // is then written there.
  void Line(bool Shown, const std::string& Text) {
    // The counter reaches 15 once label 14 has been shown; a further line would write past the
    // arrays.
    if (FCounter > 14) return;
    FDoc.Labels[FCounter - 1] = Shown ? Text : std::string();
    FDoc.LabelsSet[FCounter - 1] = true;
    if (Shown) ++FCounter;
  }
  void JumpTo(int Counter) { FCounter = Counter; }

 private:
  TVoidedDocument& FDoc;
  int FCounter = 1;
};

}  // namespace

// Gives the same codes as VoidTypeCode: 11 and 12 for a sale and its return, 6 and 7 for a
// purchase and its return. Any Kind other than 1 is taken as purchases.
int VoidedTypeCode(int Kind, int Item) {
  if (Kind == 1) return Item == 1 ? 12 : 11;
  return Item == 1 ? 7 : 6;
}

namespace {
// A number made only of zeros, or an empty one, becomes empty, which the caller must treat as
// nothing to search for.
std::string WithoutLeadingZeros(const std::string& Number) {
  const std::size_t first = Number.find_first_not_of('0');
  return first == std::string::npos ? std::string() : Number.substr(first);
}
}  // namespace

std::int32_t FindVoidedDocument(int Kind, int Item, const std::string& Number) {
  PrepareVoidArchive();
  auto h = OpenVoidArchiveTable("SOperacionInv");
  h->SetIndexName("FTI_KEYDOCUMENTO");
  const int type = VoidedTypeCode(Kind, Item);
  // The exact key comes first, so a document stored with precisely this number wins over one that
  // differs only in its leading zeros.
  if (h->FindKey({TVariant(type), TVariant(1), TVariant(Number)})) return h->FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  // For purchases leading zeros are part of the number, so the looser search is not tried.
  if (Kind != 1) return 0;
  const std::string wanted = WithoutLeadingZeros(Number);
  // Without this stop, a Number of zeros would match an archived document whose number is blank or
  // all zeros.
  if (wanted.empty()) return 0;
  // Fixes the first two key fields and leaves the number open, so the walk covers only this type.
  // There "000123" and "00000123" both reduce to "123" and match.
  h->SetRange({TVariant(type), TVariant(1)}, {TVariant(type), TVariant(1)});
  for (h->First(); !h->Eof(); h->Next())
    if (WithoutLeadingZeros(h->FieldByName("FTI_DOCUMENTO")->AsString()) == wanted)
      return h->FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  return 0;
}

namespace {
// The operation module's tables, each with the archive table it is bound to.
std::vector<std::pair<TTarvelTable*, const char*>> ArchiveBindings() {
  shell::TDataModuleTrans* trans = shell::DataModuleTrans();
  return {{trans->FTI_OPERACIONINV, "SOperacionInv"}, {trans->FTI_ITEMINV, "SDetalleInv"},
          {trans->FTI_ITEMSCOMP, "SDetalleInv"},      {trans->FTI_ITEMSVTA, "SDetalleInv"},
          {trans->FTI_PARTES, "SDetallePartes"}};
}
}  // namespace

// From here until destruction, all code that uses these module tables sees voided documents
// instead of the working ones.
TArchiveOperationTables::TArchiveOperationTables() {
  PrepareVoidArchive();
  const auto bindings = ArchiveBindings();
  // The names must be noted before TransCloseFiles, because Active is what tells which tables have
  // to be opened again; tables that were closed are not recorded.
  for (auto [table, base] : bindings)
    if (table->Active()) FWereOpen.push_back({table, table->SessionName(), table->DatabaseName(), table->TableName()});
  shell::DataModuleTrans()->TransCloseFiles();
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  try {
    for (auto [table, base] : bindings)
      sistema->OpenTable(table, shell::TableFileName(*shell::FindTableLayout(base)), VoidArchiveFolder(),
                         sistema->k7DataBaseIV, true);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so tables already opened
    // on the archive are closed here.
    shell::DataModuleTrans()->TransCloseFiles();
    throw;
  }
}

TArchiveOperationTables::~TArchiveOperationTables() {
  try {
    // The tables must leave the archive before their session, database and file names are put
    // back.
    shell::DataModuleTrans()->TransCloseFiles();
    for (const TWasOpen& w : FWereOpen) {
      w.Table->SetSessionName(w.Session);
      w.Table->SetDatabaseName(w.Database);
      w.Table->SetTableName(w.File);
      w.Table->Open();
    }
  } catch (...) {
  }
}

std::string VoidedPaymentTypeName(int Type, const std::string& LayAwayTitle) {
  switch (Type) {
    case 0: return "Efectivo";
    case 1: return "Cheque";
    case 2: return "T.Débito";
    case 3: return "T.Crédito";
    case 4: return "Retención";
    case 6: return "Adelantos";
    case 7: return LayAwayTitle;
    case 80: return "Otros 1";
    case 81: return "Otros 2";
    case 82: return "Otros 3";
    case 83: return "Otros 4";
    default: return std::string();
  }
}

std::string VoidedAmountText(double Value, int Decimals) {
  // The format pads to 18 characters on the left and the trim below removes that padding; with 2
  // decimals and comma and point as separators, 1234.5 becomes "1,234.50".
  const std::string text = os::Format("%18." + std::to_string(Decimals) + "N", {Value});
  const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Kind is not checked against the stored type, yet it selects the labels, the bank table and the
// price field, so it must be the Kind the document was found with. When the header is missing, the
// result comes back empty with Found false.
TVoidedDocument LoadVoidedDocument(int Kind, std::int32_t Autoincrement, const TVoidedTitles& Titles) {
  TVoidedDocument doc;
  PrepareVoidArchive();
  auto h = OpenVoidArchiveTable("SOperacionInv");
  if (!h->FindKey({TVariant(Autoincrement)})) return doc;
  doc.Found = true;
  doc.Type = h->FieldByName("FTI_TIPO")->AsInteger();
  doc.Number = h->FieldByName("FTI_DOCUMENTO")->AsString();
  const auto& s = shell::SessionSettings();
  const int decimals = shell::CommonSettings().DefaultAmountDecimals;
  auto money = [&](const char* f) { return h->FieldByName(f)->AsFloat(); };
  auto amount = [&](double v) { return VoidedAmountText(v, decimals); };
  const std::string responsible = h->FieldByName("FTI_RESPONSABLE")->AsString();

  TInquiryLabels labels(doc);
  labels.Line(true, "Fecha   : " + FormatDateTime("ddddd", h->FieldByName("FTI_FECHAEMISION")->AsDateTime()) + " " +
                        FormatDateTime("tt", h->FieldByName("FTI_HORA")->AsDateTime()));
  labels.Line(true, "Usuario : " + h->FieldByName("FTI_MACHINENAME")->AsString() + "-" +
                        VoidedUserName(h->FieldByName("FTI_USER")->AsInteger()));
  if (Kind == 0) {
    labels.Line(true, "Contacto: " + responsible + "-" +
                          InquiryDescription("Sproveedor", TVariant(responsible), "FP_DESCRIPCION"));
  } else {
    const std::string seller = h->FieldByName("FTI_VENDEDORASIGNADO")->AsString();
    labels.Line(true, Titles.Sellers + ": " + seller + "-" +
                          InquiryDescription("Svendedores", TVariant(seller), "FV_DESCRIPCION"));
    labels.Line(true, "Contacto: " + responsible + "-" +
                          InquiryDescription("Sclientes", TVariant(responsible), "FC_DESCRIPCION"));
  }
  const int authorised = h->FieldByName("FTI_AUTORIZADOS")->AsInteger();
  // Arguments are evaluated even for a line that is not shown, so the inner test avoids a
  // description lookup when no authorised person is recorded.
  labels.Line(authorised > 0, s.NameAutorizados + ": " +
                                  (authorised > 0 ? InquiryDescription("Sautorizados", TVariant(std::to_string(authorised)),
                                                                       "FCA_DESCRIPCION")
                                                  : std::string()));
  const std::string nit = h->FieldByName("FTI_NITCLIENTE")->AsString(), rif = h->FieldByName("FTI_RIFCLIENTE")->AsString();
  labels.Line(!nit.empty(), s.IdentidadFiscal1 + ": " + nit);
  labels.Line(!rif.empty(), s.IdentidadFiscal2 + ": " + rif);
  // The lines above fill at most labels 1 to 7 (a sale with everything shown), and the seven
  // amount lines below fit exactly in 8 to 14. Labels the counter never reached keep LabelsSet
  // false.
  labels.JumpTo(8);
  labels.Line(true, "Monto Bruto : " + amount(money("FTI_TOTALBRUTO")));
  const double discounts = money("FTI_DESCUENTO1MONTO") + money("FTI_DESCUENTO2MONTO");
  labels.Line(VoidedAboveZero(discounts), "Descuentos  : " + amount(discounts));
  labels.Line(VoidedAboveZero(money("FTI_FLETEMONEDA")),
              (Kind == 1 ? s.NameFleteVenta : s.NameFleteCompra) + ": " + amount(money("FTI_FLETEMONEDA")));
  labels.Line(VoidedAboveZero(money("FTI_IMPUESTO1MONTO")), s.NombreImpuesto1 + ": " + amount(money("FTI_IMPUESTO1MONTO")));
  labels.Line(VoidedAboveZero(money("FTI_IMPUESTO2MONTO")),
              (s.NombreImpuesto2.empty() ? std::string("I.V.A.") : s.NombreImpuesto2) + ": " +
                  amount(money("FTI_IMPUESTO2MONTO")));
  labels.Line(VoidedAboveZero(money("FTI_TOTALNETO")), "Total Neto : " + amount(money("FTI_TOTALNETO")));
  labels.Line(VoidedAboveZero(money("FTI_SALDOOPERACION")), "Saldo : " + amount(money("FTI_SALDOOPERACION")));
  doc.Reason = shell::ReadBlob(*h, "FTI_DETALLECOMENTARIO");

  // the payments
  const std::string bytes = shell::ReadBlob(*h, "FTI_FORMADEPAGO");
  const records::TPaymentEntries entries = records::DecodePaymentEntries(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  for (const records::TPaymentEntry& e : entries) {
    // Entries of zero or less are neither listed nor added to PaymentsTotal.
    if (e.NationalAmount <= 0) continue;
    TVoidedPayment p;
    p.Type = e.Kind;
    p.TypeName = VoidedPaymentTypeName(e.Kind, Titles.LayAway);
    p.Code = e.Institution;
    p.Reference = e.Detail;
    p.Amount = e.NationalAmount;
    if (!p.Code.empty()) {
      // Cheques and debit cards name a bank: sales look it up by a numeric institution code,
      // purchases by the code as text. Credit cards use the card table, and other kinds get no
      // description.
      if (e.Kind == 1 || e.Kind == 2) {
        if (Kind == 1) {
          try {
            // stoi throws for text that is no number and also for one too large for int; both
            // errors derive from logic_error, so the payment stays listed without a description.
            p.Description = InquiryDescription("SInstitucion", TVariant(std::stoi(p.Code)), "FIF_DESCRIPCION");
          } catch (const std::logic_error&) {
            // an institution code that is no number names none
          }
        } else {
          p.Description = InquiryDescription("Sbancos", TVariant(p.Code), "FB_DESCRIPCION");
        }
      } else if (e.Kind == 3) {
        p.Description = InquiryDescription("Starjetas", TVariant(p.Code), "FTJ_DESCRIPCION");
      }
    }
    doc.PaymentsTotal += p.Amount;
    doc.Payments.push_back(std::move(p));
  }

  // the lines
  const bool tax1 = VoidedAboveZero(money("FTI_IMPUESTO1MONTO")), tax2 = VoidedAboveZero(money("FTI_IMPUESTO2MONTO"));
  auto lines = OpenVoidArchiveTable("SDetalleInv");
  lines->SetIndexName("FDI_KEYINFO");
  // Equal bounds on the first key field keep the walk to this document's lines.
  lines->SetRange({TVariant(Autoincrement)}, {TVariant(Autoincrement)});
  for (lines->First(); !lines->Eof(); lines->Next()) {
    TVoidedItem item;
    item.Code = lines->FieldByName("FDI_CODIGO")->AsString();
    item.Description = InquiryDescription("Sinventario", TVariant(item.Code), "FI_DESCRIPCION", true);
    item.Quantity = lines->FieldByName("FDI_CANTIDAD")->AsFloat();
    if (Kind == 1) {
      item.Price = lines->FieldByName("FDI_PRECIODEVENTA")->AsFloat();
    } else {
      item.Price = lines->FieldByName("FDI_COSTOOPERACION")->AsFloat();
      // A purchase line shows cost plus tax: a cost of 50 with a first tax of 8 is shown as 58.
      // Sales lines take their stored price unchanged.
      if (tax1) item.Price += lines->FieldByName("FDI_MONTOIMPUESTO1")->AsFloat();
      if (tax2) item.Price += lines->FieldByName("FDI_MONTOIMPUESTO2")->AsFloat();
    }
    doc.Items.push_back(std::move(item));
  }
  return doc;
}

}  // namespace tarvel::maintenance
