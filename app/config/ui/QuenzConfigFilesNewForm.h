#pragma once
// TQuenzConfigFilesNewForm ("Configuración de Base de Datos"): the
// user-defined fields of twelve master tables (UserFieldRules.h). The
// administrator picks a table in ComboFiles, sees the fields its field
// configuration table describes (ListaFields: "Titulo", "Mensaje", "Tipo";
// new entries in bold), describes new fields on the entry page (title,
// message, data type) and saves: each new field becomes "ZZCAMPO_" + three
// digits in the master table, with its configuration row
// (UserFieldsUpdate.h), while the system parameters table is held
// exclusively so that no other session works meanwhile.
//
// Opened by the company file window's "C&onfigurar" (by class name,
// app/shell/ui/OpenedWindows.h), shown modally and freed by it.
//
// Failures: another session holding the system parameters shows "El
// Sistema se encuentra en uso en este momento. La operación no puede ser
// ejecutada." and changes nothing; an engine error while restructuring
// goes on to the program-wide handler once the exclusive flag and the
// system parameters table are put back (and the configuration rows of
// this save deleted again).
//
// Threads: main thread only.

#include <string>
#include <vector>
#include <memory>

#include "app/config/core/UserFieldsUpdate.h"
#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzConfigFilesNewForm;
}

namespace tarvel::config {

inline constexpr const char* kSystemInUse =
    "El Sistema se encuentra en uso en este momento. La operación no puede ser ejecutada.";

class TQuenzConfigFilesNewForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzConfigFilesNewForm(QWidget* owner);
  ~TQuenzConfigFilesNewForm() override;

  // The list's entries, in list order.
  std::vector<TUserFieldEntry> Entries;

  // The save of "&Grabar" (the window closes afterwards in every case).
  void SaveFields();
  bool HasNewEntries() const;

 private:
  void ComboFilesChange();
  void B_IncluirClick();
  void B_AceptarClick();
  void B_CancelarClick();
  void B_BorrarClick();
  void B_GrabarClick();
  void B_SalirClick();
  void AddListItem(const TUserFieldEntry& Entry);
  void ShowListPage();
  void Restructure(int Table);
  void SweepStaleCopies();

 private:
  std::unique_ptr<Ui::TQuenzConfigFilesNewForm> ui;
};

}  // namespace tarvel::config
