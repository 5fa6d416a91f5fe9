/*
 * Builds the menu configuration window and keeps three things in step: the tree's nodes, the menu
 * items they stand for and the menu bar. Each node holds a bare pointer to its item, so a check or
 * a new caption on a node is written straight to the item, after which the menu bar is refreshed.
 * Clicks depend on eventFilter having stored the press position first. Editing and drawing go
 * through a delegate that calls back into the form and is detached when the form is destroyed. The
 * pop-up commands share one handler, chosen by Tag.
 */
#include "app/shell/ui/QuenzFileMenuForm.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <ctime>

#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/Menus.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/MenuBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StatusBar.h"
#include "ui_TQuenzFileMenuForm.h"

namespace tarvel::shell {

namespace {

// Data role under which a node keeps the address of its menu item; AddMenuNode writes it and
// NodeItem reads it.
constexpr int kNodeItemRole = Qt::UserRole + 1;
// Counted in QChars, not in bytes of the UTF-8 caption, which can be longer when it has accented
// letters.
constexpr int kCaptionLimit = 40;

}  // namespace

// Routes the tree's editing and drawing questions to the form's handlers.
// The form detaches it when it goes: an editor still open then loses its
// focus while the widgets are taken down and would commit into a form that
// is no longer there; its text is dropped, as a closed window drops it.
class TMenuTreeDelegate : public QStyledItemDelegate {
 public:
  // The tree is the delegate's parent and frees it; the form keeps only a plain pointer for
  // Detach.
  TMenuTreeDelegate(TQuenzFileMenuForm* form, QTreeWidget* tree) : QStyledItemDelegate(tree), FForm(form), FTree(tree) {}

  void Detach() { FForm = nullptr; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Returning no editor is how the view is told that the node cannot be renamed.
    if (FForm == nullptr || !FForm->TreeMenuConfigEditing(FTree->itemFromIndex(index))) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (FForm == nullptr) return;
    QString text = editor->property("text").toString();
    QTreeWidgetItem* node = FTree->itemFromIndex(index);
    // The handler may change text: an empty entry comes back as the old caption and 45 characters
    // come back as 40. The node is therefore set from text only afterwards, not from the editor.
    RunHandler([&] { FForm->TreeMenuConfigEdited(node, text); });
    node->setText(0, text);
  }

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (FForm != nullptr && FForm->TreeMenuConfigCalcNodeAttributes(FTree->itemFromIndex(index))) option->font.setBold(true);
  }

 private:
  TQuenzFileMenuForm* FForm;
  QTreeWidget* FTree;
};

namespace {

// The tag stored here is what DesmarcarTodas1Click later switches on, so it must match that
// method's cases.
QAction* PopItem(QMenu* menu, const char* name, const QString& caption, int tag) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QLatin1String(name));
  ui::SetTag(action, tag);
  return action;
}

}  // namespace

TQuenzFileMenuForm::TQuenzFileMenuForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TQuenzFileMenuForm>()) {
  ui->setupUi(this);
  setObjectName(QStringLiteral("QuenzFileMenuForm"));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);

  // The cool bar's two bands: the menu bar above the tool bar.
  auto* bands = new QVBoxLayout(ui->CoolBar1);
  bands->setContentsMargins(0, 0, 0, 0);
  bands->setSpacing(0);
  MenuBar1 = new TMenuBar(ui->CoolBar1);
  MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
  ToolBar1 = new QToolBar(ui->CoolBar1);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  bands->addWidget(MenuBar1);
  bands->addWidget(ToolBar1);

  MenuStatusBar = new ui::TStatusBar(this);
  MenuStatusBar->setObjectName(QStringLiteral("MenuStatusBar"));
  for (int width : {200, 150, 50, 50, 50, 80, 80}) MenuStatusBar->AddPanel(width);

  // Cool bar on top, the client area, the status bar at the bottom.
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSpacing(0);
  ui->CoolBar1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  frame->addWidget(ui->CoolBar1);
  // Only the client panel has a stretch factor, so it takes the extra height while the bars keep
  // theirs.
  frame->addWidget(ui->ClientPanel, 1);
  frame->addWidget(MenuStatusBar);

  // The tree fills the client area when a descendant shows it.
  auto* client = new QVBoxLayout(ui->ClientPanel);
  client->setContentsMargins(0, 0, 0, 0);
  client->addWidget(ui->TreeMenuConfig);
  ui->TreeMenuConfig->setVisible(false);
  FTreeDelegate = new TMenuTreeDelegate(this, ui->TreeMenuConfig);
  ui->TreeMenuConfig->setItemDelegate(FTreeDelegate);
  // A press in the tree reaches eventFilter without a filter of the
  // viewport's own: the window sees every event of the application (TForm).
  ui->TreeMenuConfig->installEventFilter(this);

  PopTreeView = new QMenu(this);
  PopTreeView->setObjectName(QStringLiteral("PopTreeView"));
  ExpandirTodas1 = PopItem(PopTreeView, "ExpandirTodas1", QStringLiteral("Expandir Todas"), 0);
  ContraerTodas1 = PopItem(PopTreeView, "ContraerTodas1", QStringLiteral("ContraerTodas"), 1);
  MarcarTodas1 = PopItem(PopTreeView, "MarcarTodas1", QStringLiteral("Marcar Todas"), 2);
  DesmarcarTodas1 = PopItem(PopTreeView, "DesmarcarTodas1", QStringLiteral("Desmarcar Todas"), 3);
  PopTreeView->addSeparator()->setObjectName(QStringLiteral("N1"));
  Restablecervalorespordefecto1 =
      PopItem(PopTreeView, "Restablecervalorespordefecto1", QStringLiteral("Restablecer valores por defecto"), 4);
  // One handler serves all five commands; the tag is read from the action when it fires.
  for (QAction* action : {ExpandirTodas1, ContraerTodas1, MarcarTodas1, DesmarcarTodas1, Restablecervalorespordefecto1}) {
    connect(action, &QAction::triggered, this,
            [this, action] { RunHandler([&] { DesmarcarTodas1Click(ui::TagOf(action)); }); });
  }
  // The position arrives in viewport coordinates, as for any scroll area, so it is mapped through
  // the viewport and not through the tree.
  connect(ui->TreeMenuConfig, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopTreeView->popup(ui->TreeMenuConfig->viewport()->mapToGlobal(at)); });
  connect(ui->TreeMenuConfig, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem*, int) { RunHandler([this] { TreeMenuConfigClick(); }); });
  // The signal comes after the node has opened, so an unchecked node is closed again here instead
  // of being stopped beforehand.
  connect(ui->TreeMenuConfig, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    if (!TreeMenuConfigExpanding(node)) node->setExpanded(false);
  });
}

