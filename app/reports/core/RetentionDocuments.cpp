/*
 * Selects client or supplier records with their retention rows for vouchers, and the client range
 * for labels, and hands them to the print steps. The overloads without tables borrow the data
 * module's open tables or open their own, then call the overloads that take tables. There the
 * master is put on its index and range, RegistroValido filters its records, and RetencionValida
 * filters the rows of each accepted one. Cursor, index and range are state shared with the tables'
 * other users, so guard objects reset index and range on leaving, also after an exception.
 */
#include "app/reports/core/RetentionDocuments.h"

#include <memory>
#include <utility>

#include "app/records/core/TextRules.h"
#include "app/shell/core/Utf8.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/ProveedoresFiles.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/FormatSettings.h"
#include "platform/data/Variant.h"

namespace tarvel::reports {

namespace {

std::string RetentionUpper(const std::string& Text) { return records::UpperText(Text); }

std::string RetentionText(TTarvelTable& Table, const std::string& Name) {
  data::TField* f = Table.FindField(Name);
  return f && !f->IsNull() ? f->AsString() : std::string();
}

// The one-character text of code 255 ("ÿ" in the tables' Windows-1252):
// past every key the edits can hold.
const std::string kRetentionRangeTop = "\xC3\xBF";

// The master's range from the order's edits (codes or descriptions).
void RetentionMasterRange(TTarvelTable& Master, const std::string& Desde, const std::string& Hasta) {
  // Without a lower end no range is set, even when Hasta is given; in the voucher walk
  // RegistroValido then applies Hasta record by record.
  if (Desde.empty()) return;
  Master.SetRange({data::TVariant::FromString(Desde)},
                  {data::TVariant::FromString(Hasta.empty() ? kRetentionRangeTop : Hasta)});
}

// A table's index and range as they were, given back on leaving.
class TRetentionTableState {
 public:
  explicit TRetentionTableState(TTarvelTable& Table)
      : FTable(Table), FIndexName(Table.IndexName()), FIndexFields(Table.IndexFieldNames()) {}
  // The range is cleared, not put back, and this comes before the index change. Exceptions are
  // swallowed because one leaving a destructor would end the program.
  ~TRetentionTableState() {
    try {
      FTable.CancelRange();
      if (!FIndexFields.empty())
        FTable.SetIndexFieldNames(FIndexFields);
      else
        FTable.SetIndexName(FIndexName);
    } catch (...) {
    }
  }
  TRetentionTableState(const TRetentionTableState&) = delete;
  TRetentionTableState& operator=(const TRetentionTableState&) = delete;

