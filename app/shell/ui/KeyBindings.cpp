/*
 * Links a form's function-key actions to its buttons from lines in the key bindings file, and
 * provides the window that edits those lines. ApplyKeyBindingsFile picks the lines with the form's
 * tag and BindKeyAction connects each one. The editor offers the form's buttons in one list and
 * the keys F2 to F12 in another; a drop assigns a button, unchecking frees it, and Save writes the
 * result. Lines the editor does not handle are kept in FOtherLines and written back, so other
 * windows' bindings survive. FFilling must be set while code changes key entries, or the change
 * would be taken for a user's click.
 */
#include "app/shell/ui/KeyBindings.h"

#include <QAction>
#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <set>

#include "app/shell/core/KeyBindingsFile.h"
#include "app/shell/core/StandardMessages.h"
#include "app/shell/ui/EForm.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "ui_QuenzAsociarTeclasForm.h"

namespace tarvel::shell {

namespace {

QString WithoutAmpersand(QString text) { return text.remove(QLatin1Char('&')); }

// The trimmed text after the first '-' (the whole text when it has none).
QString AfterFirstDash(const QString& text) {
  // The result drops a key prefix: "F5-Buscar" gives "Buscar", and "F5-Alta-Baja" gives
  // "Alta-Baja", since only the first dash counts.
  const int dash = text.indexOf(QLatin1Char('-'));
  return (dash < 0 ? text : text.mid(dash + 1)).trimmed();
}

bool HasSomethingBesidesDots(const QString& text) {
  for (QChar c : text)
    if (c != QLatin1Char('.') && c != QLatin1Char(' ')) return true;
  return false;
}

QString CaptionOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return {};
}
void SetCaptionOf(QWidget* w, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
}

// "Visible" as the window's own setting: not hidden, whether shown yet or
// not.
bool Visible(const QWidget* w) { return w && !w->isHidden(); }
// The parent of a control counts as visible when it is the window itself.
bool ParentVisible(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  // A window not shown yet reports itself hidden, so without the isWindow test its direct children
  // would be rejected before the first show.
  return p && (p->isWindow() || Visible(p));
}

QActionGroup* KeyActions(TEForm& form) { return form.findChild<QActionGroup*>(QStringLiteral("ActionTeclas")); }

// The component of that name in the window (frames included).
QWidget* ComponentNamed(QWidget& window, const QString& name) {
  // findChild without a name does not look for one particular control and could return an
  // unrelated child.
  if (name.isEmpty()) return nullptr;
  return window.findChild<QWidget*>(name);
}

}  // namespace

void BindKeyAction(QAction& action, QWidget& component) {
  auto* button = qobject_cast<QAbstractButton*>(&component);
  if (!button) return;
  action.setToolTip(component.objectName());
  ui::SetTag(&action, ui::TagOf(&component));
  // The action may still be connected to the button of an earlier binding; without this, one key
  // press would click both.
  QObject::disconnect(&action, &QAction::triggered, nullptr, nullptr);
  // The button is also the connection's context object, so the connection ends with the button and
  // the lambda never uses a destroyed one.
  QObject::connect(&action, &QAction::triggered, button, [button] {
    if (button->isEnabled()) button->click();
  });
  // The button's state is copied once, at binding time. The lambda tests isEnabled again because
  // the button may have been disabled since.
  action.setEnabled(button->isEnabled() && Visible(button));
  action.setVisible(Visible(button));
  const QString old = button->text();
  if (qobject_cast<QPushButton*>(button)) {
    // An earlier prefix is replaced, not added to: with action text "F5", a button reading
    // "F3-&Buscar" becomes "F5-&Buscar".
    button->setText(action.text() + QLatin1Char('-') + AfterFirstDash(old));
    button->setFont(QFont(QStringLiteral("Arial"), 7));
  } else {
    button->setToolTip(action.text() + QLatin1Char('-') + WithoutAmpersand(old) + QLatin1Char(' '));
    button->setProperty("ShowHint", true);
    button->setText(action.text() + QLatin1Char('-') + old);
  }
}

