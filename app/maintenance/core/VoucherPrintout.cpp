/*
 * Turns a voucher template, with or without calculated amounts, into the flat list of bands a
 * report prints, and adds up their totals. TemplateBands and PreliminaryBands walk the lines and
 * their detail entries and get masks, account names and element texts through the callbacks in
 * TVoucherLookups. For element texts, PrintElementSource picks a table or a built-in list from the
 * template kind and accumulation, and TElementDescriber looks the code up there, keeping the
 * tables it opened for later calls. SummaryOf works only on finished bands, so its totals match
 * what is printed.
 */
#include "app/maintenance/core/VoucherPrintout.h"

#include "app/maintenance/core/AccountingAccess.h"
#include "app/maintenance/core/VoucherTemplateRules.h"
#include "app/shell/core/CommonRoutines.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"
#include "platform/os/FileOps.h"
#include "platform/os/Format.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance {

namespace {

// Shown decides whether the code is printed before the description. Suffixed and Accounting are
// used later by TableOf to build the file name and folder.
TPrintElementSource PrintTable(const char* Name, const char* Key, const char* Description, bool Shown,
                               bool Suffixed = false, bool Accounting = false) {
  TPrintElementSource s;
  s.Kind = TPrintElementSource::Table;
  s.TableName = Name;
  s.KeyField = Key;
  s.DescriptionField = Description;
  s.CodeShown = Shown;
  s.Suffixed = Suffixed;
  s.AccountingFolder = Accounting;
  return s;
}

// The position of an entry is the code it answers to, counted from 0, so reordering the entries
// changes the text printed for stored codes.
TPrintElementSource PrintList(std::vector<std::string> Entries) {
  TPrintElementSource s;
  s.Kind = TPrintElementSource::List;
  s.Entries = std::move(Entries);
  return s;
}

// The one source that sets the accounting folder; TableOf then looks for a .DAT file there instead
// of a company table.
TPrintElementSource PrintCostCentres() { return PrintTable("k7CCostos", "CODIGO", "DESCRIPCION", true, false, true); }
TPrintElementSource PrintCurrencies() { return PrintTable("Smoneda", "FM_CODE", "FM_DESCRIPCION", false); }
TPrintElementSource PrintClassifications() { return PrintTable("Sclasificacion", "FCL_CODIGO", "FCL_NOMBRE", false); }
TPrintElementSource PrintClients() { return PrintTable("Sclientes", "FC_CODIGO", "FC_DESCRIPCION", true); }
TPrintElementSource PrintSuppliers() { return PrintTable("Sproveedor", "FP_CODIGO", "FP_DESCRIPCION", true); }
TPrintElementSource PrintZones() { return PrintTable("Szonas", "FZ_CODIGO", "FZ_DESCRIPCION", true); }
TPrintElementSource PrintSellers() { return PrintTable("Svendedores", "FV_CODIGO", "FV_DESCRIPCION", true); }
TPrintElementSource PrintAuthorised() {
  return PrintTable("Sautorizados", "FCA_CODIGOAUTORIZADO", "FCA_DESCRIPCION", false);
}
TPrintElementSource PrintClientTypes() {
  return PrintList({"Contribuyente.", "Consumidor Final.", "Exportación.", "Exento."});
}

// The blank is written even when the code is hidden, so such a text starts with it, as in "
// Nacional.".
std::string PrintElementText(bool Shown, const std::string& Code, const std::string& Description) {
  return (Shown ? Code : std::string()) + " " + Description;
}

}  // namespace

