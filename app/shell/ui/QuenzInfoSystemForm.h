#pragma once
// TQuenzInfoSystemForm ("Información de sistema"): the read-only list of
// this machine's facts, one tab at a time ("Memoria", "Sistema
// Operativo", "Directorios", "Sistema", "Disco", "Ambiente"); see
// SystemFacts.h for what each line shows on Linux. The "Disco" lines are
// read once and cached: showing the tab again shows the cache with
// "&Actualizar", which reads the drives again. InstallSystemInformation
// registers it as the base form's system-information window.

#include <QStringList>
#include <functional>
#include <vector>
#include <memory>

#include "app/shell/core/SystemFacts.h"
#include "app/shell/ui/EForm.h"

class QHeaderView;

namespace Ui {
class TQuenzInfoSystemForm;
}

namespace tarvel::shell {

void InstallSystemInformation();

class TQuenzInfoSystemForm : public TEForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoSystemForm(QWidget* owner);
  ~TQuenzInfoSystemForm() override;

  QHeaderView* HeaderControl1 = nullptr;

  // Reads the drives (this machine's unless a test replaces it).
  std::function<std::vector<TDriveFacts>()> ReadDrives = [] { return ReadDriveFacts(); };

  void TabSystemChange(int tab);
  void B_ReloadClick();
  void B_AceptarClick();
  bool HasDiskCache() const { return FHasCache; }
  // The lines of the list, as texts.
  QStringList Lines() const;

 protected:
  void FormShow() override;

 private:
  void Fill(const std::vector<std::string>& lines);
  void ShowDrives(bool reload);
  void PlaceButtons(bool reloadVisible);
  QStringList FDiskCache;
  bool FHasCache = false;

 private:
  std::unique_ptr<Ui::TQuenzInfoSystemForm> ui;
};

}  // namespace tarvel::shell
