#pragma once
// TSelectMatriz ("Matriz de Inventario"): the two axes of a category's
// size/colour matrix side by side, X on the left and Y on the right, each
// a search list of its values with its title below. The categories window
// shows it read-only: titles and search entries take no keys and only
// "&Salir" stays on the tool bar.
//
// Threads: main thread only.

#include <memory>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"
#include "app/shell/ui/SerialWindows.h"

class QToolButton;

namespace Ui {
class TSelectMatriz;
}

namespace tarvel::inventory {

class TSelectMatriz : public shell::TEForm, public shell::IMatrixWindow {
  Q_OBJECT
 public:
  explicit TSelectMatriz(QWidget* owner);
  ~TSelectMatriz() override;

  // ---- components
  QToolButton *B_Incluir = nullptr, *B_Borrar = nullptr, *B_Ordenado = nullptr, *B_Importar = nullptr,
              *B_Salir = nullptr;

  // ---- state
  bool FReadOnly = false;
  std::vector<std::string> FValoresX, FValoresY;  // the values as loaded

  // ---- IMatrixWindow
  void SetReadOnly(bool ReadOnly) override { FReadOnly = ReadOnly; }
  void LoadMatriz(TTarvelTable& Categories) override;

 protected:
  void FormCreate() override;
  void FormShow() override;

 private:
  std::unique_ptr<Ui::TSelectMatriz> ui;
};

}  // namespace tarvel::inventory
