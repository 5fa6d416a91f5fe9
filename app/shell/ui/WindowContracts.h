#pragma once
// What the main window's dispatcher hands the windows it opens, as typed
// interfaces: a window registers its maker with the interfaces it
// fulfils (RegisterWindowOf, checked when it compiles), and the dispatcher
// makes it through MakeWindowAs (RecordServices.h), so that a setting
// cannot be lost to a misspelt name. The class names are the constants
// below; the program's test checks that each is registered with its
// interface or on the list of windows not yet built (WindowCatalogue.h).
//
// Help contexts go through ui::TForm::SetHelpContext and captions through
// ui::TForm::SetCaption; everything else a window takes is here.
//
// Threads: main thread only.

#include <QPointer>
#include <string>
#include <typeindex>
#include <type_traits>
#include <vector>

#include "app/shell/ui/WindowRegistry.h"
#include "platform/ui/Form.h"

namespace tarvel::shell {

// ---- class names the dispatcher opens ----------------------------------------------------------

inline constexpr const char* kCompanyFileClass = "TConfigMainForm";                  // Tag 0
inline constexpr const char* kSystemParametersClass = "TConfigFile";                 // Tag 5
inline constexpr const char* kInstitutionsClass = "TQuenzMainFileInstitucionesForm"; // Tag 7
inline constexpr const char* kClassificationsClass = "TQuenzMainFileClasificacionesForm";
inline constexpr const char* kRetentionTypesClass = "Tk7TipoRetencionForm";
inline constexpr const char* kLocationsClass = "Tk7UbiGeograficaForm";
inline constexpr const char* kBackupClass = "TRespaldoDatos";
inline constexpr const char* kRestoreClass = "TRecupera_Datos";
inline constexpr const char* kUsersClass = "TUsersMainForm";
inline constexpr const char* kPaymentMethodsClass = "Tk7FormasPagoForm";
inline constexpr const char* kReindexClass = "TQuenzReindexForm";
inline constexpr const char* kBankHistoryClass = "TQuenzHistorizarBancosForm";
inline constexpr const char* kSerialHistoryClass = "TQuenzHistoricoSerialesForm";
inline constexpr const char* kVoucherTemplatesClass = "TQuenzConsolidarForm";
inline constexpr const char* kVoucherDetailsClass = "TQuenzConsolidaDetallesForm";
inline constexpr const char* kThirdPartiesClass = "TQuenzGenerarTercerosForm";
inline constexpr const char* kVoidingClass = "TQuenzUnitAnularForm";
inline constexpr const char* kVoidedInquiryClass = "TQuenzConsultarAnulacionForm";
inline constexpr const char* kControlNumbersClass = "TQuenzGenerarControlesForm";
inline constexpr const char* kPriceExchangeClass = "TQuenzImportarPreciosForm";

// ---- the interfaces ----------------------------------------------------------------------------

// The system parameters editor (Tag 5): its preparation after the load of
// its record, called once before the modal run.
class IPreparedWindow {
 public:
  virtual ~IPreparedWindow() = default;
  virtual void Prepare() = 0;
};

// A list titled by the clicked menu item (Tag 7): caption and the
// description label take Title.
class ITitledWindow {
 public:
  virtual ~ITitledWindow() = default;
  virtual void SetTitle(const std::string& Title) = 0;
};

// The payment methods window (Tags 101, 102): the Tag of its TimerLoad,
// which chooses what it edits (0 additional payment methods, 1 user
// restrictions).
class ILoadTagWindow {
 public:
  virtual ~ILoadTagWindow() = default;
  virtual void SetLoadTag(int Tag) = 0;
};

// The file maintenance window (Tag 110): mode 0 is full maintenance.
class IModeWindow {
 public:
  virtual ~IModeWindow() = default;
  virtual void SetMode(int Mode) = 0;
};

// The accounting windows (Tags 127, 128): whether an accounting package is
// installed; WithMessage shows "No existe una contabilidad instalada."
// when it is not. The dispatcher shows the window only on true.
class IAccountingWindow {
 public:
  virtual ~IAccountingWindow() = default;
  virtual bool ContabilidadInstalada(bool WithMessage) = 0;
};

// The voided-document inquiry (Tags 130, 131): kind 1 sales, 0 purchases,
// and the titles of its items header (HeaderItems) the opener changes.
class IVoidedInquiry {
 public:
  virtual ~IVoidedInquiry() = default;
  virtual void SetKind(int Kind) = 0;
  virtual void SetItemsHeaderTitle(int Section, const std::string& Title) = 0;
};
inline constexpr int kVoidedCostSection = 3;
inline constexpr const char* kVoidedCostTitle = "Costo+Impuesto";

// The control numbers window (Tag 132): its FechaDesde and FechaHasta
// texts (the session's fiscal period).
class IDateRangeWindow {
 public:
  virtual ~IDateRangeWindow() = default;
  virtual void SetDateRange(const std::string& FechaDesde, const std::string& FechaHasta) = 0;
};

// A window that refuses to close until its closing mark is set (a wait
// window); ForceCloseForm sets the mark before it closes it.
class IClosingMark {
 public:
  virtual ~IClosingMark() = default;
  virtual void SetMayClose() = 0;
};

// ---- global instances --------------------------------------------------------------------------

// The voucher details window while the voucher templates window runs (the
// templates window finds it here), and the voiding window while it is
// shown. Empty otherwise.
QPointer<ui::TForm>& QuenzConsolidaDetallesForm();
QPointer<ui::TForm>& QuenzUnitAnularForm();

// ---- registration with contracts ---------------------------------------------------------------

// Registers the maker of Form under ClassName, recording the interfaces it
// fulfils; a Form lacking one of them does not compile.
void RegisterWindowContracts(const std::string& ClassName, std::vector<std::type_index> Contracts);
template <class Form, class... Contracts>
void RegisterWindowOf(const std::string& ClassName) {
  static_assert(std::is_base_of_v<ui::TForm, Form>);
  static_assert((std::is_base_of_v<Contracts, Form> && ...), "the window lacks an interface it registers");
  RegisterWindow(ClassName, [](QWidget* owner) -> ui::TForm* { return ui::TForm::Create<Form>(owner); });
  RegisterWindowContracts(ClassName, {std::type_index(typeid(Contracts))...});
}
// Whether ClassName was registered with the interface Contract.
bool WindowFulfils(const std::string& ClassName, std::type_index Contract);

}  // namespace tarvel::shell
