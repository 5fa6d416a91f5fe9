#pragma once
// Tk7TipoRetencionForm ("Tipos de Retenciones"): the retention types
// (STipoRetencion) and, per type, one rate row for each person type of the
// fiscal person file that the user visited (STipoRetencionDetalle, with
// its 96-byte scale). Accounts are checked against the accounting
// package's chart when its file exists; otherwise the account boxes stay
// disabled and accounts are stored empty.
//
// Editing keeps one person node per visited person type; an include writes
// a row for each node, a modify rewrites only the nodes whose values
// changed, and the type row only when one of its own fields changed.
// Deleting a type deletes its person rows first.
//
// Threads: main thread only.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <array>
#include <memory>
#include <vector>

#include "app/config/core/ReferenceTables.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class Tk7TipoRetencionForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::data {
class TComponent;
}
namespace tarvel::ui {
class TQuenzNumberEdit;
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::config {

// A type node (one per list row) or a person node (one per visited person
// type while a type is edited).
struct TNodosRetencion {
  // ---- type
  std::int32_t Code = 0;
  std::string Description;
  std::array<double, kMaxPersonTypes> Percentages{};
  std::string PurchasesAccount, SalesAccount;
  std::int32_t Correlative = 0, CorrelativeCxP = 0;
  bool CorrelativeOn = false, CorrelativeCxPOn = false, ReadOnly = false;
  int FormatIndex = 0, FormatCxPIndex = 0;
  // ---- person
  int Person = 0;
  double Percentage = 0, Base = 100, Threshold = 0, Subtrahend = 0;
  std::uint8_t SubtrahendKind = 0;
  std::int32_t Classification = 0;
  bool Changed = false;
  std::string Reference;
  TRetentionScale Scale{};
};

class Tk7TipoRetencionForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit Tk7TipoRetencionForm(QWidget* owner);
  ~Tk7TipoRetencionForm() override;

  std::array<ui::TQuenzNumberEdit*, kRetentionScaleRows> EditD{}, EditH{}, EditP{};
  ui::TTimer* TimerLoad = nullptr;
  TTarvelTable* TableClasificacion = nullptr;

  // The handlers.
  void TimerLoadTimer();
  void B_Incluir009Click(int Tag);
  void TabPersonasChange(int Index);
  void Edit_CtaComprasExit(int Tag);
  void BCtaCompras006Click(int Tag);
  // Six '0'/'1' for Incluir, Modificar, Borrar, Grabar, Visualizar, Salir.
  void MostrarBotones(const std::string& Mask);

  bool AccountingInstalled() const { return FAccounting; }
  int EditMode() const { return FEditMode; }
  const std::vector<TPersonType>& Persons() const { return FPersons; }
  static TNodosRetencion* NodeOf(const QTreeWidgetItem* item);

 protected:
  void FormShow() override;
  void FormClose(ui::TCloseAction& action) override;

 private:
  void LoadTypes();
  void ShowType(QTreeWidgetItem* item, const TNodosRetencion& node);
  void ResetPage(bool Full);
  void GuardarPersona();
  void MostrarPersona(int Person);
  void SwitchPerson(int Index);
  void ShowDetail();
  bool ValidarCuenta(QLineEdit* Box, QLabel* Label);
  void Include();
  void Modify();
  void Delete();
  void GrabarDetalle(TTarvelTable& Detail, const TNodosRetencion& Person, int Code, bool Insert);
  void CountLabel();
  void ListClick();
  std::string FormatName(QComboBox* Combo) const;
  int FormatIndexOf(QComboBox* Combo, const std::string& Name) const;
  TNodosRetencion* PersonNode(int Person);

  std::unique_ptr<data::TComponent> FTables;  // owns the table components
  bool FAccounting = false;
  bool FAccountsOpen = false;
  int FEditMode = 0;
  int FCurrentPerson = 0;
  bool FSwitching = false;
  std::vector<TPersonType> FPersons;
  std::vector<std::unique_ptr<TNodosRetencion>> FTypes;
  std::vector<TNodosRetencion> FDetail;  // the detail view's person nodes
  TNodosRetencion* FEdited = nullptr;
  std::unique_ptr<shell::TPrintFormatList> FFormatsCxC, FFormatsCxP;

 private:
  std::unique_ptr<Ui::Tk7TipoRetencionForm> ui;
};

}  // namespace tarvel::config
