#pragma once
// TQuenzCargoAutomatico ("Cargos Fijos"): a client's automatic charges
// (Scargosfijos rows of kind 0), an item list (TSustitutosForm, Modo 2)
// drawn in seven columns: code, description, "Activo"/"Inactivo", the
// instalments and those charged, the quantity and the price of the
// charge's level; below, read-only, the last cut and the frequency, the
// currency, the total of the charges and the number of rows. "&Avanzado"
// shows the selected charge's discount and authorised person in a panel
// that stores nothing; the window does not close while it shows.
//
// Opening (the clients window does it): create; caption; SetView;
// SetVerAutorizados; LoadCargos(client), which answers whether anything
// loaded (if not, the opener shows message 0 and frees the window);
// SetUltimoCorte, SetFrecuenciaCorte; show modally; free.
//
// Which level price a charge shows and sums (the level's Importado or
// SinImpuesto) is chosen once, at loading, by the currency the window will
// show; a charge whose position names no configured level shows 0.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "app/inventory/core/ClientTerms.h"
#include "app/inventory/ui/QuenzConvenioPrecios.h"
#include "app/inventory/ui/SustitutosForm.h"
#include "app/shell/ui/ClientWindows.h"

class QWidget;

namespace Ui {
class TQuenzCargoAutomatico;
}

namespace tarvel::inventory {

class TQuenzCargoAutomatico : public TSustitutosForm, public shell::IFixedCharges {
  Q_OBJECT
 public:
  explicit TQuenzCargoAutomatico(QWidget* owner);
  ~TQuenzCargoAutomatico() override;

  // ---- components added to the item list's
  QWidget* CargosArea = nullptr;

  // ---- state set by the opener
  TTermsView Terms;
  bool VerAutorizados = false;
  TNivelesPrecio NivelesPrecio{};
  std::unique_ptr<TTarvelTable> TablaItems;

  // ---- IFixedCharges
  void SetView(const shell::TClientTermsView& View) override;
  void SetVerAutorizados(bool Show) override { VerAutorizados = Show; }
  bool LoadCargos(const std::string& Code) override;
  void SetUltimoCorte(double Date) override;
  void SetFrecuenciaCorte(int Index) override;

  void UpdateTotals() override;
  bool Foreign() const { return FForeign; }
  // The texts of row Index's status, instalment, quantity and price cells
  // as drawn (empty for the placeholder row).
  QStringList CellTexts(int Index) const;

  void B_Avanzado025Click();
  void B_AceptarAuto001Click();

 protected:
  void BuildForm() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;
  void FormClose(ui::TCloseAction& Action) override;
  void ListSustitutosDrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected) override;

 private:
  bool FForeign = false;

  std::unique_ptr<Ui::TQuenzCargoAutomatico> areaUi;
};

}  // namespace tarvel::inventory
