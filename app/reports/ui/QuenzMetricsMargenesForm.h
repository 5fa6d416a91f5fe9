#pragma once
// TQuenzMetricsMargenesForm ("Configuración de Márgenes"): page margins,
// font and logo visibility of the reports the report libraries print,
// kept in the margins files of the Metrics folder (platform/suite/
// MarginsFile.h: "Margenes.k7" for every group, "Margenes<group>.k7" for
// one).
//
// Report windows offer it through their system menu: AddMarginsMenuItem
// in their end-of-creation hook (the item "Már&genes", command 300, only
// for user "1" and only when the Metrics folder exists) and
// ShowMarginsDialog with their report group in their command-300 hook.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "app/shell/ui/EForm.h"
#include "platform/suite/MarginsFile.h"

class QPushButton;

namespace Ui {
class TQuenzMetricsMargenesForm;
}

namespace tarvel::reports {

inline constexpr int kMarginsCommand = 300;
inline constexpr const char* kMarginsMenuCaption = "Már&genes";
inline constexpr const char* kMarginsSaveFailed = "La configuración no puede ser grabada.";

class TQuenzMetricsMargenesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzMetricsMargenesForm(QWidget* owner);
  ~TQuenzMetricsMargenesForm() override;

  std::uint8_t FGrupo = 0;
  suite::TMarginsValues FDefecto;  // the defaults
  suite::TMarginsValues FActual;   // the current values (HideLogo: the hide-logo flag)

  // The Metrics folder path text the files are read from and written to
  // (FolderSettings().DirectorioMetrics).
  std::string FMetrics;

  void B_DefectoClick();
  // B_Grabar011 (Tag 1) saves, then both close; a failed save shows
  // kMarginsSaveFailed and leaves the dialog open.
  void B_Grabar011Click(QPushButton* sender);
  // The values the entries show, as they would be saved.
  suite::TMarginsValues ShownValues() const;

 protected:
  void FormShow() override;

 private:
  std::unique_ptr<Ui::TQuenzMetricsMargenesForm> ui;
  void ShowValues(const suite::TMarginsValues& values);
};

// Appends "Már&genes" (command 300) to Form's system menu when the logged
// -in user's code is "1" and the Metrics folder exists.
void AddMarginsMenuItem(shell::TEForm& Form);

// The margins dialog of report group Group, owned by Owner: defaults, the
// group's file or else the general one read in, shown modally, freed. A
// read error frees the dialog unshown and propagates.
void ShowMarginsDialog(QWidget* Owner, int Group);

}  // namespace tarvel::reports
