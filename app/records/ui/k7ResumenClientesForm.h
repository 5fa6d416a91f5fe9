#pragma once
// Tk7ResumenClientesForm ("Resumen de Cheques Devueltos"): a client's credit
// position on three pages walked with buttons, from the form resource
// forms/k7ResumenClientesForm.ui:
//   cheques   the client's returned cheques (SClientesDetalle rows of type
//             0), sorted by date, each with its age in days ("&Aceptar"
//             closes; "&Mas" only when the client has a summary row);
//   summary   the summary row (type 1) and the pending balance, advances
//             and credit notes summed from the receivables;
//   consolidated  the same two sums over every client and the client count.
// "&Aceptar" goes one page back. The loads and sums never run inside a
// click or show handler: TimerLoad (100 ms, its Tag choosing the work)
// runs them once the page is painted; the sums show their progress in
// k7Meter and, after each record, take a pending key press or click on
// the window as a request to cancel ("Cancelar operación. Confirme su
// selección ?"); a cancelled sum keeps what it summed and is run again on
// the next visit of its page.
//
// Opener: create, ShowFirstPage(0), LoadClient(code) (false: nothing to
// show, standard message 9), ShowModal, CloseCheques, free.
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ui/EForm.h"
#include "platform/os/DateTimeCore.h"

class QLabel;
class QMenu;
class QProgressBar;

namespace Ui {
class Tk7ResumenClientesForm;
}

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
class THeaderControl;
class TStatusBar;
class TTimer;
}  // namespace tarvel::ui

namespace tarvel::records {

struct RegResumenCliente {
  double Saldo = 0, Adelantos = 0, MaxVenta = 0, MaxCredito = 0;
  TDateTime FechaVenta = 0;
  double MontoVenta = 0;
  std::string DocVenta;
  TDateTime FechaPago = 0;
  double MontoPago = 0;
  std::string DocPago;
};

struct TNodoCheque {
  TDateTime Fecha = 0;
  TDateTime FechaReposicion = 0;  // 0 when not replaced
  std::string Documento;
  double Monto = 0;
  std::string Detalle;
  std::int32_t Renglon = 0;
};

class Tk7ResumenClientesForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit Tk7ResumenClientesForm(QWidget* owner);
  ~Tk7ResumenClientesForm() override;

  // ---- components (names real)
  ui::TStatusBar* fcStatusBar1 = nullptr;
  QProgressBar* k7Meter = nullptr;
  ui::THeaderControl* HeaderCheques = nullptr;
  QMenu* PopupMenuList = nullptr;
  ui::TTimer* TimerLoad = nullptr;
  std::unique_ptr<TTarvelTable> TCheques;

  // ---- state
  std::string FCodigoCliente;
  char FResumen = '0';  // '1' when the client has a summary row
  RegResumenCliente FCliente, FConsolidado;
  bool FCancel = false;
  bool FResumenShown = false, FConsolidadoShown = false;
  std::string FAmountFormat;
  std::vector<std::unique_ptr<TNodoCheque>> FNodes;
  // Records visited by the last sum (the tests read how far a cancelled
  // one went).
  int FSummed = 0;

  void ShowFirstPage(int Page);
  bool LoadClient(const std::string& Code);
  void CloseCheques();
  void SetButtons(const std::string& Flags);
  void LoadCheques();
  void SumReceivables(const std::string& Code, RegResumenCliente& Totals, QLabel* Net, QLabel* Advances,
                      QLabel* Balance);
  void CheckCancel();
  void ShowSummaryPage();
  void ShowConsolidatedPage();
  void B_Aceptar001Click(QObject* Sender);
  void MarcarTodas1Click(QObject* Sender);
  void TimerLoadTimer();
  // The node of list row Row, nullptr for the placeholder.
  TNodoCheque* NodeOf(int Row) const;
  // The texts of row Row's cells as drawn (date, document, amount,
  // replacement, days, detail).
  std::vector<std::string> CellTexts(int Row) const;
  std::string FormatAmount(double Value) const;

 protected:
  void FormShow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ReadSummaryRecord();
  void SetMeter(int Percent);
  void HideMeter();
  // Pending input seen by CheckCancel's event pass.
  bool FInputSeen = false;
  bool FWatchingInput = false;

  std::unique_ptr<Ui::Tk7ResumenClientesForm> ui;
};

}  // namespace tarvel::records
