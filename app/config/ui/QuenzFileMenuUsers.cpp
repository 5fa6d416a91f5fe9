/*
 * Connects the administrative menu routine to the form that shows the menu tree. The routine knows
 * only two interfaces, one for the editor and one for its tree; a single adapter implements both
 * and passes each call on to the form it owns.
 */
#include "app/config/ui/QuenzFileMenuUsers.h"

#include <QToolBar>
#include <QTreeWidget>
#include <QVariant>

#include "app/shell/ui/MenuBar.h"
#include "platform/ui/Form.h"

namespace tarvel::config {
namespace {

// The editor as the administrative menu routine reaches it.
class TUsersMenuEditor : public IAdminMenuEditor, public IMenuTree {
 public:
  explicit TUsersMenuEditor(QWidget* owner) : Form(ui::TForm::Create<TQuenzFileMenuUsers>(owner)) {}

  void Prepare(int HelpContext, const std::string& Caption) override {
    Form->SetHelpContext(HelpContext);
    Form->SetCaption(QString::fromStdString(Caption));
    Form->setWindowState(Form->windowState() | Qt::WindowMaximized);
    Form->ShowMenuTree();
  }
  // The entries are copied, but the menu is kept by address and must outlive the form.
  void TakeMenu(shell::TMainMenu& Menu, const shell::TMenuPermissionArray& Entries) override {
    Form->SetEditedMenu(&Menu);
    Form->Entries = Entries;
  }
  IMenuTree& Tree() override { return *this; }
  // The routine hands back as Parent what an earlier call returned, so the pointer must come from
  // this same tree.
  void* AddNode(void* Parent, const std::string&, shell::TMenuItem& Item, bool Checked) override {
    return Form->AddMenuNode(static_cast<QTreeWidgetItem*>(Parent), Item, Checked);
  }
  void ShowMenu(shell::TMainMenu& Menu) override {
    // The tree's pop-up menu is the form's PopTreeView already.
    Form->MenuBar1->SetMenu(&Menu);
  }
  // The answer is the restore flag, not the modal result, and is read after the form has closed.
  bool RunModal() override {
    Form->ShowModal();
    return Form->RestoreDefaults();
  }

  ui::TFormPtr<TQuenzFileMenuUsers> Form;
};

}  // namespace

TQuenzFileMenuUsers::TQuenzFileMenuUsers(QWidget* owner) : TQuenzFileMenuForm(owner) {
  setObjectName(QStringLiteral("QuenzFileMenuUsers"));
}

void TQuenzFileMenuUsers::FormCreate() {
  TQuenzFileMenuForm::FormCreate();
  ToolBar1->setVisible(false);
}

bool B_ConfigMenuClick(QWidget* Owner, const std::string& Name, shell::TMenuPermissionArray& Adm,
                       std::vector<std::string>& HandleMenus) {
  // Passing a factory leaves the creation of the editor to the routine.
  return ConfigureAdminMenu(*shell::MenuDataModule(), Name, Adm, HandleMenus,
                            [Owner] { return std::make_unique<TUsersMenuEditor>(Owner); });
}

}  // namespace tarvel::config

#include "moc_QuenzFileMenuUsers.cpp"