// The tree and its delegate are still alive at this point, because child widgets are destroyed
// only after this body, in the QWidget destructor.
TQuenzFileMenuForm::~TQuenzFileMenuForm() { FTreeDelegate->Detach(); }

void TQuenzFileMenuForm::ApplyMenuLines(TMenu& menu, const TMenuPermissionArray& entries) {
  // The namespace qualifier is essential: without it the name would find this same member and the
  // call would recurse without end.
  shell::ApplyMenuLines(menu, entries);
}

void TQuenzFileMenuForm::ShowMenuTree() { ui->TreeMenuConfig->setVisible(true); }

void TQuenzFileMenuForm::FormCreate() {
  TEForm::FormCreate();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // Panel 5 is the working date, the first of the two 80-wide panels at the end.
  MenuStatusBar->SetPanelText(5, QString::fromStdString(CommonSettings().FallbackDateText));
}

// An item view makes its in-place editors children of the viewport, so a focused control with that
// parent is a node being renamed.
bool TQuenzFileMenuForm::EditingNodeText() const {
  QWidget* focused = ActiveControl();
  return focused && focused->parentWidget() == ui->TreeMenuConfig->viewport();
}

bool TQuenzFileMenuForm::DialogKey(int key, ui::TShiftState shift) {
  // The base form is not consulted for these two keys during a rename, so it cannot act on them;
  // FormKeyDown applies the same test, and the two should change together.
  if (EditingNodeText() && (key == ui::VK_RETURN || key == ui::VK_ESCAPE)) return false;
  return TEForm::DialogKey(key, shift);
}

void TQuenzFileMenuForm::FormKeyDown(int& key, ui::TShiftState shift) {
  if (EditingNodeText() && (key == ui::VK_RETURN || key == ui::VK_ESCAPE)) return;
  TEForm::FormKeyDown(key, shift);
}

void TQuenzFileMenuForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  FormResize();
}

void TQuenzFileMenuForm::FormResize() {
  const int clientWidth = width();
  // ImageDown is centred in the width left of ImageRight and its 15-pixel margin. With a width of
  // 800, ImageRight 100 wide and ImageDown 200 wide, it goes to x = 485 / 2 = 242, and ImageRight
  // to x = 685.
  ui->ImageDown->move((clientWidth - ui->ImageRight->width() - ui->ImageDown->width() - 15) / 2, ui->ImageDown->y());
  ui->ImageRight->move(clientWidth - ui->ImageRight->width() - 15, ui->ImageRight->y());
  ui->ImageCentro->move((clientWidth - ui->ImageCentro->width()) / 2, ui->ImageCentro->y());
}

void TQuenzFileMenuForm::MenuImage0MouseDown(QWidget* image, int shift) {
  const int step = (shift & 8) ? 4 : -4;
  image->move(image->x() + step, image->y() + step);
  image->repaint();
}

// The new node goes last among its siblings. The item is not owned and must outlive the node,
// which stores only its address.
QTreeWidgetItem* TQuenzFileMenuForm::AddMenuNode(QTreeWidgetItem* parent, TMenuItem& item, bool checked) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ui->TreeMenuConfig);
  node->setText(0, QString::fromStdString(item.Caption()));
  node->setData(0, kNodeItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(&item)));
  node->setFlags(node->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
  node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  return node;
}

TMenuItem* TQuenzFileMenuForm::NodeItem(const QTreeWidgetItem* node) {
  if (!node) return nullptr;
  return reinterpret_cast<TMenuItem*>(node->data(0, kNodeItemRole).value<quintptr>());
}

