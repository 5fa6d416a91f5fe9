// The policies tab of the users window: the transaction tool bars, the
// basic lists, the advanced frames, the format and series combos, the
// pop-up commands, the enlarge dialogs and the profiles.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/config/core/PolicyCatalogue.h"
#include "app/config/core/Profiles.h"
#include "app/config/ui/UiText.h"
#include "app/config/ui/PolicyFrames.h"
#include "app/config/ui/UsersMainForm.h"
#include "app/shell/core/Exceptions.h"
#include "app/shell/core/PrintFormats.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/core/UserModuleOptions.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/InventarioFiles.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/Directorios.h"
#include "app/shell/ui/HandlerGuard.h"
#include "app/shell/ui/OpenedWindows.h"
#include "app/shell/ui/WindowRegistry.h"
#include "engine/components/TarvelTable.h"
#include "platform/ui/Controls.h"
#include "platform/data/Variant.h"
#include "platform/os/PathText.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/MessageDialog.h"
#include "platform/ui/ModalRun.h"
#include "ui_UsersMainForm.h"

namespace tarvel::config {

namespace O = PolicyOffset;

namespace {

using text::Q;
using text::Str;

// Indexed by transaction slot; BuildPolicies uses each entry as the object name of that slot's
// frame. Slot 3 has no frame, but its empty entry must stay, or every later name would move to the
// wrong slot.
const char* const kFrameNames[15] = {"FrameTraslados",   "FrameCargos",        "FrameDescargos", "",
                                     "FramePresupuesto", "FrameFacturas",      "FrameDevoluciones",
                                     "FrameNotasEntrega", "FramePedidos",      "FrameApartados",
                                     "FrameOrdenes",     "FrameCompras",       "FrameDevCompras",
                                     "FrameNotasEntregaProveedor", "FrameOrdenServicio"};

// Rebuilds the list with one unticked, checkable row per catalogue item, in catalogue order. That
// order matters: row i here is position i in the vector Checks returns and in the one SetChecks
// reads. A null source leaves the list empty.
void FillList(QListWidget* List, const TPolicyList* Source) {
  const QSignalBlocker block(List);
  List->clear();
  if (!Source) return;
  for (const TPolicyItem& item : Source->Items) {
    auto* it = new QListWidgetItem(QString::fromUtf8(item.Caption), List);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
}

// Reads the ticks in row order, ready for MaskOfChecks. A row counts only when it is fully
// checked.
std::vector<bool> Checks(const QListWidget* List) {
  std::vector<bool> out(List->count());
  for (int i = 0; i < List->count(); ++i) out[i] = List->item(i)->checkState() == Qt::Checked;
  return out;
}

// Puts a stored mask on the rows, the opposite of Checks followed by MaskOfChecks. Signals are
// blocked because setCheckState raises itemChanged, which is wired to saving, and a save halfway
// through the loop would read rows that are not set yet.
void SetChecks(QListWidget* List, std::uint32_t Mask) {
  const QSignalBlocker block(List);
  const std::vector<bool> checks = ChecksOfMask(Mask, List->count());
  for (int i = 0; i < List->count(); ++i) List->item(i)->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
  if (List->count() > 0) List->setCurrentRow(0);
}

std::vector<std::string> Captions(const QListWidget* List) {
  std::vector<std::string> out;
  for (int i = 0; i < List->count(); ++i) out.push_back(Str(List->item(i)->text()));
  return out;
}

// A line of text asked through an input box (empty optional: cancelled).
std::optional<QString> InputText(QWidget* Owner, const QString& Caption, const QString& Prompt, const QString& Preset) {
  QInputDialog dialog(Owner);
  dialog.setWindowTitle(Caption);
  dialog.setLabelText(Prompt);
  dialog.setTextValue(Preset);
  // An accepted but empty text comes back as an empty string, while a cancelled box gives nullopt,
  // so callers can tell the two apart. B_ExportarPerfilClick tests for both.
  if (ui::RunDialogModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

}  // namespace

// Gives null for a number outside 0 to 14 and for slot 3, which BuildPolicies skips. Callers
// therefore test the result before using it.
TFrameConfigSpecial* TUsersMainForm::Frame(int Slot) const {
  return Slot >= 0 && Slot < 15 ? FFrames[Slot] : nullptr;
}

// Slots 0 to 14 share one list widget, and receivables and payables share another. A list thus
// holds the ticks of the current slot alone, and ShowPolicySlot has to reload it whenever the slot
// changes.
QListWidget* TUsersMainForm::BasicList() const {
  const int slot = CurrentSlot();
  if (slot == kReceivablesSlot || slot == kPayablesSlot) return ui->CheckListCuentas;
  if (slot == kBanksSlot) return ui->CheckListBancos;
  return ui->ListBoxItems;
}

// Unlike the basic lists, every slot with advanced policies has a list widget of its own: a plain
// one for receivables, payables and banks, and the one inside the frame for the others. A slot
// without a frame gives null.
QListWidget* TUsersMainForm::AdvancedList(int Slot) const {
  if (Slot == kReceivablesSlot) return ListEspecialCxC;
  if (Slot == kPayablesSlot) return ListEspecialCxP;
  if (Slot == kBanksSlot) return ListEspecialBanco;
  TFrameConfigSpecial* f = Frame(Slot);
  return f ? f->PolicyList() : nullptr;
}

// Fills the lists, creates the frames and extra pages, then connects the signals. The frames and
// the three ListEspecial lists must exist before the pop-up menus are attached, since that step
// collects them all into one vector.
void TUsersMainForm::BuildPolicies() {
  // The basic captions of slot 0 serve all the slots up to 14, because they share this list.
  FillList(ui->ListBoxItems, FindPolicyList(0, O::Basic));
  FillList(ui->CheckListCuentas, FindPolicyList(kReceivablesSlot, O::Basic));
  FillList(ui->CheckListBancos, FindPolicyList(kBanksSlot, O::Basic));
  for (int slot = 0; slot < 15; ++slot) {
    if (slot == 3) continue;
    const QString name = QString::fromLatin1(kFrameNames[slot]);
    TFrameConfigSpecial* frame = nullptr;
    if (slot == kLayAwaySlot)
      frame = new TFrameConfigApartados(ui->PageAvanzado, name);
    else if (IsSalesSlot(slot))
      frame = new TFrameConfigSpecialVentas(ui->PageAvanzado, name);
    else
      frame = new TFrameConfigSpecial(ui->PageAvanzado, name);
    FillList(frame->PolicyList(), FindPolicyList(slot, O::Advanced));
    // Charges, purchase orders and service orders show no scroll box.
    if (slot == 1 || slot == 10 || slot == 14) frame->SetPanelVisible(false);
    // The slot is looked up when the frame asks to store, not captured here. It is the shown slot
    // that gets written, because SavePolicySlot reads the shared controls as well as the frame.
    frame->OnStore = [this] { SavePolicySlot(CurrentSlot()); };
    if (auto* sales = dynamic_cast<TFrameConfigSpecialVentas*>(frame)) {
      sales->ShowOptionalBoxes(slot);
      // Tag 0 picks a warehouse, 1 a seller and any higher tag a customer. The result is empty
      // when there is no open table or nothing was chosen, so the frame has to cope with an empty
      // answer.
      sales->OnPicker = [this, sales](int Tag) -> std::string {
        TTarvelTable* table = nullptr;
        if (Tag == 0) table = WarehouseTable();
        if (Tag > 0 && shell::ClientesFiles()) {
          table = Tag == 1 ? shell::ClientesFiles()->FV_VENDEDORE : shell::ClientesFiles()->FC_CLIENTE;
          // The customer files are opened on first need. If the table is still not active
          // afterwards, the check below returns an empty text instead of showing a picker.
          if (!table->Active()) shell::ClientesFiles()->ClientesOpenFiles(false);
        }
        if (!table || !table->Active()) return {};
        const std::string key = PickInfoKey(
            sales, Tag == 0 ? "INFORMACION DE DEPOSITOS" : Tag == 1 ? "INFORMACION DE VENDEDORES" : "INFORMACION DE CLIENTES",
            *table, true);
        // Sellers and customers are answered with the chosen key itself. For a warehouse the key
        // is only a step: the record is located by it and its description is returned, or an empty
        // text when the key is not found.
        if (key.empty() || Tag != 0) return key;
        if (table->Locate("FDP_CODIGO", data::TVariant::FromString(key), 0))
          return table->FieldByName("FDP_DESCRIPCION")->AsString();
        return {};
      };
      sales->OnAccept = [this] {
        if (QWidget* w = window(); w != this && w->inherits("QDialog")) static_cast<QDialog*>(w)->accept();
      };
    }
    FFrames[slot] = frame;
    ui->PageAvanzado->addWidget(frame);
  }
  // Receivables, payables and banks: the advanced lists on pages of their own.
  const auto page = [this](const char* name, int slot) {
    auto* list = new QListWidget(ui->PageAvanzado);
    list->setObjectName(QString::fromLatin1(name));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    FillList(list, FindPolicyList(slot, O::Advanced));
    // Saving goes through RunHandler, as with the other signals connected here. Code that changes
    // rows of this list blocks its signals first, so loading a slot does not come back here as an
    // edit.
    connect(list, &QListWidget::itemChanged, this, [this] { shell::RunHandler([this] { SavePolicySlot(CurrentSlot()); }); });
    ui->PageAvanzado->addWidget(list);
    return list;
  };
  ListEspecialCxC = page("ListEspecialCxC", kReceivablesSlot);
  ListEspecialCxP = page("ListEspecialCxP", kPayablesSlot);
  ListEspecialBanco = page("ListEspecialBanco", kBanksSlot);

  for (QListWidget* list : {ui->ListBoxItems, ui->CheckListCuentas, ui->CheckListBancos})
    connect(list, &QListWidget::itemChanged, this, [this] { shell::RunHandler([this] { ListBoxItemsClick(); }); });
  for (int slot = 0; slot < 15; ++slot) {
    QToolButton* b = TransactionButtons[slot];
    connect(b, &QToolButton::clicked, this, [this, slot] { shell::RunHandler([&] { B_TransferenciaClick(slot); }); });
  }
  // One button is pressed on each of the three tool bars. Slots 0, 4 and 10 are the first of the
  // ranges CurrentSlot searches for tabs 0, 1 and 2.
  TransactionButtons[0]->setChecked(true);
  TransactionButtons[4]->setChecked(true);
  TransactionButtons[10]->setChecked(true);
  connect(ui->PageTransacciones, &QTabWidget::currentChanged, this,
          [this] { shell::RunHandler([this] { PageTransaccionesChange(); }); });
  connect(ui->B_Avanzado, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_AvanzadoClick(0); }); });
  connect(ui->B_AceptarAvanzado, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_AvanzadoClick(1); }); });
  connect(ui->B_Ampliar, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_AmpliarClick(); }); });
  connect(ui->B_AmpliarBasicos, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_AmpliarBasicosClick(); }); });
  connect(ui->BImprimir004, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { BImprimir004Click(); }); });
  connect(ui->B_ExportarPerfil, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_ExportarPerfilClick(); }); });
  connect(ui->B_ImportarPerfil, &QPushButton::clicked, this, [this] { shell::RunHandler([this] { B_ImportarPerfilClick(); }); });
  // The combos use activated, which Qt emits for a choice by the user and not for setCurrentIndex,
  // so filling them does not save. The spin box's valueChanged fires for setValue too, which is
  // why ShowPolicySlot blocks its signals around that call.
  connect(ui->ComboEntrada, qOverload<int>(&QComboBox::activated), this, [this] { shell::RunHandler([this] { SavePolicySlot(CurrentSlot()); }); });
  connect(ui->SpinCantidad, qOverload<int>(&QSpinBox::valueChanged), this, [this] { shell::RunHandler([this] { SavePolicySlot(CurrentSlot()); }); });
  connect(ui->ComboFormato, qOverload<int>(&QComboBox::activated), this, [this] { shell::RunHandler([this] { SavePolicySlot(CurrentSlot()); }); });
  connect(ui->ComboSerie, qOverload<int>(&QComboBox::activated), this, [this] { shell::RunHandler([this] { SavePolicySlot(CurrentSlot()); }); });
  // Saved on Enter or when the field loses focus, so a half-typed amount is not parsed at each key
  // press.
  connect(ui->Edit_Cheques, &QLineEdit::editingFinished, this, [this] { shell::RunHandler([this] { SavePolicySlot(CurrentSlot()); }); });
  // The pop-up menus of the basic and advanced lists.
  std::vector<QListWidget*> lists = {ui->ListBoxItems, ui->CheckListCuentas, ui->CheckListBancos, ListEspecialCxC, ListEspecialCxP,
                                     ListEspecialBanco};
  for (TFrameConfigSpecial* f : FFrames)
    if (f) lists.push_back(f->PolicyList());
  for (QListWidget* list : lists) {
    const bool basic = list == ui->ListBoxItems || list == ui->CheckListCuentas || list == ui->CheckListBancos;
    connect(list, &QWidget::customContextMenuRequested, this, [this, list, basic](const QPoint& p) {
      // The search is told which list was clicked before its Caption is read for the menu entry
      // below.
      FSearch.ForList(list);
      QMenu menu(this);
      menu.setObjectName(basic ? QStringLiteral("PopupListBoxes") : QStringLiteral("PopupAvanzados"));
      const auto add = [&](const QString& caption, int tag) {
        QAction* a = menu.addAction(caption);
        a->setData(tag);
        return a;
      };
      // The tags are the agreement with PopupCommand: 1 and 0 tick and untick the current basic
      // list, 4 and 5 do the same to the clicked list, 2 restores defaults and 3 copies to the
      // group. Tag 6 goes to the search instead. A new entry needs a number of its own in both
      // places.
      add(QStringLiteral("&Marcar Todos"), basic ? 1 : 4);
      add(QStringLiteral("&Desmarcar Todos"), basic ? 0 : 5);
      add(QStringLiteral("&Restablecer valores x defecto"), 2);
      if (basic) {
        QAction* group = add(QStringLiteral("Copiar políticas básicas a todas las transacciones de ") +
                                 ui->PageTransacciones->tabText(ui->PageTransacciones->currentIndex()),
                             3);
        // Only tabs 0 to 2 hold several transactions. Tabs 3 to 5 stand for one slot each, so
        // there is no group to copy to.
        group->setEnabled(ui->PageTransacciones->currentIndex() < 3);
      }
      add(Q(FSearch.Caption()), 6);
      QAction* chosen = menu.exec(list->mapToGlobal(p));
      if (!chosen) return;
      const int tag = chosen->data().toInt();
      shell::RunHandler([&] {
        if (tag == 6)
          BuscarPoltica1Click(list);
        else
          PopupCommand(list, tag);
      });
    });
  }
  // Series: the document series records after the first of the system table.
  ui->ComboSerie->clear();
  ui->ComboSerie->addItem(QStringLiteral("<Ninguna>"));
  try {
    TTarvelTable* system = FFiles->F_CONFIGINIT;
    if (system && system->Active()) {
      system->First();
      if (!system->Eof()) system->Next();
      while (!system->Eof()) {
        ui->ComboSerie->addItem(Q(system->FieldByName("DUMMYKEY")->AsString()));
        system->Next();
      }
    }
  } catch (const std::exception&) {
    // No series to offer.
  }
  // With nothing but "<Ninguna>" in it the combo is disabled, and SavePolicySlot reads a disabled
  // combo as an empty series. Series read before an exception stay in the combo and count here.
  ui->ComboSerie->setEnabled(ui->ComboSerie->count() > 1);
}

