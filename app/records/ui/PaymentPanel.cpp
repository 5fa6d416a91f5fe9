/*
 * Shows how one document was paid. LoadDocumentPayments reads the document's header record,
 * decodes its payment blob and turns the entries into lines with the help of look-ups bundled in a
 * context. The lines go back to the caller, while the list widget gets only numbered items;
 * painting returns through the callback given to SetUpPaymentPanel, so the caller has to match a
 * row with its line and call DrawPaymentRow. SetUpPaymentPanel must come before placing, drawing
 * or loading, which all use the header it creates.
 */
#include "app/records/ui/PaymentPanel.h"

#include <QFrame>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <optional>
#include <span>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/BancosFiles.h"
#include "app/shell/data/ClientesFiles.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/SistemaFiles.h"
#include "app/shell/ui/HandlerGuard.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::records {

namespace {

using data::TVariant;

QString PanelText(const std::string& text) { return QString::fromStdString(text); }

// Passes the row number, rectangle and selected state to a callback, so the painting can reach
// payment lines that the list items themselves do not hold. Rows are a constant 16 pixels high,
// which setUniformItemSizes depends on.
class TPaymentRowDelegate : public QStyledItemDelegate {
 public:
  TPaymentRowDelegate(QObject* parent, std::function<void(QPainter&, int, const QRect&, bool)> draw)
      : QStyledItemDelegate(parent), FDraw(std::move(draw)) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    FDraw(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(10, 16); }

 private:
  std::function<void(QPainter&, int, const QRect&, bool)> FDraw;
};

// A look-up of one value of a table of the company by its primary key.
std::optional<std::string> LookUp(TTarvelTable* Table, const std::string& Key, const char* Field) {
  try {
    // A null or closed table and an unknown key give nullopt, as does any exception on the way.
    // After a hit the table stays on the found record, and the Currency and Method look-ups read
    // further fields from there.
    if (Table == nullptr || !Table->Active() || !Table->FindKey({TVariant(Key)})) return std::nullopt;
    return Table->FieldByName(Field)->AsString();
  } catch (...) {
    return std::nullopt;
  }
}

// The session's currency and the company's look-ups for the payment lines
// of Header's current record: currencies (Smoneda), institutions
// (SInstitucion), cards (Starjetas), additional payment methods
// (SFormasPago) and, with AccountBanks, the banks of cheques and debit
// cards from the bank accounts (Sbancos).
TPaymentContext CompanyPaymentContext(TTarvelTable& Header, const std::string& LayAwayTitle, bool AccountBanks) {
  // Header must already stand on the document's record, since its two currency fields are read
  // here. The look-ups capture raw table pointers, so the context must not outlive the data
  // modules' tables.
  const auto& session = shell::SessionSettings();
  TPaymentContext context;
  context.DefaultCurrencyCode = session.MonedaDefecto;
  context.DefaultCurrencyName = session.NombreMoneda;
  context.CurrencySymbol = session.SimboloMoneda;
  context.AmountDecimals = shell::CommonSettings().DefaultAmountDecimals;
  context.LayAwayTitle = LayAwayTitle;
  context.HeaderCurrency = Header.FieldByName("FTI_MONEDA")->AsString();
  context.HeaderPaymentCurrency = Header.FieldByName("FTI_MONEDAPAGO")->AsString();
  shell::TBancosFiles* banks = shell::BancosFiles();
  shell::TClientesFiles* clients = shell::ClientesFiles();
  // Without the data module the pointer is null, which LookUp answers with nullopt, so the look-up
  // can still be called.
  TTarvelTable* currencies = banks ? banks->FM_MONEDAS : nullptr;
  context.Currency = [currencies](const std::string& code) -> std::optional<TCurrencyInfo> {
    const auto name = LookUp(currencies, code, "FM_DESCRIPCION");
    if (!name) return std::nullopt;
    // Reached only after a hit, so currencies is not null and is on the right record for the
    // factor.
    return TCurrencyInfo{currencies->FieldByName("FM_FACTOR")->AsFloat(), *name};
  };
  TTarvelTable* institutions = banks ? banks->FIF_INSTITUCION : nullptr;
  context.Institution = [institutions](const std::string& code) {
    return LookUp(institutions, code, "FIF_DESCRIPCION");
  };
  if (AccountBanks) {
    TTarvelTable* accounts = banks ? banks->FB_BANCO : nullptr;
    context.Bank = [accounts](const std::string& code) { return LookUp(accounts, code, "FB_DESCRIPCION"); };
  }
  TTarvelTable* cards = clients ? clients->FTJ_TARJETA : nullptr;
  context.Card = [cards](const std::string& code) { return LookUp(cards, code, "FTJ_DESCRIPCION"); };
  TTarvelTable* methods = shell::SistemaFiles()->F_FormasPago;
  context.Method = [methods](const std::string& code) -> std::optional<TPaymentMethod> {
    const auto description = LookUp(methods, code, "PG_DESCRIPCION");
    if (!description) return std::nullopt;
    return TPaymentMethod{*description, methods->FieldByName("PG_ORIGENPAGO")->AsInteger(),
                          methods->FieldByName("PG_MONEDA")->AsString()};
  };
  return context;
}

}  // namespace