 private:
  TTarvelTable& FTable;
  std::string FIndexName, FIndexFields;
};

// A module table when it is open, else a table of the walk's own.
struct TRetentionTable {
  std::unique_ptr<TTarvelTable> Own;
  TTarvelTable* Table = nullptr;
  // Module may be null. A closed module table is left as it is and a separate table is opened. If
  // opening throws, this type's destructor does not run, but Own still frees the table.
  TRetentionTable(TTarvelTable* Module, const char* Base, bool History) {
    if (Module && Module->Active()) {
      Table = Module;
      return;
    }
    Own = std::make_unique<TTarvelTable>(nullptr);
    if (History)
      shell::OpenHistoryTable(Own.get(), Base);
    else
      shell::OpenDataTable(Own.get(), Base);
    Table = Own.get();
  }
  ~TRetentionTable() {
    if (Own) Own->Close();
  }
};

}  // namespace

bool TextoCoincide(const std::string& Filtro, const std::string& Registro) {
  const std::string f = shell::Utf8::Trim(Filtro);
  if (f.empty()) return true;
  // The whole texts must match, not a prefix: " ab " accepts "AB" but not "ABC".
  return RetentionUpper(f) == RetentionUpper(shell::Utf8::Trim(Registro));
}

// Steps is borrowed, not owned, and must live as long as this object uses it.
TRetentionDocuments::TRetentionDocuments(TRetentionDocumentChoices Choices, IRetentionPrintSteps* Steps)
    : FChoices(std::move(Choices)), FSteps(Steps ? Steps : &FSilent) {}

bool TRetentionDocuments::RetencionIncluida(const std::string& Codigo) const {
  if (Codigo.empty() || !FChoices.ListaRetencionesCargada) return true;
  // Codes are compared exactly, without trimming or upper-casing; a loaded list with nothing
  // checked lets only the empty code through.
  for (const std::string& c : FChoices.RetencionesMarcadas)
    if (c == Codigo) return true;
  return false;
}

bool TRetentionDocuments::RegistroValido(TTarvelTable& Master) const {
  const TRetentionDocumentChoices& c = FChoices;
  const std::string p = c.Clientes ? "FC_" : "FP_";
  // The range, in upper case.
  const std::string key = RetentionUpper(RetentionText(Master, p + (c.Orden == 1 ? "DESCRIPCION" : "CODIGO")));
  // Both ends are included. The comparison is by text, not by number: with Desde "9" the code "10"
  // is rejected, since "1" sorts before "9".
  if (!c.Desde.empty() && key < RetentionUpper(c.Desde)) return false;
  if (!c.Hasta.empty() && key > RetentionUpper(c.Hasta)) return false;
  // The status.
  // A table without the status field holds active records only.
  data::TField* status = Master.FindField(p + "STATUS");
  const bool active = !status || status->AsBoolean();
  // Activos 1 rejects active records and 0 rejects inactive ones; 2 matches neither test and keeps
  // both.
  if (active ? c.Activos == 1 : c.Activos == 0) return false;
  if (!c.Clientes) return true;
  // Zone, seller and collector.
  if (!TextoCoincide(c.Zona, RetentionText(Master, "FC_ZONA"))) return false;
  if (!TextoCoincide(c.Vendedor, RetentionText(Master, "FC_VENDEDOR"))) return false;
  if (!TextoCoincide(c.Cobrador, RetentionText(Master, "FC_COBRADOR"))) return false;
  // The birth date (or its month).
  if (shell::Utf8::Trim(c.FechaNacimiento).empty()) return true;
  data::TField* born = Master.FindField("FC_FECHANACIMIENTO");
  // Once a birth date is asked for, a client without one is rejected; zero and below count as
  // unset.
  if (!born || born->IsNull() || born->AsDateTime() <= 0) return false;
  const TDateTime birth = born->AsDateTime();
  // Compares the month alone: a wanted date of 15 March 1980 accepts a birth on 2 March 1975. A
  // text that does not parse as a date rejects the client.
  if (c.MesCompleto) {
    TDateTime wanted = 0;
    if (!data::TryStrToDate(c.FechaNacimiento, wanted)) return false;
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    DecodeDate(wanted, y1, m1, d1);
    DecodeDate(birth, y2, m2, d2);
    return m1 == m2;
  }
  // The full date is matched as text, so the filter must be written the way DateToStr writes it.
  return data::DateToStr(birth) == c.FechaNacimiento;
}

bool TRetentionDocuments::RetencionValida(TTarvelTable& Fila) const {
  const TRetentionDocumentChoices& c = FChoices;
  const std::string p = c.Clientes ? "FCC_" : "FCP_";
  // An amount.
  data::TField* amount = Fila.FindField(p + "MONTORETENCION");
  if (!amount || amount->AsCurrency() <= 0) return false;
  // The emission date, or the supplier's book date when asked and set.
  data::TField* date = Fila.FindField(p + "FECHAEMISION");
  // The book date replaces the emission date for suppliers only, and only when the row has one;
  // otherwise the emission date still decides.
  if (!c.Clientes && c.UsarFechaLibro)
    if (data::TField* book = Fila.FindField("FCP_FECHALIBRO"); book && !book->IsNull() && book->AsDateTime() > 0)
      date = book;
  // A row without a date counts as day 0: with limits above 0, FechaDesde rejects it, while
  // FechaHasta alone lets it pass.
  const TDateTime day = date && !date->IsNull() ? date->AsDateTime() : 0;
  if (c.FechaDesde != 0 && day < c.FechaDesde) return false;
  if (c.FechaHasta != 0 && day > c.FechaHasta) return false;
  // The classification (kept as the code's text).
  if (c.ConClasificacion &&
      shell::Utf8::Trim(RetentionText(Fila, p + "TIPOOPERACION")) != std::to_string(c.Clasificacion))
    return false;
  // The user.
  if (c.ConUsuario) {
    data::TField* user = Fila.FindField(p + "USUARIO");
    // A row without a user reads as "0", so the filter code "0" finds it. The match is by text, so
    // "07" does not find user 7.
    const std::string code = user && !user->IsNull() ? std::to_string(user->AsInteger()) : std::string("0");
    if (!TextoCoincide(c.CodigoUsuario, code)) return false;
  }
  // The currency.
  if (c.ConMoneda) {
    data::TField* currency = Fila.FindField(p + "MONEDA");
    if (!currency || currency->AsInteger() != c.Moneda) return false;
  }
  // Seller and collector: both against the row's seller.
  if (c.Clientes) {
    const std::string seller = RetentionText(Fila, "FCC_NROVENDEDOR");
    if (!TextoCoincide(c.Vendedor, seller) || !TextoCoincide(c.Cobrador, seller)) return false;
  }
  // The row class against "Tipo de Retención".
  data::TField* ordinary = Fila.FindField(p + "ESRETENCION");
  const bool isOrdinary = ordinary && ordinary->AsBoolean();
  // ComboRetenciones 2 rejects ordinary rows and 1 rejects those of the first tax; 0 keeps both. A
  // row without the field counts as first tax.
  if (isOrdinary ? c.ComboRetenciones == 2 : c.ComboRetenciones == 1) return false;
  // The authorised person.
  if (c.Clientes && c.ConAutorizado && c.CodigoAutorizado != RetentionText(Fila, "FCC_CODAUTORIZADO")) return false;
  return true;
}

void TRetentionDocuments::RecorrerRetenciones(int Modo, TTarvelTable& Master, TTarvelTable& Retenciones,
                                              const shell::TPrintFormatList& FFormatosRetencion,
                                              const shell::TPrintFormatList& FFormatosRetencionIva) {
  const TRetentionDocumentChoices& c = FChoices;
  const std::string m = c.Clientes ? "FC_" : "FP_", r = c.Clientes ? "FCC_" : "FCP_";
  const shell::TPrintFormatList& firstTax = c.Clientes ? FFormatosRetencion : FFormatosRetencionIva;
  // Declared in this order, the states restore the retention table first.
  TRetentionTableState masterState(Master);
  TRetentionTableState rowsState(Retenciones);
  Retenciones.CancelRange();
  // The rows of one client or supplier: the index led by the responsible.
  Retenciones.SetIndexName(r + "KEYNUMERO2");
  Master.CancelRange();
  Master.SetIndexName(c.Orden == 1 ? m + "KEYDESCRIPCION" : std::string());
  RetentionMasterRange(Master, c.Desde, c.Hasta);
  for (Master.First(); !Master.Eof(); Master.Next()) {
    if (!RegistroValido(Master)) continue;
    const data::TVariant code = data::TVariant::FromString(RetentionText(Master, m + "CODIGO"));
    // Both ends carry the same code, which leaves the rows of this one client or supplier.
    Retenciones.SetRange({code}, {code});
    for (Retenciones.First(); !Retenciones.Eof(); Retenciones.Next()) {
      if (!RetencionValida(Retenciones)) continue;
      data::TField* kind = Retenciones.FindField(r + "CODERETENCION");
      const std::string type = kind && !kind->IsNull() ? kind->AsString() : std::string();
      data::TField* ordinary = Retenciones.FindField(r + "ESRETENCION");
      // The included types are checked for ordinary rows alone; a first-tax row goes out whatever
      // its code, and an ordinary row without a code passes too. The step receives the live table,
      // so it must leave position and range alone for Next to continue correctly.
      if (!(ordinary && ordinary->AsBoolean()))
        FSteps->ImprimirRetencion(0, Modo, type, firstTax, Retenciones);
      else if (RetencionIncluida(type))
        FSteps->ImprimirRetencion(1, Modo, type, FFormatosRetencion, Retenciones);
    }
    Retenciones.CancelRange();
  }
}

void TRetentionDocuments::RecorrerRetenciones(int Modo, const shell::TPrintFormatList& FFormatosRetencion,
                                              const shell::TPrintFormatList& FFormatosRetencionIva) {
  TTarvelTable *master = nullptr, *rows = nullptr;
  if (FChoices.Clientes) {
    if (shell::TClientesFiles* files = shell::ClientesFiles()) master = files->FC_CLIENTE, rows = files->FCC_RETENCIONES;
  } else if (shell::TProveedoresFiles* files = shell::ProveedoresFiles()) {
    master = files->FP_PROVEEDOR, rows = files->FCP_RETENCION;
  }
  // Without module files the pointers are null and both tables are opened here. They outlive the
  // inner walk, whose guards use them until it returns.
  TRetentionTable m(master, FChoices.Clientes ? "Sclientes" : "Sproveedor", false);
  TRetentionTable r(rows, FChoices.Clientes ? "SRetencioncliente" : "SRetencionProveedor", true);
  // The classifications stay open for the walk (a company without them
  // walks all the same: the filter carries the chosen code).
  std::unique_ptr<TRetentionTable> classifications;
  // A failed opening is ignored and leaves the pointer empty; nothing below reads it.
  try {
    classifications = std::make_unique<TRetentionTable>(nullptr, "Sclasificacion", false);
  } catch (...) {
  }
  RecorrerRetenciones(Modo, *m.Table, *r.Table, FFormatosRetencion, FFormatosRetencionIva);
}

void TRetentionDocuments::SeleccionarEtiquetas(int Modo, TTarvelTable& Clientes,
                                               const shell::TPrintFormatList& Formatos, int FormatoElegido) {
  // The guard resets the table once the print step returns, so the step must use the index and
  // range during the call.
  TRetentionTableState state(Clientes);
  Clientes.CancelRange();
  Clientes.SetIndexName(FChoices.Orden == 1 ? "FC_KEYDESCRIPCION" : "");
  RetentionMasterRange(Clientes, FChoices.Desde, FChoices.Hasta);
  // RegistroValido is not applied here, so status, zone and the other client filters do not narrow
  // what the step receives.
  Clientes.First();
  FSteps->ImprimirEtiquetas(Modo, Clientes, Formatos, FormatoElegido);
}

void TRetentionDocuments::SeleccionarEtiquetas(int Modo, const shell::TPrintFormatList& Formatos,
                                               int FormatoElegido) {
  shell::TClientesFiles* files = shell::ClientesFiles();
  TRetentionTable clients(files ? files->FC_CLIENTE : nullptr, "Sclientes", false);
  SeleccionarEtiquetas(Modo, *clients.Table, Formatos, FormatoElegido);
}

}  // namespace tarvel::reports