// Turns tab and pressed button into a slot number: tab 0 covers slots 0 to 3, tab 1 covers 4 to 9
// and tab 2 covers 10 to 14, while tabs 3 to 5 map straight to one slot. On tab 1 with button 6
// pressed the loop returns 6; with none pressed the result is 4, the first of the range.
int TUsersMainForm::CurrentSlot() const {
  const int tab = ui->PageTransacciones->currentIndex();
  if (tab == 3) return kReceivablesSlot;
  if (tab == 4) return kPayablesSlot;
  if (tab == 5) return kBanksSlot;
  const int first = tab == 0 ? 0 : tab == 1 ? 4 : 10;
  const int last = tab == 0 ? 3 : tab == 1 ? 9 : 14;
  for (int s = first; s <= last; ++s)
    if (TransactionButtons[s]->isChecked()) return s;
  return first;
}

void TUsersMainForm::ResetPolicies() {
  FPolicies = InitialPolicies();
  {
    // Without the blocker each row would raise itemChanged and run ListBoxItemsClick, which would
    // write the old controls into the buffer that has just been renewed.
    const QSignalBlocker block(ui->ListBoxItems);
    for (int i = 0; i < ui->ListBoxItems->count(); ++i) ui->ListBoxItems->item(i)->setCheckState(Qt::Unchecked);
  }
  // Slots 5 to 9 are not cleared here. ShowPolicySlot fills a frame from the buffer when its slot
  // is shown.
  for (int slot : {0, 1, 2, 4, 10, 11, 12, 13})
    if (FFrames[slot]) FFrames[slot]->Clear();
  for (QWidget* w : std::initializer_list<QWidget*>{ui->LabelFormato, ui->ComboFormato, ui->LabelSerie, ui->ComboSerie})
    w->setVisible(false);
}