void ApplyKeyBindingsFile(TEForm& form, bool reset, int formTag) {
  QActionGroup* actions = KeyActions(form);
  // The reset comes before the early returns, so the tags are cleared even when the form has no
  // positive tag or the file cannot be read.
  if (reset && actions) {
    for (QAction* a : actions->actions()) ui::SetTag(a, 0);
  }
  if (formTag <= 0 || !actions) return;
  std::vector<std::string> lines;
  if (!ReadKeyBindingLines(kKeyBindingsFile, lines)) return;
  std::set<int> bound;  // keys of this window given a control in this pass
  for (const std::string& line : lines) {
    TBindingLine b;
    // A line that does not read is skipped; the others still apply.
    if (ParseBindingLine(line, b) != TBindingLineKind::Binding || b.Tag != formTag) continue;
    // A key binds one control: the first line of a key holds. (A second
    // control linked to the action would show the key in its caption
    // while the key pressed only the last one.)
    if (bound.count(b.Key)) continue;
    QAction* action = nullptr;
    for (QAction* a : actions->actions()) {
      // Actions are found by object name: key 5 looks for the action named "F5".
      if (a->objectName() == QStringLiteral("F%1").arg(b.Key)) action = a;
    }
    QWidget* component = ComponentNamed(form, QString::fromStdString(b.Component));
    if (action && component) {
      BindKeyAction(*action, *component);
      // The key counts as taken only once a control was found, so a line naming a control that the
      // form lacks leaves the key to a later line.
      bound.insert(b.Key);
    }
  }
}

void InstallKeyBindings() {
  // The hook's third argument is ignored; only the reset flag and the form's tag matter here.
  ShellDialogs().KeyBindings = [](TEForm& form, bool reset, bool, int formTag) {
    ApplyKeyBindingsFile(form, reset, formTag);
  };
  ShellDialogs().KeyEditor = [](TEForm& owner, TEForm& edited) -> ui::TForm* {
    return ui::TForm::Create<TQuenzAsociarTeclasForm>(&owner, edited);
  };
}

// ---- The editor ----

TQuenzAsociarTeclasForm::TQuenzAsociarTeclasForm(QWidget* owner, TEForm& edited)
    : ui::TForm(owner), FEdited(edited), ui(std::make_unique<Ui::QuenzAsociarTeclasForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  ui->ListBotones->setDragEnabled(true);
  ui->CheckStatus->setAcceptDrops(true);
  ui->CheckStatus->viewport()->setAcceptDrops(true);
  // An item view receives drag and drop events on its viewport, so the filter sits there and sees
  // them before the list does.
  ui->CheckStatus->viewport()->installEventFilter(this);
  connect(ui->B_Grabar, &QPushButton::clicked, this, [this] { B_GrabarClick(ui->B_Grabar); });
  // Both buttons share one handler, which tells them apart by the sender's tag.
  connect(ui->B_Cancelar, &QPushButton::clicked, this, [this] { B_GrabarClick(ui->B_Cancelar); });
  connect(ui->CheckStatus, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // itemChanged also fires when code changes an entry's text, check or data; the flag keeps
    // those changes from reaching the click handler.
    if (!FFilling) CheckStatusClickCheck(ui->CheckStatus->row(item));
  });
}

// Rows 0 to 10 stand for F2 to F12, so row 0 reads "F2-Libre" and row 10 "F12-Libre".
QString TQuenzAsociarTeclasForm::FreeText(int index) const { return QStringLiteral("F%1-Libre").arg(index + 2); }

QWidget* TQuenzAsociarTeclasForm::EntryButton(QListWidgetItem* entry) const {
  return qobject_cast<QWidget*>(entry->data(Qt::UserRole).value<QObject*>());
}

// Storing data can raise itemChanged, so callers set FFilling first. The pointer is a plain one
// and does not follow the button's lifetime.
void TQuenzAsociarTeclasForm::SetEntryButton(QListWidgetItem* entry, QWidget* button) {
  entry->setData(Qt::UserRole, QVariant::fromValue<QObject*>(button));
}

// Mode 0 adds tool buttons; any other mode adds push buttons and also loads the key list.
// ListBotones is not cleared here, so entries from an earlier call stay and count in the result.
bool TQuenzAsociarTeclasForm::CollectBindableButtons(int mode) {
  auto add = [this](QWidget* button, const QString& text) {
    auto* item = new QListWidgetItem(text, ui->ListBotones);
    item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(button));
  };
  if (mode == 0) {
    for (QToolButton* b : FEdited.findChildren<QToolButton*>()) {
      // findChildren also reaches into child windows, so the window test keeps only buttons of the
      // edited form itself. Buttons that open a menu are left out.
      if (b->window() != &FEdited || !Visible(b) || !ParentVisible(b) || b->menu() || b->popupMode() != QToolButton::DelayedPopup) {
        continue;
      }
      QString text;
      if (!b->toolTip().isEmpty()) text = WithoutAmpersand(b->toolTip()) + QLatin1Char(' ');
      else if (HasSomethingBesidesDots(b->text())) text = WithoutAmpersand(b->text());
      if (!text.isEmpty()) add(b, text);
    }
  } else {
    for (QPushButton* b : FEdited.findChildren<QPushButton*>()) {
      // An "@" in the tool tip keeps a push button out of the list, as does a caption of only dots
      // and blanks.
      if (b->window() != &FEdited || !Visible(b) || !ParentVisible(b) || !HasSomethingBesidesDots(b->text()) ||
          b->toolTip().contains(QLatin1Char('@'))) {
        continue;
      }
      add(b, WithoutAmpersand(b->text()));
    }
    FillKeyList();
  }
  return ui->ListBotones->count() > 0;
}

