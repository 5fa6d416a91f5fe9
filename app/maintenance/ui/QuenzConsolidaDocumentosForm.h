#pragma once
// TQuenzConsolidaDocumentosForm ("Control de Documentos - Configuración"),
// from the voucher template window's "A&uditoria" menu: one list per kind
// of operation (27, Tags 0..26 in component order, DocumentTypes.h), each
// "<Ninguno>" and the package's document types; the position chosen is
// kept in "k7Documentos.CFG" of the company data folder.
//
// On creation the captions come from the main menu (tabs and the
// inventory, purchases and sales labels), the inventory tab shows and a
// timer starts the load: the document types with a percentage meter, then
// the mapping file. "&Aceptar" (Tag 0) writes the mapping and closes;
// "&Cancelar" (Tag 1) closes without writing.
//
// Threads: main thread only.

#include <memory>
#include <vector>

#include "app/maintenance/core/DocumentTypes.h"
#include "app/shell/ui/EForm.h"

class QComboBox;

namespace Ui {
class TQuenzConsolidaDocumentosForm;
}

namespace tarvel::ui {
class TTimer;
}

namespace tarvel::maintenance {

class TQuenzConsolidaDocumentosForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzConsolidaDocumentosForm(QWidget* owner);
  ~TQuenzConsolidaDocumentosForm() override;

  // The timer's load: document types, then the mapping.
  void LoadTimerTimer();
  // The lists in component order (by Tag).
  const std::vector<QComboBox*>& Lists() const { return FLists; }
  const std::vector<TNodoDocumento>& Types() const { return FTypes; }
  ui::TTimer* LoadTimer = nullptr;

 private:
  // "&Aceptar" (Tag 0) and "&Cancelar" (Tag 1).
  void ButtonClick(int Tag);
  std::vector<QComboBox*> FLists;
  std::vector<TNodoDocumento> FTypes;
  std::unique_ptr<Ui::TQuenzConsolidaDocumentosForm> ui;
};

}  // namespace tarvel::maintenance