// Format controls appear for slots 4 to 14 and the series only for the invoice slot. Slots 0 to 3
// leave early, so the combo may still hold the formats of another slot while hidden.
void TUsersMainForm::ShowFormatAndSeries(int Slot) {
  const bool formats = Slot >= 4 && Slot <= 14;
  ui->LabelFormato->setVisible(formats);
  ui->ComboFormato->setVisible(formats);
  const bool series = Slot == kInvoiceSlot;
  ui->LabelSerie->setVisible(series);
  ui->ComboSerie->setVisible(series);
  if (!formats) return;
  TPolicySlot s(FPolicies, Slot);
  // Refilled at each call, because the formats on offer depend on the operation type of the slot.
  ui->ComboFormato->clear();
  ui->ComboFormato->addItem(QStringLiteral("<NINGUNO>"));
  shell::TPrintFormatList list;
  try {
    shell::LoadPrintFormats(false, shell::SlotOperationType(Slot), 0, list, false);
  } catch (const std::exception&) {
    // The formats listed before the unreadable one stay.
  }
  for (const auto& entry : list)
    if (entry && entry->Available()) ui->ComboFormato->addItem(Q(entry->Name));
  // A stored format that is not on offer falls back to index 0, "<NINGUNO>".
  const int at = ui->ComboFormato->findText(Q(s.Text(O::PrintFormat)));
  ui->ComboFormato->setCurrentIndex(at >= 0 ? at : 0);
  const std::string stored = s.Text(O::Series);
  if (!stored.empty()) {
    const int i = ui->ComboSerie->findText(Q(stored));
    ui->ComboSerie->setCurrentIndex(i >= 0 ? i : 0);
  }
}