void SetUpPaymentPanel(QWidget* Form, TPaymentPanelParts& P,
                       std::function<void(QPainter&, int, const QRect&, bool)> Draw, std::function<void()> Accept) {
  P.PanelPago->setAutoFillBackground(true);
  P.Panel1->setAutoFillBackground(true);
  P.HeaderPagos = new ui::TInfoHeader(P.PanelPago);
  P.HeaderPagos->setObjectName(QStringLiteral("HeaderPagos"));
  P.HeaderPagos->setGeometry(0, 0, P.PanelPago->width(), 20);
  // The section order is fixed: DrawPaymentRow fills its texts by the same positions, right-aligns
  // 1 and 4, and LoadDocumentPayments rewrites section 5, "Detalle".
  for (auto [text, w] : std::initializer_list<std::pair<const char*, int>>{
           {"No.", 30}, {"Monto", 125}, {"Tipo", 150}, {"Moneda", 100}, {"Factor", 100}, {"Detalle", 500}})
    P.HeaderPagos->AddSection(QString::fromUtf8(text), w, w, w);
  P.HeaderPagos->setEnabled(false);
  // setItemDelegate does not take ownership, so Form is the parent that deletes the delegate.
  P.ListaFormaPago->setItemDelegate(new TPaymentRowDelegate(Form, std::move(Draw)));
  P.ListaFormaPago->setUniformItemSizes(true);
  QObject::connect(P.B_OkPago001, &QPushButton::clicked, Form,
                   [Accept = std::move(Accept)] { shell::RunHandler(Accept); });
}

void PlacePaymentPanel(const TPaymentPanelParts& P, const QRect& Area) {
  // An unset PanelPago makes the call do nothing; once it is set, the other parts must be set too,
  // as they are used unchecked.
  if (!P.PanelPago) return;
  P.PanelPago->setGeometry(Area);
  P.HeaderPagos->setGeometry(0, 0, P.PanelPago->width(), 20);
  P.Panel1->setGeometry(0, P.PanelPago->height() - 39, P.PanelPago->width(), 39);
  // The 59 is the header's 20 plus the button panel's 39. In an area 300 high the list runs from
  // 20 for 241 pixels and ends at 261, where Panel1 starts.
  P.ListaFormaPago->setGeometry(0, 20, P.PanelPago->width(), P.PanelPago->height() - 59);
  P.B_OkPago001->move((P.PanelPago->width() - P.B_OkPago001->width()) / 2, 6);
}

void ShowPaymentPanel(const TPaymentPanelParts& P, bool Show, QWidget* ToolBar, QWidget* Titles, QWidget* Search) {
  P.PanelPago->setVisible(Show);
  // Without raising it, sibling widgets over the same area could cover the panel.
  if (Show) P.PanelPago->raise();
  ToolBar->setEnabled(!Show);
  Titles->setVisible(!Show);
  Search->setEnabled(!Show);
}