// The same accumulation number means different things for different kinds: 5 is a supplier for
// kComprobanteCompras but a client for kComprobanteVentas. Numbers shared by several kinds are
// tried first, then those of the single kind. A pair without a source returns a default source of
// kind None, which Describe prints as not available.
TPrintElementSource PrintElementSource(int Kind, int Accumulation) {
  const int a = Accumulation;
  // This range test depends on the numeric order of the kind constants; renumbering them would
  // change which kinds share sources 1 to 4.
  if (Kind >= kComprobanteInventario && Kind <= kComprobanteVentas) {
    switch (a) {
      case 1: return PrintTable("Scategoria", "FD_CODIGO", "FD_DESCRIPCION", true, true);
      case 2: return PrintTable("Sdepositos", "FDP_CODIGO", "FDP_DESCRIPCION", false);
      case 3: return PrintTable("Sinventario", "FI_CODIGO", "FI_DESCRIPCION", true, true);
      case 4: return PrintClassifications();
      default: break;
    }
    // Cost centres have a different number in each kind: 5 and above for inventory, only 8 for
    // purchases and only 13 for sales.
    if ((Kind == kComprobanteInventario && a >= 5) || (Kind == kComprobanteCompras && a == 8) ||
        (Kind == kComprobanteVentas && a == 13))
      return PrintCostCentres();
  }
  if (Kind == kComprobanteCompras) {
    switch (a) {
      case 5: return PrintSuppliers();
      case 6: return PrintCurrencies();
      case 7: return PrintList({"Nacional.", "Extranjero."});
      default: break;
    }
  }
  if (Kind == kComprobanteVentas) {
    switch (a) {
      case 5: return PrintClients();
      case 6: return PrintCurrencies();
      case 7: return PrintClientTypes();
      case 8: return PrintTable("SSistema", "DUMMYKEY", "DUMMYKEY", true);
      case 9: return PrintZones();
      case 10: return PrintSellers();
      case 11: return PrintAuthorised();
      default: break;
    }
  }
  if (Kind == kComprobanteCxC || Kind == kComprobanteCxP) {
    switch (a) {
      case 1: return PrintClassifications();
      case 2:
        return PrintList({"General", "Cheque Devuelto", "Intereses de Mora", "Descuentos pronto pago",
                          "Diferencia cambiaria"});
      // Numbers 3 and 5 exist for both kinds but lead to the client or the supplier side,
      // depending on the kind.
      case 3: return Kind == kComprobanteCxC ? PrintClients() : PrintSuppliers();
      case 4: return PrintCurrencies();
      case 5: return Kind == kComprobanteCxC ? PrintClientTypes() : PrintList({"Nacional.", "Extranjera."});
      default: break;
    }
    // Only kComprobanteCxC has numbers 6 to 8; for kComprobanteCxP they end in the empty source.
    if (Kind == kComprobanteCxC) {
      switch (a) {
        case 6: return PrintZones();
        case 7: return PrintSellers();
        case 8: return PrintAuthorised();
        default: break;
      }
    }
  }
  return {};
}

TElementDescriber::TElementDescriber() = default;

// Closes the cached tables before the map destroys them. Entries for files that were not there
// hold null and are skipped.
TElementDescriber::~TElementDescriber() {
  for (auto& [name, table] : FTables)
    if (table) table->Close();
}

// Returns the open table of a source, or null when its file does not exist. The map owns the
// table, so the pointer is good only while the describer lives.
TTarvelTable* TElementDescriber::TableOf(const TPrintElementSource& Source) {
  const shell::TFolderSettings& f = shell::FolderSettings();
  const std::string folder = Source.AccountingFolder ? AccountingDataFolder() : f.DirectorioBase + f.DirectorioDatos;
  const std::string file = Source.TableName + (Source.Suffixed ? f.SufijoTabla : std::string()) +
                           (Source.AccountingFolder ? std::string(".DAT") : f.ExtensionTabla);
  // The full path is the key. A remembered null is also returned here, so a file created after the
  // first lookup is not noticed by this describer.
  auto found = FTables.find(folder + file);
  if (found != FTables.end()) return found->second.get();
  std::unique_ptr<TTarvelTable> table;
  // A table that is not there describes nothing (opening it would stop the
  // program as a missing table of the company does).
  if (os::FileExists(os::NativePathFromUtf8(folder + file))) {
    table = std::make_unique<TTarvelTable>(nullptr);
    shell::TSistemaFiles* files = shell::SistemaFiles();
    files->OpenTable(table.get(), file, folder, files->k7DataBaseI, true);
  }
  // The plain pointer has to be taken before the move, which leaves the unique_ptr empty.
  TTarvelTable* raw = table.get();
  FTables.emplace(folder + file, std::move(table));
  return raw;
}

// Tries the list or the table of the source, and falls back to the not-available text instead of
// failing.
std::string TElementDescriber::Describe(int Kind, int Accumulation, const std::string& Code) {
  const TPrintElementSource source = PrintElementSource(Kind, Accumulation);
  if (source.Kind == TPrintElementSource::List) {
    std::size_t position = 0;
    bool number = !Code.empty();
    for (const char c : Code) {
      // Checking the position before the next digit stops long codes early and keeps the number
      // from overflowing. With five entries, "99" reaches 9 after the first digit and is rejected
      // at the second.
      if (c < '0' || c > '9' || position > source.Entries.size()) {
        number = false;
        break;
      }
      position = position * 10 + static_cast<std::size_t>(c - '0');
    }
    // The upper limit is tested again because the last digit may still reach it: "5" passes the
    // loop for five entries but has no entry. Leading zeros do no harm, as "03" is position 3.
    return PrintElementText(false, Code,
                            number && position < source.Entries.size() ? source.Entries[position] : kElementNotAvailable);
  }
  if (source.Kind == TPrintElementSource::Table) {
    if (TTarvelTable* table = TableOf(source)) {
      // An empty code never reaches the table. The key is compared again after Locate, so a
      // description is taken only from a record whose key text equals the code exactly.
      if (!Code.empty() && table->Locate(source.KeyField, data::TVariant::FromString(Code), 0) &&
          table->FieldByName(source.KeyField)->AsString() == Code)
        return PrintElementText(source.CodeShown, Code, table->FieldByName(source.DescriptionField)->AsString());
    }
    // The code stays visible for sources that show it, so the reader can see which one had no
    // description.
    return PrintElementText(source.CodeShown, Code, kElementNotAvailable);
  }
  return PrintElementText(false, Code, kElementNotAvailable);
}