// Receivables and payables share CheckListCuentas, so its captions are rewritten for the slot
// being shown. Signals are blocked because setText raises itemChanged just as a tick does. The
// loop stops at the shorter of the widget and the catalogue.
void TUsersMainForm::FillReceivablesCaptions(int Slot) {
  const TPolicyList* list = FindPolicyList(Slot, O::Basic);
  if (!list) return;
  const QSignalBlocker block(ui->CheckListCuentas);
  for (int i = 0; i < ui->CheckListCuentas->count() && i < static_cast<int>(list->Items.size()); ++i)
    ui->CheckListCuentas->item(i)->setText(Q(ReceivablesCaption(Slot, i, list->Items[i].Caption)));
}

// Loads one slot of the buffer into the controls; SavePolicySlot is the way back. A value added to
// one of them has to be added to the other, or it is lost at the next save.
void TUsersMainForm::ShowPolicySlot(int Slot) {
  // A buffer of any other size is replaced by the initial policies, because the slots are read and
  // written at fixed offsets.
  if (FPolicies.size() != static_cast<std::size_t>(shell::kPolicyBufferSize)) FPolicies = InitialPolicies();
  FLoadingSlot = true;
  // Lowers the flag on every way out, exceptions included. If it stayed raised, SavePolicySlot
  // would return at once from then on and no edit would reach the buffer.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FLoadingSlot};
  TPolicySlot s(FPolicies, Slot);
  ui->LabelFormato->setVisible(false);
  ui->ComboFormato->setVisible(false);
  ui->LabelSerie->setVisible(false);
  ui->ComboSerie->setVisible(false);
  ui->ListBoxItems->setVisible(Slot < 15);
  ui->CheckListCuentas->setVisible(Slot == kReceivablesSlot || Slot == kPayablesSlot);
  ui->CheckListBancos->setVisible(Slot == kBanksSlot);
  ui->LabelCheques->setVisible(Slot == kBanksSlot);
  ui->Edit_Cheques->setVisible(Slot == kBanksSlot);
  ui->LabelCantidad->setVisible(Slot != kBanksSlot);
  ui->SpinCantidad->setVisible(Slot != kBanksSlot);
  if (Slot == kReceivablesSlot || Slot == kPayablesSlot) FillReceivablesCaptions(Slot);
  SetChecks(BasicList(), s.U32(O::Basic));
  if (Slot < 15) {
    ShowFormatAndSeries(Slot);
    if (TFrameConfigSpecial* frame = Frame(Slot)) {
      SetChecks(frame->PolicyList(), s.U32(O::Advanced));
      if (auto* sales = dynamic_cast<TFrameConfigSpecialVentas*>(frame)) {
        TSalesSettings settings;
        // The settings start from what the frame shows and are then overlaid with the stored ones,
        // so a field that ReadSalesSettings leaves alone keeps the frame's value.
        sales->ReadSettings(settings);
        ReadSalesSettings(s, settings);
        sales->ShowSettings(settings);
      }
    }
  } else {
    SetChecks(AdvancedList(Slot), s.U32(O::Advanced));
    // For banks the GlobalDiscount offset carries the amount of Edit_Cheques. SavePolicySlot
    // writes it back to the same offset, so the two must change together.
    if (Slot == kBanksSlot) ui->Edit_Cheques->setText(CurrencyText(s.Cur(O::GlobalDiscount)));
  }
  // Only a stored 1 selects the second entry; any other number shows the first.
  ui->ComboEntrada->setCurrentIndex(s.U32(O::EntryField) == 1 ? 1 : 0);
  {
    const QSignalBlocker block(ui->SpinCantidad);
    ui->SpinCantidad->setValue(static_cast<int>(s.U32(O::DefaultQuantity)));
  }
  ui::SetTag(ui->ListBoxItems, Slot);
}

