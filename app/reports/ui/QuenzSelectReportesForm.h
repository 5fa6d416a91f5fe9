#pragma once
// TQuenzSelectReportesForm: the frame every report selection window is
// built on (categories, inventory, sales, purchases, clients and
// suppliers, banks). The frame owns:
//   - the wiring of the run buttons the window's .ui holds in PanelBack:
//     B_Pantalla003 "&Preliminar" (Tag 0), B_Impresora004 "&Impresora"
//     (Tag 1), B_Exportar019 "&Exportar" (Tag 2) and the exit button
//     (BindFrame); the frame finds them by these names;
//   - the export panel Panelmportacion, its generated form
//     (forms/ReportExportPanel.ui): EditName, AsciiSel (formats of
//     ExportFormats()), ComboEmail (item 0 "<Todas las direcciones>"),
//     B_Load022, B_Aceptar001, B_Cancelar002;
//   - the user's printing options (HidePrinter, ForcePreview,
//     EnabledEmail), the address list file, the run and the export and
//     mail sequence, and "Már&genes" (command 300) in the system menu.
//
// A window derives from it, builds its .ui, calls BindFrame in its
// constructor and overrides:
//   FillReportBlock(Block)   writes the block GetDllData handed over
//                            (WriteCommonPart first, then its fields);
//   SetupReportWindow()      its own set-up, ending with the frame's
//                            (TQuenzSelectReportesForm::SetupReportWindow);
//                            FormCreate calls it;
//   Settings()               library, report, flag, margins group, export
//                            name rules and the formats that warn;
//   ExtraRunChecks()         checks after the printer's (false stops).
//
// The run (RunReport, the run buttons' handler): RunSelectedReport of
// app/reports/core/ReportSelection.h over RunReportLibrary; failures
// (EDLLLoadError of a missing library) reach the caller with the window
// enabled again and the library released. The report wait window
// (ReportWait.h) shows "Espere cargando, <caption> ..." from the library's
// loading until the block is filled.
//
// Threads: main thread only.

#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class ReportExportPanel;
}

namespace tarvel::reports {

// The data module tables a report window works with. Open opens each
// module's tables; the modules found closed are the window's own, and
// Close closes them again (last opened first), as the guard's end does.
// Keep leaves them open for the list window that opened the report and
// works with them.
class TModuleTables {
 public:
  enum class TModule { Sistema, Inventario, Clientes, Bancos, Proveedores, Operaciones };

  TModuleTables() = default;
  TModuleTables(const TModuleTables&) = delete;
  TModuleTables& operator=(const TModuleTables&) = delete;
  ~TModuleTables();

  void Open(std::initializer_list<TModule> Modules);
  void Close();
  void Keep() { FOpened.clear(); }
  bool OpenedHere(TModule Module) const;
  // Opens the modules' tables without taking them: they stay open.
  static void OpenShared(std::initializer_list<TModule> Modules);

 private:
  std::vector<TModule> FOpened;
};

// What distinguishes one report window's frame.
struct TReportFrameSettings {
  std::string Library;         // "K7DLL01.DLL"
  std::int32_t Report = 0;     // RunReport's report number
  int MarginsGroup = 0;        // the margins files' group
  int NameMaxLength = 15;      // EditName
  std::string NameDesignText;  // EditName's design text
  bool NameLettersOnly = false;
  std::set<int> WarnedFormats;  // formats that show the export warning first
};

class TQuenzSelectReportesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzSelectReportesForm(QWidget* owner);
  ~TQuenzSelectReportesForm() override;

  // The address list file of the logged-in user (ReportSelection.h).
  static std::string EmailListFile(int List);
  // False when the file does not exist; else true, and with a combo its
  // items become item 0 and the file's lines, item 0 selected.
  static bool LoadEmailList(int List, QComboBox* Combo);
  // With more than one item, items 1.. written to the list file.
  static void SaveEmailList(const QStringList& Items, int List);
  // Hides the e-mail controls and centres the buttons unless the user may
  // mail.
  static void LayoutEmailControls(QLabel* Label, QComboBox* Combo, QFrame* Shape, QPushButton* Accept,
                                  QPushButton* Cancel, QPushButton* Load, int PanelWidth);

