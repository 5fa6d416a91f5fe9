#pragma once
// The parameter block of the bank reports (library "K7DLL09.DLL"): report
// 1 the bank transactions by account or beneficiary, 5 the same as the
// bank book by date, 3 the transactions by concept or accounting account.
// What the bank report window and its transaction filter chose, and the
// filler that writes it after the common part. The library reads the same
// offsets (app/reports/libraries/K7DLL09.cpp).
//
// The common part: the windows column with the accounting folders, the
// fiscal period and the tax bytes 9236, 9238, 9496 and 9498; the user's
// code and name as they are (an empty code gives two empty slots).
//
// Slots the filler leaves alone when a choice is missing keep the
// library's values: 8209 in code order, 13090 and 15394 without a user,
// 13602 and 16418 without a concept text, 14626 and 17442 without a
// beneficiary text, the three classification slots without a chosen
// classification.
//
// Transaction kinds (FTB_TIPO) in the order of the six digits at 20014:
// 0 cheques, 1 debit notes, 2 deposits, 3 credit notes, 4 bank debits,
// 5 transfers. Types 0 and 1 take money out of the account, the others
// put it in. Reconciliation status at 20270 (see K7DLL09.cpp for how each
// reads the rows): 0 pre-reconciled, 1 reconciled, 2 not reconciled,
// 3 deferred, 4 in transit, 5 all.

#include <array>
#include <cstdint>
#include <string>

#include "app/reports/core/ReportBlock.h"
#include "platform/suite/RegDllData.h"

namespace tarvel::reports {

inline constexpr const char* kBankLibrary = "K7DLL09.DLL";
inline constexpr int kBankTransactionsReport = 1;
inline constexpr int kBankConceptsReport = 3;
inline constexpr int kBankBookReport = 5;

namespace BankBlock {
inline constexpr std::size_t IndexName = 8209, Desde = 8465, Hasta = 8721, Activos = 8977, Orden = 9233,
    Monto = 9756, Opciones = 10012, TipoIndice = 10268, Categoria = 10524, Vacio10780 = 10780,
    Vacio11036 = 11036, TituloCodigo = 12322, TituloNombre = 12578, TituloStatus = 12834, Usuario = 13090,
    Vacio13346 = 13346, Concepto = 13602, TituloTelefonos = 13858, CaptionMoneda = 14114, Beneficiario = 14626,
    Vacio14882 = 14882, OrdenFecha = 15138, UsuarioCodigo = 15394, Vacio15650 = 15650, Vacio15906 = 15906,
    FechaDesde = 16162, ConceptoCodigo = 16418, Moneda = 16674, FechaHasta = 16930, Vacio17186 = 17186,
    BeneficiarioCodigo = 17442, Separados = 18210, Conciliacion = 18466, DirectorioHistoria = 18722,
    Agrupado = 18978, Expresar = 19234, Ceros19235 = 19235, Herramienta9 = 19240, Cero19241 = 19241,
    MonedaCodigo = 19242, Vacio19246 = 19246, Vacio19502 = 19502, Vacio19758 = 19758, Tipos = 20014,
    Status = 20270, Vacio20526 = 20526, Documento = 20782, ClasificacionCodigo = 21038, Vacio21294 = 21294,
    Vacio21550 = 21550, TipoMonto = 21806, TipoTexto = 21810, Proveedor = 22066, TituloProveedor = 22322,
    Centro = 22578, ClasificacionNombre = 22834, NombreClasificacion = 23090;
}

// The six kinds in the order of their digits (= their FTB_TIPO codes).
inline constexpr int kBankKindCount = 6;

struct TBankReportChoices {
  std::string ExportName;  // as typed; the block takes its file-name part
  std::string Caption;     // the window's caption
  int Kind = kBankTransactionsReport;  // FGrupoReporte, 1 or 3
  int Orden = 0;                       // FOrdenReporte: 0 code, 1 description
  bool OrdenFecha = false;             // the date order checked
  int Agrupado = 0;                    // "Agrupado por": 0 banks, 1 beneficiaries
  std::string TituloCodigo, TituloNombre;  // the order buttons' captions (MenuCaptionToTitle)
  std::string TituloStatus;                // FB_STATUS's title, trailing colon kept
  std::string TituloTelefonos;
  std::string CaptionMoneda;  // LabelMoneda's caption when GroupMonedas is visible, else empty
  std::string Desde, Hasta;
  std::array<bool, 3> Activos{false, false, true};  // R1, R2, R3
  // The currency: only when CheckMoneda is checked and the table has rows.
  bool MonedaActiva = false;
  std::string Moneda;
  std::int32_t MonedaCodigo = 0;
  bool Expresar = true;
  bool Herramienta9 = false;  // FBancosHerramienta9
  bool Conceptos = false, Detalle = false;  // CheckConceptos, CheckDetalle
  // The concept type: only when ComboTipo is enabled and an item before
  // "<Todas>" is chosen.
  bool ConTipo = false;
  int TipoIndice = 0;
  std::string TipoTexto;
  std::string Categoria;
  std::string DirectorioHistoria;
  std::array<bool, 2> Separados{};  // bank-module flags 28 and 29 of the first set
  // The filter; the kinds in the block's order (index = FTB_TIPO).
  std::array<bool, kBankKindCount> Tipos{true, true, true, true, true, true};
  std::string FechaDesde, FechaHasta;  // as displayed
  std::string UsuarioTexto, UsuarioCodigo;
  int Status = 5;
  std::string Documento;
  double Monto = 0;
  char DecimalSeparator = ',';
  int TipoMonto = 0;
  std::string BeneficiarioTexto, BeneficiarioCodigo;
  std::string ConceptoTexto, ConceptoCodigo;
  std::string Proveedor, TituloProveedor, Centro;
  // The classification: only when CheckActClasifica is checked and the
  // list is enabled.
  bool ConClasificacion = false;
  std::string ClasificacionCodigo, ClasificacionNombre, NombreClasificacion;
};

// The description order's index name (8209) of a kind and grouping.
std::string BankDescriptionIndex(int Kind, int Agrupado);

// The common part and the fields above (each slot its final content).
void FillBankBlock(suite::TRegDllData& Block, const TSessionBlockValues& Values, const TBankReportChoices& Choices);

// The report number RunReport receives: 5 for the date order, else the kind.
int BankReportNumber(const TBankReportChoices& Choices);

}  // namespace tarvel::reports
