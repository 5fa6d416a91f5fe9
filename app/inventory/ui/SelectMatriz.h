#pragma once
// TSelectMatriz ("Matriz de Inventario"): the two axes of a category's
// size/colour matrix side by side, X on the left and Y on the right, each
// a search list of its values with its title below. The categories window
// shows it read-only: titles and search entries take no keys and only
// "&Salir" stays on the tool bar.
//
// Threads: main thread only.

#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/SerialWindows.h"

class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

namespace tarvel::ui {
class TOvcSearchList;
class TStatusBar;
}  // namespace tarvel::ui

namespace tarvel::inventory {

class TSelectMatriz : public shell::TEForm, public shell::IMatrixWindow {
  Q_OBJECT
 public:
  explicit TSelectMatriz(QWidget* owner);

  // ---- components
  QFrame* ToolBar1 = nullptr;
  QToolButton *B_Incluir = nullptr, *B_Borrar = nullptr, *B_Ordenado = nullptr, *B_Importar = nullptr,
              *B_Salir = nullptr;
  ui::TOvcSearchList *EjeXArray = nullptr, *EjeYArray = nullptr;
  QLineEdit *EjeXEdit = nullptr, *EjeYEdit = nullptr;
  ui::TStatusBar* StatusBar1 = nullptr;

  // ---- state
  bool FReadOnly = false;
  std::vector<std::string> FValoresX, FValoresY;  // the values as loaded

  // ---- IMatrixWindow
  void SetReadOnly(bool ReadOnly) override { FReadOnly = ReadOnly; }
  void LoadMatriz(TTarvelTable& Categories) override;

 protected:
  void FormCreate() override;
  void FormShow() override;
};

}  // namespace tarvel::inventory
