#pragma once
// The payment panel of the operation inquiries (sales and purchases): the
// panel PanelPago over the list with its header HeaderPagos ("No.",
// "Monto", "Tipo", "Moneda", "Factor", "Detalle"), the owner-drawn list
// ListaFormaPago of one document's payment lines and the button
// B_OkPago001 "Aceptar" on Panel1; and the company's look-ups that the
// lines read (PaymentLines.h).
//
// Threads: main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QRect>

#include "app/records/core/PaymentLines.h"
#include "platform/ui/InfoHeader.h"

class QFrame;
class QListWidget;
class QPainter;
class QPushButton;
class QWidget;

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::records {

struct TPaymentPanelParts {
  QFrame* PanelPago = nullptr;
  ui::TInfoHeader* HeaderPagos = nullptr;  // made by SetUpPaymentPanel
  QListWidget* ListaFormaPago = nullptr;
  QFrame* Panel1 = nullptr;
  QPushButton* B_OkPago001 = nullptr;
};

// Makes the header, gives the list its row painter (Draw) and the button
// its click (Accept, run through the program's handler).
void SetUpPaymentPanel(QWidget* Form, TPaymentPanelParts& Parts,
                       std::function<void(QPainter&, int, const QRect&, bool)> Draw, std::function<void()> Accept);
// Lays the panel over Area (the list's place).
void PlacePaymentPanel(const TPaymentPanelParts& Parts, const QRect& Area);
// Shows or hides the panel; the tool bar, the list's header and the search
// box are disabled while it shows.
void ShowPaymentPanel(const TPaymentPanelParts& Parts, bool Show, QWidget* ToolBar, QWidget* Titles, QWidget* Search);
// Draws Line as row Row of the list.
void DrawPaymentRow(const TPaymentPanelParts& Parts, QPainter& Painter, const TNodoLocalFPago& Line, int Row,
                    const QRect& Rect, bool Selected);

// The payment lines of the header numbered InternalNumber, read through a
// table of its own ("DbAuxiliar", on the operation headers where the
// operation data module finds them, closed again on every path): "Detalle
// " + document + "-" + client or supplier + "-" + contact into the sixth
// header section, one list item per line. Empty when the header is gone or
// has no payment.
std::vector<TNodoLocalFPago> LoadDocumentPayments(const TPaymentPanelParts& Parts, std::int32_t InternalNumber,
                                                  const std::string& LayAwayTitle, bool AccountBanks);

}  // namespace tarvel::records