 protected:
  // Wires the window's run buttons (found by name in its PanelBack) and
  // its exit button Exit; builds the export panel. Called once from the
  // derived constructor, after the window's setupUi.
  void BindFrame(QPushButton* Exit);

  // The export panel's file name (EditName): its text, and the text the
  // window proposes.
  QString ExportName() const;
  void SetExportName(const QString& Name);
  // Takes the last format out of the export formats (AsciiSel).
  void DropLastExportFormat();

  virtual TReportFrameSettings Settings() const = 0;
  virtual void FillReportBlock(std::uint8_t* Block) = 0;
  // The frame's part: printer and export buttons by HidePrinter, printer
  // enabled by ForcePreview.
  virtual void SetupReportWindow();
  virtual bool ExtraRunChecks() { return true; }
  // The Tag of the run button of the current run (0 preview, 1 printer,
  // 2 export).
  int RunTag() const { return FRunTag; }
  virtual std::int32_t RunFlag() const { return 0; }

  // The currency list (ReadCurrencies) in Combo; ChosenCurrency gives the
  // code of Combo's current item. With no currency the combo shows
  // "Archivo sin información" disabled: as an item, or (EditText) as the
  // text of an editable combo.
  enum class TNoCurrency { Item, EditText };
  void BindMonedas(QComboBox* Combo, TNoCurrency Empty = TNoCurrency::Item);
  bool CurrencyChosen(const QComboBox* Combo) const;
  int ChosenCurrency(const QComboBox* Combo) const;
  // The currency box rule: "express in" is offered while a currency is
  // chosen, and checked when it is not offered.
  static void CurrencyBoxClick(QCheckBox* Moneda, QCheckBox* Expresar);
  // Marks (or clears) every shown box; hidden boxes are cleared.
  static void MarkShownBoxes(std::span<QCheckBox* const> Boxes, bool Check);
  // The group's pop-up menu "Marcar Todas" / "Desmarcar Todas" over the
  // shown boxes Boxes gives.
  void OfferMarkAll(QWidget* Group, std::function<std::vector<QCheckBox*>()> Boxes);
  // The currency group fits its shown boxes and the transaction types
  // (with the tax panel when shown) follow 4 pixels below it. Gives the
  // top below the group.
  static int FitCurrencyGroup(QWidget* Group, QWidget* Types, QWidget* TaxPanel);
  // The shown buttons one under the other, 5 pixels apart, from the
  // first's top; gives the top below the last.
  static int StackButtons(std::initializer_list<QPushButton*> Buttons);
  // The daily report's dates completed in their boxes (CompleteDailyDates
  // over the session's period).
  static void CompleteDailyBoxes(QLineEdit* Desde, QLineEdit* Hasta, bool Fiscal);
  // The panel and the window end 10 pixels below the panel's lowest shown
  // control.
  void FitToShownControls();
  // A query's progress: the meter (when the window has one) moves; a key
  // or a left click waiting for the window is taken and asks whether to
  // cancel, and Yes sets Abort.
  void ShowQueryProgress(QProgressBar* Meter, int Percent, bool& Abort);

  void FormCreate() override;
  void FormShow() override;
  void DoAddSystemMenuItems() override;
  void DoMargins(int Value) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The run of a run button (its Tag gives the output; Tag 2 exports in
  // the selected format).
  void B_Pantalla003Click(QObject* Sender);
  void B_Exportar019Click();
  // Accept (Tag 0) or cancel (Tag 1) of the export panel.
  void B_Aceptar001Click(QObject* Sender);
  void B_Load022Click();
  // The drop-down of ComboEmail opens: its text joins the list when it is
  // a new valid address, else it is cleared.
  void ComboEmailDropDown();
  // Delete while the list is dropped down on an item other than item 0.
  void ComboEmailDelete();
  void RunReport(int Tag);
  // The run button Name in PanelBack; PanelBack and the export panel, the
  // window's own children. A window without them is a programming error
  // (std::logic_error).
  template <class T>
  T* FrameControl(const char* Name) const;
  QWidget* BackPanel() const;
  QFrame* ExportPanel() const;

  std::unique_ptr<Ui::ReportExportPanel> FExport;
  int FRunTag = 0;
  // True while eventFilter handles a drop-down key of ComboEmail.
  bool FEmailDropKey = false;
  std::vector<std::string> FMonedaCodigos;
};

}  // namespace tarvel::reports
