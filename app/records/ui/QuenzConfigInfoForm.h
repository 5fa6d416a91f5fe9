#pragma once
// TQuenzConfigInfoForm ("Configuración de Ventana"): the editor of the
// items window's computed-column layout (ItemColumns.h), from
// forms/QuenzConfigInfoForm.ui. Accept builds the 21-digit text, makes it
// the program run's layout and writes it to "INFOVENTAGENERAL.k7" (all
// users: every "INFOVENTA*.k7" deleted first) or to the file of each
// checked user of the users page; with the users page never opened, the
// current user's file (the line the list would check). Cancel changes
// nothing.
//
// Threads: main thread only.

#include <array>
#include <memory>
#include <string>

#include "app/records/core/ItemColumns.h"
#include "app/shell/ui/EForm.h"

class QCheckBox;
class QComboBox;
class QMenu;

namespace Ui {
class TQuenzConfigInfoForm;
}

namespace tarvel::records {

class TQuenzConfigInfoForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzConfigInfoForm(QWidget* owner);
  ~TQuenzConfigInfoForm() override;

  // ---- components (names real)
  std::array<QCheckBox*, 6> CheckPrecio{};
  std::array<QComboBox*, 6> ComboUtilidad{};
  QMenu* PopupUsuarios = nullptr;
  QMenu* MarcarGrupo = nullptr;

  bool UsersLoaded = false;

  void PlacePriceRow(int Level, int& Top);
  static int LayoutPosition(int Level, bool Combo) { return Combo ? 2 * Level : 2 * Level - 1; }
  void CheckPrecio1Click(QObject* Sender);
  void CheckUsuariosClick();
  void MarkAll(bool Checked);
  void MarkGroup(const std::string& Group);
  void LoadUsers();
  std::string BuildLayoutText();
  void SaveLayout();
  void B_Aceptar001Click();
  // The users list's line of Row (code, name, group).
  std::string UserLine(int Row) const;

 protected:
  void FormShow() override;

 private:
  std::unique_ptr<Ui::TQuenzConfigInfoForm> ui;
  // "&Usuarios": the users page, its list loaded the first time.
  void B_Usuarios028Click();
};

}  // namespace tarvel::records
