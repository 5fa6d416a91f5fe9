#pragma once
// The client side's information windows (clients, authorised persons,
// sellers, zones, cards) as other subsystems open them, and the windows of
// later subsystems that the client side's detail actions open. Each window
// registers its maker in the window registry (WindowRegistry.h) under the
// class name below and makes a form that is also the interface named beside
// it; openers make it through MakeWindowAs (RecordServices.h), which shows
// the registry's not-available message when nobody registered the class.
//
// Help contexts go through ui::TForm::SetHelpContext and captions through
// ui::TForm::SetCaption; everything else a window takes is here.
//
// Threads: main thread only.

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Form.h"

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

// ---- the client side's information windows ---------------------------------------------------

inline constexpr const char* kClientsWindowClass = "TQuenzInfoClientesForm";
inline constexpr const char* kAuthorisedPersonsWindowClass = "TQuenzInfoAutorizadosForm";
inline constexpr const char* kSellersWindowClass = "TQuenzInfoVendedoresForm";
inline constexpr const char* kZonesWindowClass = "TQuenzInfoZonasForm";
inline constexpr const char* kCardsWindowClass = "TQuenzInfoTarjetasForm";

// A list window as a picker or as a field-information source.
//   Picker: SetFilterText (optional), OpenInquiry(true, suffix), then
//   ChosenKey (empty when the user left without choosing); free.
//   Field information: OpenInquiry(false, ""), FieldTitle as often as
//   needed, CloseInquiry before the window is freed.
// OpenInquiry with Show leaves the tables as it found them before it
// returns; an empty (or fully filtered) table shows "Archivo sin
// información." and no window.
class IInquiryWindow {
 public:
  virtual ~IInquiryWindow() = default;
  // A table filter expression over the listed table (the clients window
  // applies it; the others ignore it).
  virtual void SetFilterText(const std::string& Filter) = 0;
  // The "Detalle" button hidden: set by every window that opens the list
  // as a picker, before OpenInquiry.
  virtual void SetHideDetails(bool Hide) = 0;
  virtual void OpenInquiry(bool Show, const std::string& TitleSuffix) = 0;
  virtual void CloseInquiry() = 0;
  virtual std::string ChosenKey() const = 0;
  // The layout's information on a field (kind 0 its title, 1 its caption,
  // 2 its hint), empty when the layout has no control for it.
  virtual std::string FieldTitle(const std::string& FieldName, int Kind) = 0;
};

// The authorised persons window: confined to one client (empty: all).
// ChosenCaption is the chosen person's name.
class IAuthorisedPersonsWindow {
 public:
  virtual ~IAuthorisedPersonsWindow() = default;
  virtual void SetClientCode(const std::string& Code) = 0;
  virtual std::string ChosenCaption() = 0;
};

// ---- report selections -----------------------------------------------------------------------

inline constexpr const char* kClientReportsClass = "TQuenzSelectReportesClientesForm";

// The client and supplier report selection: report kind, entity (1
// clients), the preset code and the opened-from-a-list flag.
class IClientReportSelection {
 public:
  virtual ~IClientReportSelection() = default;
  virtual void CreateReporte(int ReportKind, int Entity) = 0;
  virtual void SetPresetCode(const std::string& Code) = 0;
  virtual void SetOpenedFromList(bool FromList) = 0;
};

inline constexpr const char* kSalesReportsClass = "TQuenzSelectReportesVentasForm";

// The sales report selection: report group, then the one preset the
// opening list gives, and the opened-from-a-list flag.
class ISalesReportSelection {
 public:
  virtual ~ISalesReportSelection() = default;
  virtual void CreateReporte(int ReportGroup) = 0;
  virtual void SetClientCode(const std::string& Code) = 0;
  virtual void SetSellerCode(const std::string& Code) = 0;
  virtual void SetZoneCode(const std::string& Code) = 0;
  virtual void SetCard(const std::string& Code, const std::string& Description) = 0;
  virtual void SetOpenedFromList(bool FromList) = 0;
};