void DrawPaymentRow(const TPaymentPanelParts& P, QPainter& Painter, const TNodoLocalFPago& Line, int Row,
                    const QRect& Rect, bool Selected) {
  QListWidget* list = P.ListaFormaPago;
  Painter.fillRect(Rect, Selected ? list->palette().color(QPalette::Highlight) : list->palette().color(QPalette::Base));
  Painter.setPen(Selected ? list->palette().color(QPalette::HighlightedText) : QColor(Qt::black));
  const int decimals = shell::CommonSettings().DefaultAmountDecimals;
  const QString texts[] = {QString::number(Row + 1),
                           PanelText(PaymentAmountText(Line.Amount, decimals, GetFormatSettings())),
                           PanelText(Line.KindText),
                           PanelText(Line.CurrencyName),
                           PanelText(PaymentAmountText(Line.Factor, decimals, GetFormatSettings())),
                           PanelText(Line.Detail)};
  // Each cell starts 2 pixels after the previous section's end. With widths 30 and 125 and a start
  // of 2, the first cell is 26 wide with its line at x 29; the second starts at 32 and is 121
  // wide. A tag of 4 moves only the first cell's start, to 17.
  int left = list->property("tag").toInt() == 4 ? 17 : 2, running = 0;
  // The limit of 6 keeps the index inside texts even if the header gains sections.
  for (int i = 0; i < P.HeaderPagos->Count() && i < 6; ++i) {
    running += P.HeaderPagos->Width(i);
    const QRect cell(left, Rect.top(), std::max(0, running - left - 2), Rect.height());
    const bool right = i == 1 || i == 4;
    Painter.drawText(right ? cell.adjusted(0, 0, -4, 0) : cell, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                     texts[i]);
    // The line runs down to the list's height, not the row's bottom, so the column rules continue
    // below the last row; the rows beneath paint their own background over it and draw it again.
    Painter.drawLine(running - 1, Rect.top(), running - 1, list->height());
    left = running + 2;
  }
}

std::vector<TNodoLocalFPago> LoadDocumentPayments(const TPaymentPanelParts& P, std::int32_t InternalNumber,
                                                  const std::string& LayAwayTitle, bool AccountBanks) {
  P.ListaFormaPago->clear();
  TTarvelTable auxiliar(nullptr);
  // Declared after auxiliar and so destroyed before it, this closes the table on the early return
  // and on exceptions as well. Close's own exceptions are swallowed because one leaving a
  // destructor would end the program.
  struct TClose {
    TTarvelTable& Table;
    ~TClose() {
      try {
        Table.Close();
      } catch (...) {
      }
    }
  } close{auxiliar};
  auxiliar.SetName("DbAuxiliar");
  const auto& folders = shell::FolderSettings();
  shell::TSistemaFiles* sistema = shell::SistemaFiles();
  sistema->OpenTable(&auxiliar, folders.PrefijoHistoria + "SOperacionInv" + folders.ExtensionTabla,
                     folders.DirectorioBase + folders.DirectorioTablasHistoria, sistema->k7DataBaseIII, true);
  if (!auxiliar.FindKey({TVariant(static_cast<int>(InternalNumber))})) return {};
  P.HeaderPagos->SetText(5, PanelText("Detalle " + auxiliar.FieldByName("FTI_DOCUMENTO")->AsString() + "-" +
                               auxiliar.FieldByName("FTI_RESPONSABLE")->AsString() + "-" +
                               auxiliar.FieldByName("FTI_PERSONACONTACTO")->AsString()));
  const std::string blob = shell::ReadBlob(auxiliar, "FTI_FORMADEPAGO");
  const TPaymentEntries entries = DecodePaymentEntries(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
  // The context reads the header's currencies from the record found above, so it has to be built
  // while auxiliar is still open and has not moved.
  std::vector<TNodoLocalFPago> lines =
      PaymentLines(entries, CompanyPaymentContext(auxiliar, LayAwayTitle, AccountBanks), GetFormatSettings());
  // Item i stands for lines[i]; the number is the item's whole text and the delegate draws the
  // rest. Whoever changes the list or the returned vector must keep count and order equal.
  for (std::size_t i = 0; i < lines.size(); ++i) P.ListaFormaPago->addItem(QString::number(i + 1));
  return lines;
}

}  // namespace tarvel::records