void TQuenzFileMenuForm::RefreshMenuBar() { MenuBar1->Refresh(); }

void TQuenzFileMenuForm::TreeMenuConfigClick() {
  // The node is looked up from the last press position, not taken from the signal; a press on
  // empty space finds none. Only this node's item changes, and its sub-items keep their own state.
  QTreeWidgetItem* node = ui->TreeMenuConfig->itemAt(FMousePos);
  if (!node) return;
  if (TMenuItem* item = NodeItem(node)) {
    item->SetEnabled(node->checkState(0) == Qt::Checked);
    RefreshMenuBar();
  }
}

bool TQuenzFileMenuForm::TreeMenuConfigEditing(const QTreeWidgetItem* node) const {
  return node && node->text(0) != QStringLiteral("-");
}

void TQuenzFileMenuForm::TreeMenuConfigEdited(QTreeWidgetItem* node, QString& text) {
  // The current node decides which item is renamed; the edited node serves only when there is no
  // current one.
  QTreeWidgetItem* selected = ui->TreeMenuConfig->currentItem();
  if (!selected) selected = node;
  TMenuItem* item = NodeItem(selected);
  if (!item) return;
  if (text.isEmpty()) {
    text = QString::fromStdString(item->Caption());
  } else {
    text = text.left(kCaptionLimit);
    item->SetCaption(text.toStdString());
  }
  RefreshMenuBar();
}

bool TQuenzFileMenuForm::TreeMenuConfigExpanding(const QTreeWidgetItem* node) const {
  return node && node->checkState(0) == Qt::Checked;
}

void TQuenzFileMenuForm::TreeMenuConfigKeyPress(QChar& key) {
  if (key == QLatin1Char('-')) key = QChar();
}

bool TQuenzFileMenuForm::TreeMenuConfigCalcNodeAttributes(const QTreeWidgetItem* node) const {
  return node && !node->parent();
}

// Children are visited even below an unchecked node, so a checked child there is already open when
// its parent is later checked and expanded.
void TQuenzFileMenuForm::ExpandAllowed(QTreeWidgetItem* node) {
  if (TreeMenuConfigExpanding(node)) node->setExpanded(true);
  for (int i = 0; i < node->childCount(); ++i) ExpandAllowed(node->child(i));
}

// Sets the whole subtree but not parent itself, which suits the root item passed in by
// DesmarcarTodas1Click.
void TQuenzFileMenuForm::SetAllItems(TMenuItem& parent, bool enabled) {
  for (int i = 0; i < parent.Count(); ++i) {
    parent.Items(i).SetEnabled(enabled);
    SetAllItems(parent.Items(i), enabled);
  }
}

void TQuenzFileMenuForm::DesmarcarTodas1Click(int senderTag) {
  ui->TreeMenuConfig->setEnabled(false);
  // The destructor enables the tree again however the method is left, including by an exception.
  struct Reenable {
    QTreeWidget* Tree;
    ~Reenable() { Tree->setEnabled(true); }
  } reenable{ui->TreeMenuConfig};
  switch (senderTag) {
    case 0:
      for (int i = 0; i < ui->TreeMenuConfig->topLevelItemCount(); ++i) ExpandAllowed(ui->TreeMenuConfig->topLevelItem(i));
      break;
    case 1:
      ui->TreeMenuConfig->collapseAll();
      break;
    case 2:
    case 3: {
      const Qt::CheckState state = senderTag == 2 ? Qt::Checked : Qt::Unchecked;
      for (QTreeWidgetItemIterator it(ui->TreeMenuConfig); *it; ++it) (*it)->setCheckState(0, state);
      // Checking nodes does not touch the items, so they are set separately. This walks the menu
      // itself and so also reaches items that have no node; with no edited menu only the check
      // marks change.
      if (FMenu) SetAllItems(FMenu->Items(), senderTag == 2);
      RefreshMenuBar();
      break;
    }
    case 4:
      // Set before closing, so that whoever handles the close can already read RestoreDefaults.
      FRestoreDefaults = true;
      Close();
      break;
    default:
      break;
  }
}

bool TQuenzFileMenuForm::eventFilter(QObject* watched, QEvent* event) {
  if (ui->TreeMenuConfig) {
    if (watched == ui->TreeMenuConfig->viewport() && event->type() == QEvent::MouseButtonPress) {
      // Only records the position; the event goes on to the tree, which still selects or checks
      // the node.
      TreeMenuConfigMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (watched == ui->TreeMenuConfig && event->type() == QEvent::KeyPress) {
      const QString text = static_cast<QKeyEvent*>(event)->text();
      // Keys that type nothing, such as the arrows, have an empty text and pass through untouched.
      if (text.size() == 1) {
        QChar key = text[0];
        TreeMenuConfigKeyPress(key);
        // A key cleared by the handler stops here; otherwise the tree view would take "-" as its
        // command to collapse the current node.
        if (key.isNull()) return true;
      }
    }
  }
  return TEForm::eventFilter(watched, event);
}

}  // namespace tarvel::shell

#include "moc_QuenzFileMenuForm.cpp"
