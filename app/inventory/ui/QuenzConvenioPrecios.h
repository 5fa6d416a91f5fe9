#pragma once
// TQuenzConvenioPrecios ("Convenio de Precios y Descuentos"): a client's
// price and discount agreements (Sconvenios), an item list (TSustitutosForm,
// Modo 3) drawn in five columns: code, description, "Precio"/"Descuento",
// the value (with "%" for a percentage) and the last day. Below the list,
// read-only, the client's default price level, the agreement kind and the
// agreement currency, and the button to the payment forms excluded for the
// client (Tk7FormasPagoClienteForm, the one instance this window owns and
// drives through FormasPagoCommand).
//
// Opening (the clients window does it): create; FormasPagoCommand(1, 3,
// client); caption; SetView; SetPrecioIndex; LoadConvenios(client); show
// modally; free.
//
// The value's slot (national CostoPromedio or foreign CostoFobImportado)
// is chosen once, at loading, by the currency the window will show (the
// user's currencies option, ConMoneda and the combo's item); the drawing
// reads the same slot.
//
// Threads: main thread only.

#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "app/inventory/ui/SustitutosForm.h"
#include "app/shell/ui/ClientWindows.h"

class QComboBox;
class QLabel;
class QWidget;

namespace Ui {
class TQuenzConvenioPrecios;
}

namespace tarvel::inventory {

class Tk7FormasPagoClienteForm;

inline QString TermsText(const std::string& Text) { return QString::fromStdString(Text); }

// A table component owned by a window over the data file Base (+ the
// table-name suffix when Suffixed), bound as the data modules' tables are
// (data folder or the central session and database), open on Index.
std::unique_ptr<TTarvelTable> OpenPrivateTable(const std::string& Name, const std::string& Base, bool Suffixed,
                                               const std::string& Index);
// The title of the main menu's item Name (accelerator removed, a blank
// appended); Fallback when the menu lacks it.
std::string MainMenuTitle(const char* Name, const std::string& Fallback);
// The currency label of the terms windows: the currencies title + " :".
std::string CurrencyLabelText();
// The currency the terms windows show: the user's currencies option, the
// opener's ConMoneda and the combo's item 1 ("Extranjera").
bool ShowsForeignCurrency(bool ConMoneda, int ComboIndex);

// What the clients window hands both terms windows: the header titles,
// ConMoneda and, with it, the currency combo's item.
struct TTermsView {
  bool ConMoneda = false;
  std::string TituloCodigo, TituloDescripcion;
  void Take(const shell::TClientTermsView& View, QComboBox& Monedas);
};
// The currency label's text and the currency controls' visibility: shown
// with the user's currencies option and ConMoneda, the grey frame also
// needing the flat look.
void ShowCurrencyControls(QLabel& Label, QComboBox& Combo, QWidget& Shape, bool ConMoneda);

class TQuenzConvenioPrecios : public TSustitutosForm, public shell::IPriceAgreements {
  Q_OBJECT
 public:
  explicit TQuenzConvenioPrecios(QWidget* owner);
  ~TQuenzConvenioPrecios() override;

  // ---- components added to the item list's
  QWidget* ConvenioArea = nullptr;

  // ---- state set by the opener
  TTermsView Terms;
  // The window's own items and categories tables (open while shown).
  std::unique_ptr<TTarvelTable> TablaItems, TablaCategorias;

  // ---- IPriceAgreements
  void FormasPagoCommand(int Create, int Command, const std::string& Code) override;
  void SetView(const shell::TClientTermsView& View) override;
  void SetPrecioIndex(int Index) override;
  void LoadConvenios(const std::string& Code) override;

  // The exclusions window this window drives (nullptr when none exists).
  Tk7FormasPagoClienteForm* FormasPagoCliente() const;

  // Whether the rows carry and show the foreign slot.
  bool Foreign() const { return FForeign; }
  // The texts of row Index's kind, value and date cells as drawn (empty
  // for the placeholder row).
  QStringList CellTexts(int Index) const;

 protected:
  void BuildForm() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  void FormDestroy() override;
  void ListSustitutosDrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected) override;

 private:
  bool FForeign = false;
  QPointer<Tk7FormasPagoClienteForm> FFormasPago;

  std::unique_ptr<Ui::TQuenzConvenioPrecios> areaUi;
};

}  // namespace tarvel::inventory
