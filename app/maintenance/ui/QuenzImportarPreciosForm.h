#pragma once
// TQuenzImportarPreciosForm ("Importación y Exportación", menu Tag 140):
// exports item prices, prices and costs, presentations or one offer into
// "SInventario.Exp" (PriceExchange.h) and imports such a file.
//
// Pages of MainPage (tab headers hidden, buttons switch them): MainTab
// (kind, levels, destination), TabNovedades (the items the import could
// not process), TabFiltros (item filters), TabSeleccion (the selective
// list, at most 32,000 rows), TabAvanzados (password and validity date).
//
// Export: the items of the range (or the checked rows of the selective
// list) that pass the filters are written; a destination on drive A or B
// writes the file in the local folder and copies it to numbered disks
// (TCopyFiles). Import: a file on A or B is restored into the local folder
// first (TRecuperaFiles); every file is read through whole before anything
// is written, a file whose record sizes differ from the local tables' is
// damaged; the password and the validity date are asked for; then the
// chosen levels (and the costs when the file carries them) are merged into
// the items' cost records, presentations and offers into SInvOferta, and,
// with full item records, missing items are created with their fixed
// record and category in one transaction of the data folder. Record images
// are copied field by field with the local definitions, leaving out
// autoincrement, BLOB, memo and graphic fields.
//
// A key press or left click waiting on the window during a scan asks
// "Cancelar operación. Confirme su selección ?"; Yes cancels it.
//
// Threads: main thread only.

#include <QPointer>
#include <QStyledItemDelegate>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/maintenance/core/PriceExchange.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/RecordServices.h"

class QCheckBox;
class QLineEdit;
class QMenu;
class QWidget;

namespace tarvel {
class TTarvelTable;
}
namespace Ui {
class QuenzImportarPreciosForm;
}

namespace tarvel::shell {
class IInquiryWindow;
class IKeptPicker;
}  // namespace tarvel::shell
namespace tarvel::ui {
class TQuenzDateEdit;
class TQuenzRadioGroup;
class TStatusBar;
}  // namespace tarvel::ui

namespace tarvel::maintenance {

class TFileListBox;

// An item the import could not process (code and description, at most
// 255 characters each); held as a row's data in ListItems/ListSelectiva.
struct TNodoNovedad {
  std::string Codigo, Descripcion;
};

class TQuenzImportarPreciosForm : public shell::TEForm {
  Q_OBJECT
 public:
  explicit TQuenzImportarPreciosForm(QWidget* owner);
  ~TQuenzImportarPreciosForm() override;

  // ---- state
  std::string ExchangeFolder;  // with a trailing "\"
  bool Cancelled = false, Stop = false, OffersLoaded = false, PickerPrepared = false;
  int Scanned = 0;
  // The number of rows the selective list takes before it stops.
  static constexpr int kSelectionLimit = 32000;
  // The data folder's database takes a new item, its fixed record and its
  // category together; a test may fail a fixed record's write here (kind,
  // code) to see them all undone.
  std::function<void(const std::string& Kind, const std::string& Code)> BeforeFixedRecord;

  bool CancelarProceso();
  void CargarOfertas();
  bool ValidarOpciones();
  void ElegirDirectorio();
  void ElegirProducto(QLineEdit* Edit);
  void LlenarSeleccion();
  void MostrarEspera(const QString& Text);
  void Exportar();
  void Importar();
  void ImprimirNovedades();
  // The export kind chosen (1..4).
  int ChosenKind() const;
  // The rows of ListItems (code, description).
  std::vector<TNodoNovedad> Novedades() const;

  // The filters as the rules read them.
  TItemFilter Filter() const;

 protected:
  void FormCreate() override;
  void FormShow() override;
  void FormClose(ui::TCloseAction& Action) override;
  void FormDestroy() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // ---- handlers: run by the window's controls only
  void B_Iniciar015Click(int Tag);
  void RadioTipoClick();
  void CheckExpClick();
  void B_OfertasClick() { CargarOfertas(); }
  void RadioExportarClick();
  void CheckClaveClick();
  void AttachSource006Click() { ElegirDirectorio(); }
  void MarcarTodas1Click(int Tag);
  void DetalleDesde006Click(int Tag);
  struct TTables;
  void ShowPage(QWidget* Page);
  void PlaceOptionalFilters();
  void OpenTables(bool Import);
  void CloseTables();
  // The items of the range, one by one, until the end or Stop.
  void ScanRange(const std::function<void()>& Each);
  TItemFacts FactsOfCurrentItem();
  std::optional<std::string> ShownValue(const std::string& Field);
  // Export steps.
  void ExportarRango();
  void ExportarSeleccion();
  void EscribirProducto();
  void EscribirOferta(const std::string& Code, const std::string& Description);
  void EscribirPresentaciones(const std::string& Code, const std::string& Description);
  void CopiarADiscos(std::string& FilePath);
  // Import steps.
  bool VerificarOrigen();
  bool VerificarArchivo();
  bool PedirClave(const TExchangeHeader& Header);
  bool VerificarVigencia(const TExchangeHeader& Header);
  void MarcarPrecios(const TExchangeHeader& Header);
  void ImportarBloque(const TExchangeHeader& Header, const TExchangeBlock& Block);
  bool AsegurarProducto(const TExchangeHeader& Header, const TExchangeBlock& Block, bool& Added);
  void AsegurarFijo(const std::string& Kind, const std::string& Code, const shell::TRegCostosBuffer* Costs);
  void AsegurarCategoria();
  void FusionarCostosDe(const TExchangeHeader& Header, const TExchangeBlock& Block);
  bool CompararDescripcion(const std::string& Received);
  void ImportarOferta(const TExchangeBlock& Block);
  void AgregarNovedad(const std::string& Code, const std::string& Description);
  // The exchange file's path (folder + name, native).
  std::string ExchangeFilePath() const;
  // Copies a received record image into Table's row being edited, field by
  // field, leaving out autoincrement, BLOB, memo and graphic fields.
  static void CopyRecordImage(TTarvelTable& Table, const std::vector<std::uint8_t>& Image);
  static std::vector<std::uint8_t> RecordImage(TTarvelTable& Table);

  std::unique_ptr<TTables> FTables;
  shell::TMadeWindow<shell::IInquiryWindow> FItemsWindow;
  std::string FSavedInfoLayout;
  bool FWatchingInput = false, FInputSeen = false, FCheckedOnce = false;
  std::chrono::steady_clock::time_point FLastCheck;
  std::string FSavedFolder;
  TExchangeWriter* FWriter = nullptr;
  std::unique_ptr<Ui::QuenzImportarPreciosForm> ui;
  // The form's six price boxes, by price number less one.
  std::array<QCheckBox*, 6> CheckPrecio{};
  // The selective list's context menu, made here.
  QMenu* PopupSeleccion = nullptr;
};

}  // namespace tarvel::maintenance
