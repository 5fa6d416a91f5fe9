#pragma once
// TQuenzMainFileLoadForm: the record editor reduced to showing one client,
// supplier or item record in the form built from the user's screen layout,
// without tool bar or menu, for viewing. The information windows open it
// through "Visualizar Forma" (TQuenzInfoForm::ShowRecordForm): create it
// owned by the window, Dispatch, free it.
//
// Kinds and their settings:
//   "9" clients    ImageFolder "CLIENTES", Sclientes, fixed values SFixed,
//                  module "9", FC_CLIENTECONFIG, form 04, code FC_CODIGO
//   "A" suppliers  ImageFolder "PROVEEDORES", Sproveedor, no fixed values,
//                  no module, FP_PROVEEDORCONFIG, form 03, code FP_CODIGO
//   "B" items      ImageFolder "INVENTARIO", Sinventario + suffix, SFixed,
//                  module "B", FI_INVENTCONFIG, form 01 (with the table-name
//                  suffix), code FI_CODIGO
// The layout is the user's own ("SCUSER" + form + user code + ".SYS") when
// it exists, else the general one ("FMASTER" + form + ".SYS"), in the user
// configuration folder. Any other kind sets nothing (the build then has no
// tables and nothing is shown).
//
// The record is shown only when its key is found; the controls stay
// disabled (no edit starts), so closing asks nothing.
//
// Threads: main thread only.

#include <string>

#include "app/records/ui/QuenzMainFormFiles.h"

namespace tarvel::records {

class TQuenzMainFileLoadForm : public TQuenzMainFormFiles {
  Q_OBJECT
 public:
  explicit TQuenzMainFileLoadForm(QWidget* owner);

  std::string ShownKey;  // the key of the record to show
  // Whether the last Dispatch found its record and showed the window.
  bool RecordShown = false;

  // Sets the kind's settings, ShownKey := Key, builds the form, hides the
  // tool bar and the menu, and shows the record modally when found.
  void Dispatch(const std::string& Kind, const std::string& Key);

 private:
  void SetKind(const std::string& Kind);
};

}  // namespace tarvel::records