void TQuenzAsociarTeclasForm::FillKeyList() {
  FFilling = true;
  ui->CheckStatus->clear();
  for (int i = 0; i < 11; ++i) {
    auto* entry = new QListWidgetItem(FreeText(i), ui->CheckStatus);
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setCheckState(Qt::Unchecked);
  }
  std::vector<std::string> lines;
  FOtherLines.clear();
  if (ReadKeyBindingLines(kKeyBindingsFile, lines)) {
    std::size_t i = 0;
    for (; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (line.find(',') == std::string::npos || line.find('=') == std::string::npos) {
        FOtherLines << QString::fromStdString(line);
        continue;
      }
      int tag = 0;
      if (!BindingLineTag(line, tag)) break;  // an unreadable line ends the loading
      // Lines of other windows are kept as text, since Save rewrites the whole file.
      if (tag != FEdited.Tag()) {
        FOtherLines << QString::fromStdString(line);
        continue;
      }
      TBindingLine b;
      // The range check guards the row lookup below: key 5 is row 3, while key 1 or 13 would have
      // no row.
      if (ParseBindingLine(line, b) != TBindingLineKind::Binding || b.Key < 2 || b.Key > 12) break;
      QListWidgetItem* entry = ui->CheckStatus->item(b.Key - 2);
      // A later line of a key already loaded was never applied (the first
      // line of a key holds); it is dropped and not written back.
      if (entry->checkState() == Qt::Checked) continue;
      // Checked before the control is looked up, so a repeated line is dropped even when the first
      // one names a control that is not found.
      entry->setCheckState(Qt::Checked);
      if (QWidget* button = ComponentNamed(FEdited, QString::fromStdString(b.Component))) {
        SetEntryButton(entry, button);
        entry->setText(WithoutAmpersand(CaptionOf(button)) + QLatin1Char(' '));
      }
    }
    // The line that could not be read and every line after it, this
    // window's included, were not processed: they stay in the list and go
    // back to the file as they were.
    for (; i < lines.size(); ++i) FOtherLines << QString::fromStdString(lines[i]);
  }
  FFilling = false;
}

void TQuenzAsociarTeclasForm::UpdateButtonItem(QWidget* button) {
  for (int i = 0; i < ui->ListBotones->count(); ++i) {
    QListWidgetItem* item = ui->ListBotones->item(i);
    if (item->data(Qt::UserRole).value<QObject*>() == button) item->setText(WithoutAmpersand(CaptionOf(button)));
  }
}

// Clears FFilling on return, so it must not be called from a section that still needs the flag
// set.
void TQuenzAsociarTeclasForm::FreeEntry(QListWidgetItem* entry) {
  FFilling = true;
  entry->setCheckState(Qt::Unchecked);
  entry->setText(FreeText(ui->CheckStatus->row(entry)));
  SetEntryButton(entry, nullptr);
  FFilling = false;
}

// Lines of this window are in FOtherLines only from the point where loading stopped.
bool TQuenzAsociarTeclasForm::KeyHeldByKeptLine(int key) const {
  for (const QString& line : FOtherLines) {
    TBindingLine b;
    if (ParseBindingLine(line.toStdString(), b) == TBindingLineKind::Binding && b.Tag == FEdited.Tag() &&
        b.Key == key) {
      return true;
    }
  }
  return false;
}

void TQuenzAsociarTeclasForm::CheckStatusDragDrop(int index, QWidget* button) {
  if (index < 0 || index >= ui->CheckStatus->count() || !button) return;
  // A key binds one control: a key that a line left in the file (after an
  // unreadable one) gives this window is not given again.
  if (KeyHeldByKeptLine(index + 2)) return;
  QListWidgetItem* target = ui->CheckStatus->item(index);
  // 1. The button leaves any other entry.
  for (int i = 0; i < ui->CheckStatus->count(); ++i) {
    QListWidgetItem* e = ui->CheckStatus->item(i);
    if (i != index && e->checkState() == Qt::Checked && EntryButton(e) == button) FreeEntry(e);
  }
  // 2. A button that held the target loses its prefix.
  QWidget* previous = EntryButton(target);
  if (previous && previous != button) {
    SetCaptionOf(previous, AfterFirstDash(CaptionOf(previous)));
    UpdateButtonItem(previous);
  }
  // 3. The target takes the button.
  QString caption = CaptionOf(button);
  // Only a real key prefix is removed, so a caption such as "Alta-Baja" stays whole. Dropped on
  // row 3, "F3-&Buscar" is listed as "F5-Buscar"; the button's own caption is not changed here.
  static const QRegularExpression prefix(QStringLiteral("^F\\d+-"));
  caption.remove(prefix);
  FFilling = true;
  SetEntryButton(target, button);
  target->setText(QStringLiteral("F%1-").arg(index + 2) + WithoutAmpersand(caption));
  target->setCheckState(Qt::Checked);
  FFilling = false;
  // 4. Checked entries without a control are unchecked.
  for (int i = 0; i < ui->CheckStatus->count(); ++i) {
    QListWidgetItem* e = ui->CheckStatus->item(i);
    if (e->checkState() == Qt::Checked && !EntryButton(e)) {
      FFilling = true;
      e->setCheckState(Qt::Unchecked);
      FFilling = false;
    }
  }
}