// Rewrites the slot from the controls, so they must be showing that very slot. Callers pass
// CurrentSlot for this reason; another number would receive the shown slot's ticks.
void TUsersMainForm::SavePolicySlot(int Slot) {
  // While ShowPolicySlot is filling the controls they are a mix of the old slot and the new one,
  // and saving then would store that mix.
  if (FLoadingSlot) return;
  if (FPolicies.size() != static_cast<std::size_t>(shell::kPolicyBufferSize)) FPolicies = InitialPolicies();
  TPolicySlot s(FPolicies, Slot);
  s.SetU32(O::Basic, MaskOfChecks(Checks(BasicList())));
  // Zeroed first, so that slot 3, which has no frame to read, ends with an empty advanced mask.
  s.SetU32(O::Advanced, 0);
  if (Slot < 15) {
    if (TFrameConfigSpecial* frame = Frame(Slot)) s.SetU32(O::Advanced, MaskOfChecks(Checks(frame->PolicyList())));
    // Index 0 is the "none" entry and -1 means no selection. Both give an empty text, as does a
    // disabled combo, so the placeholder caption never reaches the buffer.
    const auto chosen = [](QComboBox* c) {
      return c->isEnabled() && c->currentIndex() > 0 ? Str(c->currentText()) : std::string();
    };
    // Slots 0 to 3 get an empty format, since their combo is hidden and may still hold the choice
    // of the slot shown before.
    s.SetText(O::PrintFormat, 255, Slot <= 3 ? std::string() : chosen(ui->ComboFormato));
    if (IsSalesSlot(Slot))
      s.SetText(O::Series, 10, chosen(ui->ComboSerie));
    else if (Slot >= 10)
      s.SetText(O::Series, 10, "");
    if (auto* sales = dynamic_cast<TFrameConfigSpecialVentas*>(Frame(Slot))) {
      TSalesSettings settings;
      sales->ReadSettings(settings);
      WriteSalesSettings(s, settings);
    }
  } else {
    s.SetU32(O::Advanced, MaskOfChecks(Checks(AdvancedList(Slot))));
    if (Slot == kBanksSlot) s.SetCur(O::GlobalDiscount, CurrencyOfText(ui->Edit_Cheques->text()));
  }
  // An empty selection has index -1, which the cast would turn into 4294967295; the lower bound
  // stores 0 instead.
  s.SetU32(O::EntryField, static_cast<std::uint32_t>(std::max(0, ui->ComboEntrada->currentIndex())));
  s.SetU32(O::DefaultQuantity, static_cast<std::uint32_t>(ui->SpinCantidad->value()));
}

