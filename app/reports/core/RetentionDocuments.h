#pragma once
// Retention vouchers and client labels of the client and supplier report
// window: the two outputs that window selects itself instead of handing
// them to a report library.
//
// RecorrerRetenciones walks the clients or suppliers of the window's range
// (order, status and, for clients, zone, seller, collector and birth date),
// and for each one its retention rows ("SRetencioncliente" /
// "SRetencionProveedor", by <prefix>KEYNUMERO2, led by the responsible
// <prefix>RESPONSABLE) that pass the
// operations filter, handing each chosen row to the voucher print step
// with its class, the output mode, its retention type code and the format
// list: a row of the first tax (class false) with the clients'
// FFormatosRetencion or the suppliers' FFormatosRetencionIva, an ordinary
// one (class true) with FFormatosRetencion when its type is included.
// SeleccionarEtiquetas positions "Sclientes" on the range and hands it to
// the label print step.
//
// The window and its filter resolve their controls into
// TRetentionDocumentChoices; the walk reads nothing else from them. Both
// print steps are designed formats, and the designer is outside this
// system: TSilentRetentionPrintSteps receives the inputs and draws
// nothing. Tests pass a recording IRetentionPrintSteps.
//
// Threads: main thread (the data module's tables).

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/core/PrintFormats.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::reports {

// What the walk and the label selection read from the report window and
// its operations filter, as the controls stand (visibility applied: a
// filter row that is hidden is passed empty / unset).
struct TRetentionDocumentChoices {
  // The window.
  bool Clientes = true;       // the entity: clients, else suppliers
  int Orden = 0;              // 0 by code, 1 by description (FOrdenReporte)
  std::string Desde, Hasta;   // EditDesde, EditHasta (codes or descriptions by the order)
  int Activos = 2;            // GroupBoxActivos: 0 "Si", 1 "No", 2 "Todos"
  bool ConMoneda = false;     // "Activar Monedas" checked and the currency table has records
  std::int32_t Moneda = 0;    // the chosen FM_CODE
  int ComboRetenciones = 0;   // 0 all, 1 "Retenciones Ordinarias", 2 "Retenciones de " + first tax
  // The filter.
  std::string Zona, Vendedor, Cobrador;  // edit texts
  std::string FechaNacimiento;           // the birth-date edit's text ("" none)
  bool MesCompleto = false;              // "Activar todo el Mes"
  TDateTime FechaDesde = 0, FechaHasta = 0;  // "Emisión del documento" range; 0 unset
  bool UsarFechaLibro = false;           // "Utilizar Fecha Libro :" (suppliers)
  bool ConClasificacion = false;         // the row shown, its box checked and a classification chosen
  std::int32_t Clasificacion = 0;        // then the chosen FCL_CODIGO
  bool ConUsuario = false;               // the user edit is not empty
  std::string CodigoUsuario;             // then the filter's FCodigoUsuario
  bool ConAutorizado = false;            // the authorised-person edit is not empty
  std::string CodigoAutorizado;          // then the filter's FCodigoAutorizado
  bool ListaRetencionesCargada = false;  // the retention list was loaded (its Tag 1)
  std::vector<std::string> RetencionesMarcadas;  // the code part of its checked items
};

// The two print steps, with what they receive.
class IRetentionPrintSteps {
 public:
  virtual ~IRetentionPrintSteps() = default;
  // One chosen retention row (Fila stands on it): ClaseFila 0 a retention
  // of the first tax, 1 an ordinary one; Modo 0 preview, 1 printer, 2
  // export; the row's retention type code and the format list.
  virtual void ImprimirRetencion(int ClaseFila, int Modo, const std::string& CodigoRetencion,
                                 const shell::TPrintFormatList& Formatos, TTarvelTable& Fila) = 0;
  // The clients table positioned on the range (index and range set), the
  // label formats and the index of the one chosen in EditFormatos.
  virtual void ImprimirEtiquetas(int Modo, TTarvelTable& Clientes, const shell::TPrintFormatList& Formatos,
                                 int FormatoElegido) = 0;
};

// This system's print steps: designed formats cannot be drawn here, so
// both end without output.
class TSilentRetentionPrintSteps final : public IRetentionPrintSteps {
 public:
  void ImprimirRetencion(int, int, const std::string&, const shell::TPrintFormatList&, TTarvelTable&) override {}
  void ImprimirEtiquetas(int, TTarvelTable&, const shell::TPrintFormatList&, int) override {}
};

// True when the filter text, trimmed, is empty, or when both texts,
// trimmed and upper-cased, are equal.
bool TextoCoincide(const std::string& Filtro, const std::string& Registro);

class TRetentionDocuments {
 public:
  // Steps null: TSilentRetentionPrintSteps.
  explicit TRetentionDocuments(TRetentionDocumentChoices Choices, IRetentionPrintSteps* Steps = nullptr);

  // The walk over the data module's master and retention tables (the
  // module's components for the entity, opened when closed), with
  // "Sclasificacion" of the company data folder open meanwhile. Both
  // tables get their index names back and lose their ranges at the end,
  // also when an error ends the walk (the error is passed on).
  void RecorrerRetenciones(int Modo, const shell::TPrintFormatList& FFormatosRetencion,
                           const shell::TPrintFormatList& FFormatosRetencionIva);
  // The same walk over the caller's open tables.
  void RecorrerRetenciones(int Modo, TTarvelTable& Master, TTarvelTable& Retenciones,
                           const shell::TPrintFormatList& FFormatosRetencion,
                           const shell::TPrintFormatList& FFormatosRetencionIva);

  // "Sclientes" of the data module (or the caller's open table) on the
  // order's index and the range, handed to the label print step; index
  // and range restored afterwards.
  void SeleccionarEtiquetas(int Modo, const shell::TPrintFormatList& Formatos, int FormatoElegido);
  void SeleccionarEtiquetas(int Modo, TTarvelTable& Clientes, const shell::TPrintFormatList& Formatos,
                            int FormatoElegido);

  // The predicates, on the table's current record.
  bool RegistroValido(TTarvelTable& Master) const;
  bool RetencionValida(TTarvelTable& Fila) const;
  // True for an empty code, when the retention list was never loaded, or
  // when the code is among the checked ones.
  bool RetencionIncluida(const std::string& Codigo) const;

  const TRetentionDocumentChoices& Choices() const { return FChoices; }

 private:
  TRetentionDocumentChoices FChoices;
  TSilentRetentionPrintSteps FSilent;
  IRetentionPrintSteps* FSteps;
};

}  // namespace tarvel::reports
