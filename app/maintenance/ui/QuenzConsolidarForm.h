#pragma once
// TQuenzConsolidarForm ("Configuración de Comprobante Contable", Tag 127):
// creates, opens, imports, lists and deletes the voucher templates of the
// company data folder (VoucherTemplateFile.h). List mode (no template open)
// and edit mode (a new or loaded template); four panels over the line
// list: the header "Incluir Comprobante", the line "Incluir Movimiento",
// the template list and the date range. Every button runs ButtonClick with
// its Tag:
//
//   0 Incluir  13 Modificar  4 Eliminar  2 Grabar  1 Imprimir  16 Calcular
//   17 Importar  3 Cancelar  5 Cuentas  6 Salir  7/12 header Aceptar (new /
//   save)  8 header Cancelar  9/10 line Aceptar/Cancelar  14/15 list
//   Aceptar/Cancelar  18/19 dates Aceptar/Cancelar
//
// Guard: no handler runs while another does; Tags 0..6, 13 and 16 are
// refused while a panel shows or the bottom bar is disabled. Print and
// calculate go through IVoucherTemplateOutput. The account detail window
// is the shell's QuenzConsolidaDetallesForm() (the dispatcher makes both).
//
// A save writes a new file beside the template and puts it in place in
// one step: a failed save leaves the old template as it was. The
// description keeps only letters, digits and blanks however it is entered.
//
// Threads: main thread only.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/maintenance/core/VoucherTemplateRules.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/WindowContracts.h"

class QGroupBox;
class QMenuBar;

namespace Ui {
class TQuenzConsolidarForm;
}

namespace tarvel::ui {
class TQuenzDateEdit;
}

namespace tarvel::maintenance {

class TQuenzConsolidaDetallesForm;

class TQuenzConsolidarForm : public shell::TEForm, public shell::IAccountingWindow {
  Q_OBJECT
 public:
  explicit TQuenzConsolidarForm(QWidget* owner);
  ~TQuenzConsolidarForm() override;

  // shell::IAccountingWindow
  bool ContabilidadInstalada(bool WithMessage) override;

  // ---- handlers and state (public for the window's tests)
  void ButtonClick(int Tag);
  bool EditMode() const { return FEditMode; }
  bool LoadedFromFile() const { return FLoaded; }
  const TPlantillaComprobante& Plantilla() const { return FPlantilla; }
  const std::vector<TNodoFiles>& ListedFiles() const { return FFiles; }
  const TTemplateChoiceLists& Lists() const { return FLists; }
  const TLinePanelState& PanelState() const { return FPanel; }
  int CurrentKind() const;
  // The data folder (DirectorioBase + DirectorioDatos).
  static std::string TemplateFolder();
  // The financing label read at creation.
  const std::string& CobranzaLabel() const { return FCobranza; }
  // Re-sorts the template list by a column's text.
  void SortListBy(int Column);
  QMenuBar* MainMenu = nullptr;

 protected:
  void FormCreate() override;
  void FormCloseQuery(bool& canClose) override;
  void FormClose(ui::TCloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The line panel's account picker and detail button.
  void CuentaGeneralClick();
  void CuentaParticularClick();
  // "A&uditoria" > "&Documentos": the documents window, modal.
  void AuditoriaClick();
  void OpenLineForChange();
  void ArrangeControls();
  void RunTag(int Tag);
  bool AnyPanelVisible() const;
  void OpenPanel(QGroupBox* Panel, int Purpose);
  void ClosePanel(QGroupBox* Panel);
  void UpdateButtons();
  void KindChanged(int Kind);
  void FillChoiceLists();
  void FillCajas();
  void FillFormasPago();
  void MirrorPanel();
  void ClearLinePanel();
  void AcceptLine();
  void DeleteLine();
  void ShowLines();
  void LinesReordered();
  void FillTopPanel();
  void ShowTemplateList(int Purpose, int Kind);
  void AcceptList();
  void LoadFile(const std::string& File, bool Import);
  void ApplyHeader(const RegCabeceraComprobante& Header);
  void SaveTemplateFile();
  void ResetToListMode();
  RegCabeceraComprobante HeaderFromPanel() const;
  TQuenzConsolidaDetallesForm* Details() const;
  int SelectedLine() const;

  bool FEditMode = false, FLoaded = false, FBusy = false, FFilling = false;
  int FLinePurpose = 0;  // 1 add, 2 change
  int FListPurpose = 0;  // 1 open, 2 print, 3 delete, 4 import
  TPlantillaComprobante FPlantilla;
  std::vector<TNodoFiles> FFiles;
  TTemplateChoiceLists FLists;
  TLinePanelState FPanel;
  std::vector<std::int32_t> FCajaCodes;
  bool FFormasPagoFilled = false;
  std::string FCobranza;
  std::mt19937 FRandom;
  std::unique_ptr<Ui::TQuenzConsolidarForm> ui;
};

}  // namespace tarvel::maintenance
