#pragma once
// TQuenzInfoAutorizadosForm: the persons authorised to buy for a client
// (Sautorizados, layout "05", field configuration Sautorizadosconfig) and
// their picker. Always on index FCA_KEYCLIENTE (client, name), confined to
// FCodigoCliente when set: a search text runs within the client from the
// upper-cased text up to the character after its first one. Without a
// client the search range spans every client. No index menu: the index
// never changes. No detail action of its own.
//
// Openers: create, set FCodigoCliente, RunInquiry(Instance, true, suffix,
// ""), read FSelectedKey and GetSelectionCaption (the chosen name), free.
//
// Threads: main thread only.

#include <QPointer>
#include <string>

#include "app/records/ui/QuenzInfoGroupForm.h"

namespace tarvel::records {

class TQuenzInfoAutorizadosForm : public TQuenzInfoGroupForm, public shell::IAuthorisedPersonsWindow {
  Q_OBJECT
 public:
  explicit TQuenzInfoAutorizadosForm(QWidget* owner);

  std::string FCodigoCliente;

  // The chosen person's FCA_DESCRIPCION, empty when nothing was chosen;
  // read at the choice, so it is there after the window closed.
  std::string FSelectedCaption;
  std::string GetSelectionCaption();
  std::string SelectionExtraText() override { return FSelectedCaption = GetSelectionCaption(); }

  // ---- IAuthorisedPersonsWindow
  void SetClientCode(const std::string& Code) override { FCodigoCliente = Code; }
  std::string ChosenCaption() override { return FSelectedCaption; }

  void BusquedaButton1Click(QObject* Sender) override;
  void BuildIndexMenu() override;
  void IndexMenuClick(QAction* Item) override { BusquedaButton1Click(Item); }
  std::string CurrentIndexName() override { return "FCA_KEYCLIENTE"; }

 protected:
  TTarvelTable* ModuleTable() override;
  std::string ModuleFile() override { return "Sautorizados"; }
  TTarvelTable* ConfigTable() override;
  int LayoutNumber() override { return 5; }
  std::string CaptionText(const std::string& TitleSuffix) override;
  bool AppliesFilter() override { return false; }
  void PrepareListedTable() override { BuildIndexMenu(); }
  void ShowList() override;
};

}  // namespace tarvel::records
