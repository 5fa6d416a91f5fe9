#pragma once
// What the record editors and the information windows hand to windows that
// later subsystems build: the statistics window, the record printout, the
// archived-period chooser, the text-message outbox, the bank report
// selection and the accounting accounts window. Each such window registers
// its maker in the window registry (WindowRegistry.h) under the class name
// below and makes a form that is also the interface named beside it; the
// openers make it through MakeWindowAs, which shows the registry's
// not-available message when nobody registered the class.
//
// The interfaces carry exactly the values the openers give and read back;
// everything else is the window's own.
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ui/WindowRegistry.h"
#include "platform/ui/Form.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// ---- statistics window -------------------------------------------------------------------------

inline constexpr const char* kStatisticsWindowClass = "TQuenzEstad";
inline constexpr int kStatisticsYears = 3;
inline constexpr int kStatisticsRows = 17;
// The most columns a record keeps per row (the record's statistics BLOB is
// 3 x 17 x 21 eight-byte reals), and the highest last column a caller passes.
inline constexpr int kStatisticsStoredColumns = 21;
inline constexpr int kStatisticsMaxLastColumn = 20;

// What an opener hands the statistics window before InitColumnas.
struct TStatisticsSettings {
  std::string CurrencyCaption;  // shown after the titles of money columns
  int Mode = 0;                 // the callers pass 0
  std::string Title;            // the record's description; caption "ESTADISTICAS " + Title
  bool Editable = false;
  // Quantity columns ('#' in the title) are shown without decimals.
  bool FCantidadEntera = false;
  int LastColumn = 0;           // at most kStatisticsMaxLastColumn
  // LastColumn + 1 titles; a '$' in a title marks a money column.
  std::vector<std::string> ColumnTitles;
  // 3 years x 17 rows x (LastColumn + 1) values, year by year, row by row.
  std::vector<double> Values;
};

// Index of a value in TStatisticsSettings::Values.
inline std::size_t StatisticsIndex(int LastColumn, int Year, int Row, int Column) {
  return (static_cast<std::size_t>(Year) * kStatisticsRows + Row) * (LastColumn + 1) + Column;
}

// What a list or a record editor asks of ShowStatistics: the highest
// column shown (clamped to kStatisticsMaxLastColumn) and the window's mode.
struct TStatisticsRequest {
  int LastColumn = 0;
  int Mode = 0;
};

class IStatisticsWindow {
 public:
  virtual ~IStatisticsWindow() = default;
  // Takes the settings, builds the column menu from the titles and fills
  // the lists. The window is shown modally afterwards.
  virtual void InitColumnas(const TStatisticsSettings& Settings) = 0;
  // The values as they stand (changed by the user when editable), in the
  // layout of TStatisticsSettings::Values.
  virtual std::vector<double> Values() const = 0;
};

// ---- record printout ---------------------------------------------------------------------------

inline constexpr const char* kRecordPrintoutClass = "TQuenzReportes";

// One control a record editor generated, as the printout reads it: the
// control that shows the field's value, the kind of its layout line (1..11),
// the field it shows, and its title and label text (the caption is the
// title, else the label text).
struct TRecordControl {
  QPointer<QWidget> Control;
  std::int32_t Kind = 0;
  std::string FieldName;
  std::string Title;
  std::string LabelText;
};

class IRecordPrintout {
 public:
  virtual ~IRecordPrintout() = default;
  // The caption of the title label TitReporte.
  virtual void SetTitle(const std::string& Title) = 0;
  // The record's table and the controls generated for it. The table and
  // the controls stay owned by the caller and live while the report runs.
  virtual void SetRecord(TTarvelTable* Table, const std::vector<TRecordControl>& Controls) = 0;
  // Runs the report RepGeneral into its preview; a field without a
  // generated control raises ErrorMessages "Error en el nombre de los
  // campos.".
  virtual void RepGeneral() = 0;
};

// ---- archived-period chooser -------------------------------------------------------------------

inline constexpr const char* kPeriodChooserClass = "TQuenzActiveMesesForm";

class IPeriodChooser {
 public:
  virtual ~IPeriodChooser() = default;
  // Whether any archived period exists.
  virtual bool LoadPeriodos() = 0;
  // The flag the callers set to 1 before showing it.
  virtual void SetFlag(int Flag) = 0;
  // After the modal run: the chosen period's folder, empty when none was
  // chosen, and its description.
  virtual std::string ChosenFolder() const = 0;
  virtual std::string ChosenDescription() const = 0;
};

// ---- text-message outbox -----------------------------------------------------------------------