// Runs after the entry's check state has changed: an entry found unchecked was released by the
// user, so its button loses the key prefix and the entry is freed.
void TQuenzAsociarTeclasForm::CheckStatusClickCheck(int index) {
  if (index < 0 || index >= ui->CheckStatus->count()) return;
  QListWidgetItem* entry = ui->CheckStatus->item(index);
  if (entry->checkState() == Qt::Checked) {
    // Checking by click is refused.
    FFilling = true;
    entry->setCheckState(Qt::Unchecked);
    FFilling = false;
    if (!EntryButton(entry)) return;
  }
  if (QWidget* button = EntryButton(entry)) {
    SetCaptionOf(button, AfterFirstDash(CaptionOf(button)));
    UpdateButtonItem(button);
  }
  FreeEntry(entry);
}

void TQuenzAsociarTeclasForm::Save() {
  // Kept lines go first and this window's bindings follow, so the order in the file can change.
  QStringList lines = FOtherLines;
  for (int i = 0; i < ui->CheckStatus->count(); ++i) {
    QListWidgetItem* e = ui->CheckStatus->item(i);
    QWidget* button = EntryButton(e);
    if (e->checkState() != Qt::Checked || !e->text().contains(QLatin1Char('-')) || !button) continue;
    // The key is read back from the entry's text: "F5-Buscar" gives "F5". Entry texts must
    // therefore keep the key before the first dash.
    const QString key = e->text().left(e->text().indexOf(QLatin1Char('-'))).trimmed();
    lines << QString::fromStdString(
        BindingLineText(FEdited.Tag(), key.toStdString(), button->objectName().toStdString()));
  }
  std::vector<std::string> out;
  for (const QString& l : lines) out.push_back(l.toStdString());
  if (!WriteKeyBindingLines(kKeyBindingsFile, out)) {
    const TStandardMessage m = StandardMessage(41);
    ui::MessageDlg(m.Text, static_cast<ui::TMsgDlgType>(m.Kind), ui::mbOK, 0);
  }
}

void TQuenzAsociarTeclasForm::B_GrabarClick(QObject* sender) {
  // A sender with tag 0 saves; any other tag only closes the window.
  if (ui::TagOf(sender) == 0) {
    SetModalResult(ui::mrOk);
    Save();
  }
  Close();
}

bool TQuenzAsociarTeclasForm::eventFilter(QObject* watched, QEvent* event) {
  if (ui->CheckStatus && watched == ui->CheckStatus->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      // The enter and move events derive from QDropEvent, so one cast serves both. Returning true
      // keeps the list's own drag handling out.
      auto* drag = static_cast<QDropEvent*>(event);
      if (ui::IsClass(drag->source(), "TQuenzListFocus")) drag->acceptProposedAction();
      else drag->ignore();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      if (ui::IsClass(drop->source(), "TQuenzListFocus") && ui->ListBotones->currentItem()) {
        // Null when the drop lands below the last entry; nothing is assigned then.
        QListWidgetItem* target = ui->CheckStatus->itemAt(drop->position().toPoint());
        // The dragged button is taken from the source list's current item, not from the drag's
        // data.
        auto* button = qobject_cast<QWidget*>(ui->ListBotones->currentItem()->data(Qt::UserRole).value<QObject*>());
        if (target) CheckStatusDragDrop(ui->CheckStatus->row(target), button);
        drop->acceptProposedAction();
      }
      return true;
    }
  }
  return ui::TForm::eventFilter(watched, event);
}

// Defined here because destroying the unique_ptr needs the complete Ui type, which the generated
// header supplies.
TQuenzAsociarTeclasForm::~TQuenzAsociarTeclasForm() = default;

}  // namespace tarvel::shell

#include "moc_KeyBindings.cpp"
