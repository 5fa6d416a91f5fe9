#pragma once
// TQuenzConsultarAnulacionForm ("Consultar anulaciones de Ventas" / "de
// Compras", Tags 130 and 131): shows a voided document as it was voided,
// from its copy in the voided-documents folder (VoidedInquiry.h): header
// labels, lines, payments and the reason. It changes no data.
//
// While it is shown, DirectorioTablasHistoria names the voided-documents
// folder; it returns to the data folder when the window closes or is
// destroyed, also after a failure.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "app/maintenance/core/VoidedInquiry.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/WindowContracts.h"

class QLabel;

namespace Ui {
class QuenzConsultarAnulacionForm;
}

namespace tarvel::ui {
class THeaderControl;
class TOwnerDrawList;
class TQuenzRadioGroup;
}  // namespace tarvel::ui

namespace tarvel::maintenance {

class TQuenzConsultarAnulacionForm : public shell::TEForm, public shell::IVoidedInquiry {
  Q_OBJECT
 public:
  explicit TQuenzConsultarAnulacionForm(QWidget* owner);
  ~TQuenzConsultarAnulacionForm() override;

  // ---- IVoidedInquiry
  void SetKind(int Kind) override;
  void SetItemsHeaderTitle(int Section, const std::string& Title) override;

  // ---- handlers (public for the window's tests)
  void RadioTipoClick();
  void LimpiarConsulta();
  // Shows archive copy Autoincrement.
  void Mostrar(std::int32_t Autoincrement);
  int Kind() const { return FKind; }
  const TVoidedDocument& Shown() const { return FShown; }
  QLabel* Labels[14] = {};

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void EditDocumentoExit();
  void DetalleOperaciones006Click();
  void PageControl1Change();
  void FormResize();
  void DrawItem(ui::TOwnerDrawList& List, QPainter& Painter, int Index, const QRect& Rect, bool Selected);
  void RestoreHistoryFolder();
  void ConnectRadio();
  int FKind = 1;
  std::string FShownNumber;
  TVoidedDocument FShown;
  bool FFolderChanged = false;
  bool FLooking = false;
  std::unique_ptr<Ui::QuenzConsultarAnulacionForm> ui;
};

}  // namespace tarvel::maintenance