inline constexpr const char* kSmsOutboxClass = "Tk7MensajesEnviosForm";

class ISmsOutbox {
 public:
  virtual ~ISmsOutbox() = default;
  // Entries of title, '@', phone and a tab character (at most five used).
  virtual void SetPhoneList(const std::string& PhoneList) = 0;
  // The record's code and which kind of record it is (clients 0, sellers 2).
  virtual void SetRecipientCode(const std::string& Code) = 0;
  virtual void SetMessageOrigin(int Origin) = 0;
};

// ---- bank report selection ---------------------------------------------------------------------

inline constexpr const char* kBankReportsClass = "TQuenzSelectReportesBancosForm";

class IBankReportSelection {
 public:
  virtual ~IBankReportSelection() = default;
  // CreateReporte's report kind (1 or 3); the opener calls it first.
  virtual void CreateReporte(int ReportKind) = 0;
  // The preset code (the beneficiary's FBB_CODIGO) and the flag that
  // says it is a beneficiary (set to 1).
  virtual void SetPresetCode(const std::string& Code) = 0;
  virtual void SetBeneficiaryMode(int Flag) = 0;
};

// ---- accounting accounts window ----------------------------------------------------------------

inline constexpr const char* kAccountsWindowClass = "TQuenzCuentasContablesForm";

// A bank account's accounting accounts and concepts (FB_CUENTABANCO ...
// FB_CONCEPTOCAJA), shown read-only.
struct TBankAccounting {
  std::string CuentaBanco, CuentaDebito, CuentaComision1, CuentaComision2, CuentaCaja;
  std::string ConceptoBanco, ConceptoDebito, ConceptoComision1, ConceptoComision2, ConceptoCaja;
  bool operator==(const TBankAccounting&) const = default;
};

class IAccountsWindow {
 public:
  virtual ~IAccountsWindow() = default;
  // The two mode flags (set to 1 by the beneficiaries list).
  virtual void SetModeFlags(int First, int Second) = 0;
  // The texts of EditBancosCuenta and EditBancosConceptos.
  virtual void SetBancosCuenta(const std::string& Text) = 0;
  virtual void SetBancosConceptos(const std::string& Text) = 0;
  // The bank accounts list: the ten edits (EditBancosCuenta,
  // EditDebitoCuenta, EditComisionesCuenta, EditComisionesRetencion,
  // EditCuentaCaja; EditBancosConceptos, EditDebitoConceptos,
  // EditComisionesConceptos, EditRetencionesConceptos,
  // EditCajaChicaConceptos), the window read-only.
  virtual void SetBankAccounting(const TBankAccounting& Accounts) = 0;
};

// ---- early-payment discount scale ----------------------------------------------------------------

inline constexpr const char* kDiscountScaleClass = "TQuenzDescuentosClientes";

// The discount scale editor over a BLOB field holding the 488-byte scale
// record (the clients' FC_DESCUENTOPRONTOPAGO, the suppliers'
// FP_DESCUENTOPRONTOPAGO). The opener sets the caption and help context
// (ui::TForm), the read-only mode, loads the scale, shows the window
// modally and, when it saves the record, writes the scale back.
class IDiscountScaleWindow {
 public:
  virtual ~IDiscountScaleWindow() = default;
  // Read-only: the three editable columns and the percentage box disabled.
  virtual void SetReadOnly(bool ReadOnly) = 0;
  // Reads the scale from the BLOB field FieldName of Table's current row.
  virtual void CargarEscala(TTarvelTable* Table, const std::string& FieldName) = 0;
  // Writes the scale into that field of the row in edit or insert state;
  // nothing when the window was never shown.
  virtual void GrabarEscala(TTarvelTable* Table, const std::string& FieldName) = 0;
};

// ---- making them -------------------------------------------------------------------------------

// A window made through the registry, owned here, and its interface.
template <class Interface>
struct TMadeWindow {
  ui::TFormPtr<ui::TForm> Form;
  Interface* Window = nullptr;
  explicit operator bool() const { return Window != nullptr; }
};

// Makes ClassName owned by Owner and takes its interface. With no maker
// registered, the registry's not-available message and an empty result; a
// form without the interface is freed and the result is empty too.
template <class Interface>
TMadeWindow<Interface> MakeWindowAs(const std::string& ClassName, QWidget* Owner) {
  TMadeWindow<Interface> made;
  made.Form.reset(MakeWindow(ClassName, Owner));
  made.Window = dynamic_cast<Interface*>(made.Form.get());
  if (made.Window == nullptr) made.Form.reset();
  return made;
}

}  // namespace tarvel::shell