// The button is pressed again in code because a click on a checkable button that is already down
// can release it, and CurrentSlot depends on the pressed state. The list is enabled again since
// B_AvanzadoClick disables it while the advanced panel is open.
void TUsersMainForm::B_TransferenciaClick(int Slot) {
  TransactionButtons[Slot]->setChecked(true);
  ui->PanelAvanzado->setVisible(false);
  ui->ListBoxItems->setEnabled(true);
  ShowPolicySlot(CurrentSlot());
}

void TUsersMainForm::PageTransaccionesChange() {
  ui->PanelAvanzado->setVisible(false);
  ui->ListBoxItems->setEnabled(true);
  // The new tab may show a different list, so the search lets go of the one it was bound to.
  FSearch.ForList(nullptr);
  ShowPolicySlot(CurrentSlot());
}

void TUsersMainForm::ListBoxItemsClick() { SavePolicySlot(CurrentSlot()); }

// Tag 0 opens the advanced panel for the current slot and tag 1 closes it. The basic list is
// disabled for as long as the panel is open, so both branches must treat the same list.
void TUsersMainForm::B_AvanzadoClick(int Tag) {
  if (Tag == 1) {
    ui->PanelAvanzado->setVisible(false);
    BasicList()->setEnabled(true);
    return;
  }
  const int slot = CurrentSlot();
  BasicList()->setEnabled(false);
  QString title;
  if (slot == kReceivablesSlot) title = QStringLiteral("CxC");
  else if (slot == kPayablesSlot) title = QStringLiteral("CxP");
  else if (slot == kBanksSlot) title = QStringLiteral("Bancos");
  else title = TransactionButtons[slot]->text();
  ui->TituloAvanzado->setText(title);
  if (slot < 15) {
    if (TFrameConfigSpecial* f = Frame(slot)) ui->PageAvanzado->setCurrentWidget(f);
  } else {
    ui->PageAvanzado->setCurrentWidget(AdvancedList(slot));
  }
  // Slots 11 and 12 are the ones B_AmpliarClick handles as purchases; the rest of those offered
  // are sales slots.
  ui->B_Ampliar->setVisible(IsSalesSlot(slot) || slot == 11 || slot == 12);
  ui->PanelAvanzado->move(ui->PanelAvanzado->x(), 5);
  ui->PanelAvanzado->setVisible(true);
  ui->PanelAvanzado->raise();
}

