#pragma once
// Tk7UbiGeograficaForm ("Ubicación Geográfica"): the three-level tree of
// geographic locations (k7UbicacionGeo01..03, each row's PADRE the ID one
// level up) and the company's own location at each level, kept in the
// system parameters (ESTADO_VALUE, CIUDAD_VALUE, MUNICIPIO_VALUE: the
// five-digit ID text) and written only by "&Cerrar" after a change.
//
// Every list row and chosen-location box holds a location's text
// (LocationText: name in 100 characters, TAB, five-digit ID); an empty
// list holds "<VACIO>", which has no node. Clicking a row fills the level
// below with its children; double-clicking chooses it (and the selected
// rows above) as the company's location. "&Agregar" and "&Modificar" open
// the add panel; names are stored upper-cased and trimmed, an empty or
// repeated name (same parent) saves nothing and says nothing. A location
// still chosen, or one with children, is not deleted (standard message 4).
// A new row whose ID comes back above 99999 is deleted again: the window
// carries IDs as five digits.
//
// Threads: main thread only.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <array>
#include <memory>

#include "app/shell/ui/EForm.h"

namespace Ui {
class Tk7UbiGeograficaForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
class TTimer;
}
namespace tarvel::data {
class TComponent;
}

namespace tarvel::config {

class Tk7UbiGeograficaForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit Tk7UbiGeograficaForm(QWidget* owner);
  ~Tk7UbiGeograficaForm() override;

  static constexpr int kLevels = 3;
  inline static const QString kEmptyRow = QStringLiteral("<VACIO>");

  std::array<QLabel*, kLevels> lbPosicion{};
  ui::TTimer* TimerLoad = nullptr;
  TTarvelTable *TableEstado = nullptr, *TableCiudad = nullptr, *TableMunicipio = nullptr;

  // Whether a row has a location node, and its fields.
  static bool HasNode(const QListWidgetItem* row);
  static int NodeId(const QListWidgetItem* row);
  static QString NodeName(const QListWidgetItem* row);

  // The handlers (the three lists by their Tag, the buttons by Tag).
  void TimerLoadTimer();
  void ListaEstadoClick(QListWidget* list);
  void ListaEstadoDblClick(QListWidget* list);
  void btCerrar016Click(int tag);
  bool LocationChanged() const { return FChanged; }

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& action) override;

 private:
  QListWidget* List(int level) const;
  QLineEdit* Box(int level) const;
  TTarvelTable* Table(int level) const;
  int LevelOf(QListWidget* list) const;
  void FillList(int level, const QString& parent);
  void ResetList(int level);
  void UpdateCounts();
  void AddRow(QListWidget* list, int id, const QString& name, const QString& parent, const QString& code);
  bool RowListed(int level, const QString& text) const;
  void OpenPanel(const QString& title, const QString& name, const QString& code);
  void ClosePanel();
  bool Duplicate(const QString& name);
  void Include();
  void Modify();
  void Delete();
  void StoreLocations();

  std::unique_ptr<data::TComponent> FTables;  // owns the table components
  int FCurrent = -1;  // the level of the list last clicked
  int FMode = 0;      // 1 include, 2 modify
  bool FChanged = false;
  QString FLevelNames[kLevels];
  QWidget* FColumns[kLevels] = {};

 private:
  std::unique_ptr<Ui::Tk7UbiGeograficaForm> ui;
};

}  // namespace tarvel::config
