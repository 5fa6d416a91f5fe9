#pragma once
// The rules of the voucher template editor that need no window: the three
// choice lists of each template kind (their positions are stored in the
// line records, VoucherTemplateFile.h, and read by the calculation), the
// check of an accumulation against an amount source, the line panel's
// enabling rules as a state object, line identifiers, the element sources
// of the account detail window and its built-in lists, the description
// filter and the financing label of "SFinanciamiento.CFG".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/maintenance/core/VoucherTemplateFile.h"

namespace tarvel::maintenance {

// The configurable texts that enter the lists (initial values shown).
struct TTemplateListTexts {
  std::string NombreImpuesto1 = "I.V.A.";
  std::string NombreImpuesto2 = "I.V.A.";
  std::string EtiquetaExentas = "Exentas";
  std::string EtiquetaExento = "Exento";
  std::string NameNDCliente = "Notas de Débito";
  std::string NameNCCliente = "Notas de Crédito";
  std::string NameNDProveedor = "Notas de Débito";
  std::string NameNCProveedor = "Notas de Crédito";
  std::string NameAutorizados = "Autorizados";
  std::string EtiquetaCobranza = "Gastos de Cobranza :";
  // A menu caption as a title: the caption without its first '&', one
  // blank appended (MenuCaptionToTitle).
  std::function<std::string(const std::string& Caption)> MenuTitle;
};
// The texts of the session settings, with Cobranza as the financing label.
TTemplateListTexts TemplateListTextsFromSettings(const std::string& Cobranza);

struct TTemplateChoiceLists {
  std::vector<std::string> Operaciones;  // "Tipo de Operación :"
  std::vector<std::string> Acumulados;   // "Acumulado por :" (0 "General")
  std::vector<std::string> Origenes;     // "Origen Monto :"
};
// The lists of a kind; kind 5 ("Caja Chica") and unknown kinds: empty.
TTemplateChoiceLists TemplateChoiceLists(int Kind, const TTemplateListTexts& Texts);

// The refusal of a line whose accumulation cannot take its amount source:
// "No es posible acumular las operaciones de " + source text + " x " +
// accumulation text + "."; empty when the pair is accepted.
std::string RefusedCombination(int Kind, int Accumulation, int Source, const TTemplateChoiceLists& Lists);

// The amount source "Formas de Pago Adicionales" of a kind (17, 30, 14,
// 13 for kinds 1 to 4), -1 for the others.
int AdditionalPaymentSource(int Kind);

// The line panel's rules. The window mirrors the fields into its controls
// after each event.
class TLinePanelState {
 public:
  explicit TLinePanelState(int Kind = 0) : FKind(Kind) {}
  int Kind() const { return FKind; }

  int Operacion = 0, Acumulado = 0, Origen = 0;
  std::string Cuenta, DescripcionCuenta;  // "Descripción" when none
  bool AceptarEnabled = false;
  bool DetalleEnabled = false;   // "Cuenta Particular :" button
  bool OrigenEnabled = true;     // amount-source list
  bool FormaPagoEnabled = false; // "Detalle :" list
  bool FormasPagoAvailable = false;  // SFormasPago has entries

  // A change of the accumulation or of the amount source: the account is
  // cleared, "&Aceptar" disabled, the detail button set. True when the
  // detail window must be emptied (a change of the accumulation).
  bool AccumulationChanged(int Index);
  void SourceChanged(int Index);
  // Kinds 3 and 4: the retentions (6, 7) lock the source at 0.
  void OperationChanged(int Index);
  // A movement account chosen by the picker.
  void AccountPicked(const std::string& Code, const std::string& Description);
  // Backspace or Delete in the code. ElementsLackAccount: an element
  // loaded in the detail window has no account.
  void AccountCleared(bool ElementsLackAccount);
  // Back from the detail window with its result.
  void DetailReturned(bool Result);
  // Fills the panel from a line being changed (rules suspended).
  void LoadLine(const TNodoCuenta& Line);

 private:
  void SetDetailButton();
  void SetPaymentDetail();
  int FKind;
};

// A new line identifier: Draw() (0 .. 2,147,483,646) until no line has it.
std::int32_t NewLineId(const std::vector<TNodoCuenta>& Lines, const std::function<std::int32_t()>& Draw);
// The line list's "Detalle" column: operation, accumulation and source
// texts and ", Debe" or ", Haber".
std::string LineDetailText(const TNodoCuenta& Line);
// "Total Debe" (Side 0) and "Total Haber" (Side 1).
int CountSide(const std::vector<TNodoCuenta>& Lines, int Side);
// The template's detail entries of the line Id.
std::vector<TNodoParticular> DetailsOfLine(const std::vector<TNodoParticular>& Details, std::int32_t Id);
// Drops the detail entries of the line Id.
void DropDetailsOfLine(std::vector<TNodoParticular>& Details, std::int32_t Id);

// Where the elements of an accumulation come from.
struct TElementSource {
  enum TKind { None, Table, BuiltIn } Kind = None;
  std::string TableName;           // base name
  bool Suffixed = false;           // takes the company table-name suffix
  bool AccountingFolder = false;   // the accounting DATA folder
  std::string KeyField, DescriptionField, DisplayField, FilterField;
  int BuiltInList = 0;             // 1 supplier types, 2 client types, 3 document types
};
TElementSource ElementSource(int Kind, int Accumulation);

// One element of the detail window.
struct TNodoDetalle {
  std::string CodigoMostrado;  // display code
  std::string Codigo;          // key code
  std::string Descripcion;
  std::string Cuenta;
};
std::vector<TNodoDetalle> BuiltInElements(int List);
// Each element's account from the template's detail entries of line Id
// (the last matching entry wins).
void ApplyLineAccounts(std::vector<TNodoDetalle>& Elements, const std::vector<TNodoParticular>& Details,
                       std::int32_t Id);
// The detail entries of the elements that have an account.
std::vector<TNodoParticular> DetailsFromElements(const std::vector<TNodoDetalle>& Elements, std::int32_t Id);

// The description (and prefix) filter: letters A-Z and a-z, digits and
// blanks are kept, everything else dropped, however the text came in.
std::string FilterTemplateDescription(const std::string& Text);

// The financing collection label: the string[20] at 352 of the first
// 1,112-byte record of the file (path text); Fallback "Gastos de Cobranza
// :" when the file is missing or short or the label blank.
std::string ReadCobranzaLabel(const std::string& FileName);

}  // namespace tarvel::maintenance