// Detalles is searched in full for each line, so its entries need not be grouped, and an entry
// whose IdRenglon matches no line is not printed. The bands keep ConMonto false and therefore add
// nothing to the totals. The three callbacks must be set, since calling an empty std::function
// throws.
std::vector<TVoucherBand> TemplateBands(const TPlantillaComprobante& Plantilla, const TVoucherLookups& Lookups) {
  std::vector<TVoucherBand> bands;
  const int kind = Plantilla.Cabecera.TipoComprobante;
  for (const TNodoCuenta& line : Plantilla.Lineas) {
    TVoucherBand band;
    band.Cuenta = Lookups.Mask(line.CuentaGeneral);
    band.Descripcion = line.DescripcionCuenta;
    band.Detalle = LineDetailText(line);
    band.Lado = line.Lado;
    bands.push_back(band);
    for (const TNodoParticular& entry : Plantilla.Detalles) {
      if (entry.IdRenglon != line.IdRenglon) continue;
      TVoucherBand element;
      element.Linea = false;
      element.Lado = line.Lado;
      element.Cuenta = Lookups.Mask(entry.Cuenta);
      if (!Lookups.Account(entry.Cuenta, element.Descripcion)) element.Descripcion = kAccountNotAvailable;
      element.Detalle = Lookups.Element(kind, line.IndiceAcumulado, entry.Codigo);
      bands.push_back(element);
    }
  }
  return bands;
}

// Result is matched by index, so Lineas and Detalles must still be in the order they had when the
// amounts were calculated.
std::vector<TVoucherBand> PreliminaryBands(const TPlantillaComprobante& Plantilla, const TPreliminaryResult& Result,
                                           const TVoucherLookups& Lookups) {
  std::vector<TVoucherBand> bands;
  const int kind = Plantilla.Cabecera.TipoComprobante;
  for (std::size_t i = 0; i < Plantilla.Lineas.size(); ++i) {
    const TNodoCuenta& line = Plantilla.Lineas[i];
    TVoucherBand band;
    band.Cuenta = Lookups.Mask(line.CuentaGeneral);
    band.Descripcion = line.DescripcionCuenta;
    band.Lado = line.Lado;
    // Without a general account the line is printed as a heading only. Monto is filled in
    // regardless, but SummaryOf skips it because this flag is false.
    band.ConMonto = !line.CuentaGeneral.empty();
    band.Monto = i < Result.Lines.size() ? Result.Lines[i] : 0;
    bands.push_back(band);
    for (std::size_t j = 0; j < Plantilla.Detalles.size(); ++j) {
      const TNodoParticular& entry = Plantilla.Detalles[j];
      if (entry.IdRenglon != line.IdRenglon) continue;
      TVoucherBand element;
      element.Linea = false;
      element.Lado = line.Lado;
      element.Cuenta = Lookups.Mask(entry.Cuenta);
      std::string account;
      if (!Lookups.Account(entry.Cuenta, account)) account = kAccountNotAvailable;
      element.Descripcion = account + "-" + Lookups.Element(kind, line.IndiceAcumulado, entry.Codigo);
      element.ConMonto = true;
      // The index counts through the whole of Detalles, not through the entries of this line.
      element.Monto = j < Result.Details.size() ? Result.Details[j] : 0;
      bands.push_back(element);
    }
  }
  return bands;
}

// Bandas counts the bands without amount too. Side 0 goes to Debe and any other value to Haber.
// Each amount is converted to Currency before it is added, so the totals are sums of rounded
// amounts, not a rounded sum.
TVoucherSummary SummaryOf(const std::vector<TVoucherBand>& Bands) {
  TVoucherSummary s;
  s.Bandas = static_cast<int>(Bands.size());
  for (const TVoucherBand& band : Bands) {
    if (!band.ConMonto) continue;
    (band.Lado == 0 ? s.Debe : s.Haber) += shell::CurrFromReal(band.Monto);
  }
  return s;
}

// The format pads to 16 characters on the left, so only leading blanks need to be cut.
std::string VoucherAmountText(double Amount) {
  const std::string text = os::Format("%16.2N", {Amount});
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace tarvel::maintenance