// ---- a client's commercial terms -------------------------------------------------------------

// The prompt-payment discount scale is the discount scale window of the
// company parameters (kDiscountScaleClass, IDiscountScaleWindow in
// RecordServices.h), opened read-only on the client's scale BLOB.

// What the clients window hands the agreements and the charges windows.
struct TClientTermsView {
  std::string TituloCodigo, TituloDescripcion;
  // The client layout offers a currency; MonedaIndex is then the currency
  // combo's item (0 when the client's stored text is not a number).
  bool ConMoneda = false;
  int MonedaIndex = 0;
  bool SoloConsulta = true;
};

inline constexpr const char* kPriceAgreementsClass = "TQuenzConvenioPrecios";

class IPriceAgreements {
 public:
  virtual ~IPriceAgreements() = default;
  // The payment-form exclusions (create flag, command, client code).
  virtual void FormasPagoCommand(int Create, int Command, const std::string& Code) = 0;
  virtual void SetView(const TClientTermsView& View) = 0;
  // The item of the price-level combo.
  virtual void SetPrecioIndex(int Index) = 0;
  virtual void LoadConvenios(const std::string& Code) = 0;
};

inline constexpr const char* kFixedChargesClass = "TQuenzCargoAutomatico";

class IFixedCharges {
 public:
  virtual ~IFixedCharges() = default;
  virtual void SetView(const TClientTermsView& View) = 0;
  // The window offers the charges' authorised persons.
  virtual void SetVerAutorizados(bool Show) = 0;
  // Whether any charge was loaded (the charge list is enabled).
  virtual bool LoadCargos(const std::string& Code) = 0;
  // The date of the last automatic charge (a date-time, day 0 = 30 Dec 1899).
  virtual void SetUltimoCorte(double Date) = 0;
  // The frequency combo's item ("Semanal" ... "Anual").
  virtual void SetFrecuenciaCorte(int Index) = 0;
};

// ---- movement history ------------------------------------------------------------------------

inline constexpr const char* kMovementHistoryClass = "TQuenzConsultaHistoricoForm";

// Mode 2 is a client's history; Code the client.
class IMovementHistory {
 public:
  virtual ~IMovementHistory() = default;
  virtual void SetMode(int Mode) = 0;
  virtual void SetCode(const std::string& Code) = 0;
};

// ---- commission and range tables -------------------------------------------------------------

inline constexpr const char* kCommissionTableClass = "TQuenzComisionesVolumenForm";

// How an opener presents the range table (empty texts keep the window's).
struct TRangeTablePresentation {
  bool WholeRanges = false;
  bool HidePercentCheck = false;
  std::string TabCaption, TabHint, HeaderSection3, ResultHint;
};

class ICommissionTable {
 public:
  virtual ~ICommissionTable() = default;
  virtual void SetPresentation(const TRangeTablePresentation& Presentation) = 0;
  virtual void SetReadOnly(bool ReadOnly) = 0;
  // Reads BlobField of Table's current record.
  virtual void LoadTabla(TTarvelTable* Table, const std::string& BlobField) = 0;
};

// The overdue-documents table the commission window fills and shows while
// it is open; its creator frees it and clears this.
QPointer<ui::TForm>& ComisionesVencidasForm();

inline constexpr const char* kCategoryCommissionsClass = "TQuenzComisionCategoria";

// A seller's (prefix "V") or category's (prefix "D") commissions, read
// from Table's current record; the sales page (TabSheet1) or the
// collections page (TabSheet2) alone.
class ICategoryCommissions {
 public:
  virtual ~ICategoryCommissions() = default;
  virtual void SetReadOnly(bool ReadOnly) = 0;
  virtual void LoadComisiones(TTarvelTable* Table, const std::string& Prefix) = 0;
  virtual void ShowSalesPage(bool Sales) = 0;
};

}  // namespace tarvel::shell