// Lends the frame itself to a large dialog instead of building a copy, so edits made there are
// stored through the usual OnStore. The frame must be back in PageAvanzado before the dialog is
// destroyed: a child dies with its parent, and FFrames would be left pointing at it.
void TUsersMainForm::B_AmpliarClick() {
  const int slot = CurrentSlot();
  TFrameConfigSpecial* frame = Frame(slot);
  if (!frame) return;
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("AmpliarForm"));
  dialog.setWindowTitle(QStringLiteral("Configuraciones avanzadas de ") + TransactionButtons[slot]->text());
  dialog.setProperty("HelpContext", 5750);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  dialog.resize(screen.width() * 9 / 10, screen.height() * 9 / 10);
  auto* layout = new QVBoxLayout(&dialog);
  // Noted before the move, because changing the parent takes the frame out of the stack. The same
  // index puts it back in its old place.
  const int index = ui->PageAvanzado->indexOf(frame);
  const bool purchases = slot == 11 || slot == 12;
  const bool scrollShown = frame->PanelVisible();
  if (purchases) frame->SetPanelVisible(false);
  auto* sales = dynamic_cast<TFrameConfigSpecialVentas*>(frame);
  QScrollArea* scroller = nullptr;
  const QPoint acceptAt = sales ? sales->AcceptPos() : QPoint();
  const QSize frameMinimum = frame->minimumSize();
  if (sales) {
    // A sales frame scrolls over 800 pixels, its "&Aceptar" centred.
    scroller = new QScrollArea(&dialog);
    scroller->setWidgetResizable(true);
    // The resizable scroll area stretches the frame but never below this minimum. On a screen with
    // 768 usable pixels the dialog is 768 * 9 / 10 = 691 high, so the frame scrolls.
    frame->setMinimumHeight(800);
    scroller->setWidget(frame);
    layout->addWidget(scroller);
  } else {
    frame->setParent(&dialog);
    layout->addWidget(frame);
  }
  frame->show();
  if (sales) {
    // The layout is applied now, so that the button is centred by the real sizes and not by those
    // from before the move.
    layout->activate();
    sales->CentreAccept(&dialog);
    sales->FocusFirstBox();
  }
  hide();
  ui::RunDialogModal(dialog);
  show();
  if (scroller) {
    // takeWidget hands the frame back; otherwise the scroll area would delete it on its own
    // destruction. The minimum height and the button position are then returned to what they were.
    scroller->takeWidget();
    frame->setMinimumSize(frameMinimum);
    sales->MoveAccept(acceptAt);
  } else {
    layout->removeWidget(frame);
  }
  frame->setParent(ui->PageAvanzado);
  ui->PageAvanzado->insertWidget(index, frame);
  if (purchases) frame->SetPanelVisible(scrollShown);
  // Taking the frame out made another page current, and insertWidget does not select the page it
  // inserts.
  ui->PageAvanzado->setCurrentWidget(frame);
}

void TUsersMainForm::B_AmpliarBasicosClick() {
  // While the advanced panel is open the basic list is disabled, so there is nothing to edit in a
  // larger window.
  if (ui->PanelAvanzado->isVisible()) return;
  QListWidget* list = BasicList();
  const int slot = CurrentSlot();
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("AmpliarBasicosForm"));
  const QString name = slot >= 15 ? ui->PageTransacciones->tabText(ui->PageTransacciones->currentIndex())
                                  : TransactionButtons[slot]->text();
  dialog.setWindowTitle(QStringLiteral("Configuraciones de ") + name);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // An empty list has a row hint of -1, and the bound keeps the height from turning negative. With
  // 30 rows of 17 pixels the dialog is 510 high; on a 1000 pixel screen it stops growing at 900.
  const int rowHeight = std::max(1, list->sizeHintForRow(0));
  dialog.resize(screen.width() * 9 / 10, std::min(list->count() * rowHeight, screen.height() * 9 / 10));
  auto* layout = new QVBoxLayout(&dialog);
  // The list is lent to the dialog and returned, as the frame is in B_AmpliarClick. Parent and
  // geometry are kept for the way back, and show is needed after each setParent because Qt hides a
  // widget when its parent changes.
  QWidget* parent = list->parentWidget();
  const QRect geometry = list->geometry();
  list->setParent(&dialog);
  layout->addWidget(list);
  list->show();
  ui::RunDialogModal(dialog);
  layout->removeWidget(list);
  list->setParent(parent);
  list->setGeometry(geometry);
  list->show();
}

void TUsersMainForm::CopyBasicPoliciesToGroup() {
  // Saved first, so that the copy starts from the ticks on screen.
  SavePolicySlot(CurrentSlot());
  // The namespace is needed: the bare name would find this member function and not the free one.
  config::CopyBasicPoliciesToGroup(FPolicies, CurrentSlot());
}

void TUsersMainForm::PopupCommand(QListWidget* List, int Tag) {
  const int slot = CurrentSlot();
  switch (Tag) {
    case 0: case 1: case 4: case 5: {
      // Tags 0 and 1 work on the slot's basic list, tags 4 and 5 on the list that was clicked.
      QListWidget* list = Tag <= 1 ? BasicList() : List;
      const bool on = Tag == 1 || Tag == 4;
      {
        // With signals blocked the whole list is saved once below, instead of once for each row
        // that changes.
        const QSignalBlocker block(list);
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
      }
      SavePolicySlot(slot);
      break;
    }
    case 2:
      // The defaults go into the buffer first and the controls are then reloaded from it. Saving
      // here instead would put the old ticks back.
      RestoreSlotDefaults(FPolicies, slot);
      ShowPolicySlot(slot);
      break;
    case 3:
      CopyBasicPoliciesToGroup();
      break;
    default: break;
  }
}

