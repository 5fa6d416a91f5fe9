#pragma once
// TQuenzModEst: the statistics period editor. One form with two uses: in
// label mode (the system parameters window) its text edits edit the 36
// period labels the statistics show as month titles, twelve per
// statistics year; in value mode (the statistics window) its number edits
// edit the twelve monthly values and the current period's.
//
// The pages Tab2003, Tab2002 and Tab2001 stand for the three statistics
// years, newest first; each page's Tag is its offset into the label table
// (24, 12, 0). The back panel PanelBack holds the twelve rows and moves to
// the active page. The label edits LabelEnero .. LabelDiciembre carry Tags
// 1 to 12: slot Tag + offset - 1 of the table is theirs.
//
// Label table (FEtiquetas, the layout of the session's period labels,
// SessionSettings.h): 36 slots of a length byte and 40 characters
// (Windows-1252), 1,476 bytes; slots 0-11 the oldest year, 24-35 the
// newest.
//
// Label mode, as its caller drives it:
//   1. once: PrepareLabels(table) copies the table in, captions the window
//      "Descripción de Períodos" and shows the labels of offset 24;
//   2. each time: ShowYears(three captions) titles the three pages, shows
//      their tabs and activates Tab2003; then ShowModal;
//   3. on OK, SaveLabels stores the edits and copies the whole table into
//      the session's period labels.
// The window lives between showings: labels typed and not accepted stay in
// FEtiquetas (the page left is stored whenever the page changes).
//
// Threads: main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzModEst;
}

namespace tarvel::ui {
class TQuenzEdit;
class TQuenzNumberEdit;
}  // namespace tarvel::ui

namespace tarvel::reports {

class TQuenzModEst : public shell::TEForm {
  Q_OBJECT
 public:
  using TLabelTable = std::array<std::uint8_t, shell::kPeriodLabelTableSize>;
  static constexpr int kLabelMaxChars = 40;

  explicit TQuenzModEst(QWidget* owner);
  ~TQuenzModEst() override;

  // The name of the current period, shown above the pages.
  void SetCurrentPeriod(const QString& Name);

  // Value mode's settings (read when the window is shown).
  std::uint8_t FDecimales = 2;
  bool FEntero = false;
  TLabelTable FEtiquetas{};

  std::vector<ui::TQuenzNumberEdit*> NumberEdits;  // Enero .. Diciembre, MesActual
  std::vector<ui::TQuenzEdit*> LabelEdits;         // LabelEnero .. LabelDiciembre

  // Label I (0..35) of FEtiquetas, UTF-8; and setting it (cut to 40
  // characters; std::invalid_argument for text without a Windows-1252 form).
  std::string Label(int I) const;
  void SetLabel(int I, const std::string& Text);

  // Hides the number edits; shows each label edit at left 96 with slot
  // Tag + Offset - 1, and the label "LabelPeriodo" + Tag with the same text.
  void LoadLabels(int Offset);
  // Stores the label edits into their slots of the active page.
  void StoreLabels();
  // StoreLabels, then the whole table into the session's period labels.
  void SaveLabels();
  // The back panel onto the active page and its labels loaded.
  void MainPagesChange();

  // Label mode, steps 1 and 2 (see above).
  void PrepareLabels(const TLabelTable& Table);
  void ShowYears(const std::array<std::string, 3>& Captions);

 protected:
  void FormShow() override;

 private:
  std::unique_ptr<Ui::TQuenzModEst> ui;
  int PageTag(QWidget* Page) const;
  QWidget* FActivePage = nullptr;
};

}  // namespace tarvel::reports