// Asks for a word, offering the last one, and moves to the row FSearch gives for it. A restart
// result leaves the current row where it is and shows no message.
void TUsersMainForm::BuscarPoltica1Click(QListWidget* List) {
  FSearch.ForList(List);
  const auto word = InputText(this, QStringLiteral("Búsqueda de Políticas"), QStringLiteral("Palabra de Búsqueda :"),
                              Q(FSearch.LastWord()));
  if (!word) return;
  int index = -1;
  switch (FSearch.Next(Captions(List), Str(*word), index)) {
    case TPolicySearch::srFound:
      List->setCurrentRow(index);
      List->setFocus();
      break;
    case TPolicySearch::srNotFound:
      ui::MessageDlg("La palabra " + UpperText(Str(*word)) + " no se encuentra.", ui::TMsgDlgType::mtInformation,
                     ui::mbOK);
      break;
    case TPolicySearch::srRestart: break;
  }
}

// Returns the chosen file, or an empty text when the dialog is cancelled, on which both callers
// stop. The dialog opens on the data folder with the profile table's name already set.
std::string TUsersMainForm::ChooseProfileFile() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  // The process's current folder is left as it was.
  const QString working = QDir::currentPath();
  ui::TFormPtr<shell::TDirectorios> chooser(ui::TForm::Create<shell::TDirectorios>(this));
  chooser->FFileName = QStringLiteral("SPerfiles") + Q(f.ExtensionTabla);
  chooser->SetFolder(Q(os::NativePathFromUtf8(f.DirectorioBase + f.DirectorioDatos)));
  const int result = chooser->ShowModal();
  QDir::setCurrent(working);
  return result == ui::mrOk ? Str(chooser->Result()) : std::string();
}

// File and name are both asked for before the table is opened, so cancelling either leaves nothing
// to close.
void TUsersMainForm::B_ExportarPerfilClick() {
  const std::string file = ChooseProfileFile();
  if (file.empty()) return;
  const auto name = InputText(this, QStringLiteral("Exportar Perfil"), QStringLiteral("Nombre del perfil :"),
                              ui->E_Descripcion->text());
  if (!name || name->trimmed().isEmpty() || file.empty()) return;
  TTarvelTable perfiles(nullptr);
  try {
    OpenProfileFile(perfiles, file);
  } catch (const std::exception&) {
    // Whatever went wrong while opening is replaced by one message for the user, which travels up
    // to the RunHandler around the button's slot.
    throw shell::ErrorMessages("El perfil no puede ser incluido.");
  }
  TUserRecord window = WindowRecord();
  // The question is passed as a callback, so ExportProfile decides whether it is needed; anything
  // but OK answers false.
  ExportProfile(perfiles, window, Str(ui->E_FechaCaduca->text()), Str(name->trimmed()), [] {
    return ui::MessageDlg(std::string("Sobreescribir el perfil ? "), ui::TMsgDlgType::mtConfirmation,
                          ui::mbOK | ui::mbCancel) == ui::mrOk;
  });
  perfiles.Close();
}

void TUsersMainForm::B_ImportarPerfilClick() {
  const std::string file = ChooseProfileFile();
  if (file.empty()) return;
  TTarvelTable perfiles(nullptr);
  try {
    OpenProfileFile(perfiles, file);
  } catch (const std::exception&) {
    throw shell::ErrorMessages("El perfil no puede ser leido.");
  }
  if (perfiles.RecordCount() == 0) {
    perfiles.Close();
    ShowStandardMessage(9);
    return;
  }
  const std::string key = PickInfoKey(this, "INFORMACION DE PERFILES", perfiles);
  // FindKey also moves the table to the chosen profile, which is the record ImportProfile works
  // from. A cancelled picker gives an empty key and the window stays as it was.
  if (!key.empty() && perfiles.FindKey({data::TVariant::FromString(key)})) {
    // The record starts from what the window holds now, so values the profile does not set are
    // written back unchanged.
    TUserRecord window = WindowRecord();
    ImportProfile(perfiles, window, *FMenuTemp);
    // The profile's fields into the window; identity and keys stay.
    ui->E_Status->setCurrentIndex(window.Status == 1 ? 1 : 0);
    ui->E_Ubicacion->setText(Q(window.Ubicacion));
    ui->E_Correo->setText(Q(window.Email));
    ui->E_Grupo->setText(Q(window.Grupo));
    ShowRights(window);
    ui->PageControl1->setCurrentIndex(0);
  }
  perfiles.Close();
}

}  // namespace tarvel::config
