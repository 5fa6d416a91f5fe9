#pragma once
// TSustitutosForm ("Sustitutos"): the item-list window. Rows of items
// under an owner-drawn header, each a text and a RegPartes object
// (ItemLists.h): the substitutes of an item (Modo 0), the parts of a
// composite with quantities and costs (Modo 1, from Scompuesto or from an
// operation's part lines), and, through descendants, the offers of an
// item and the agreements and charges of a client (Modo 2, 3).
//
// Opening: create with the calling window as owner, set the state fields
// (Configure does it from the opener's settings), fill the rows
// (LoadSustitutos, LoadParts, LoadPartLines or AddListRow), ShowModal,
// free. Every opener shows the window for consultation (SoloConsulta).
//
// The window's geometry is built by the protected virtual BuildForm from
// forms/SustitutosForm.ui; a descendant adds its own resource there.
//
// Threads: main thread only.

#include <QPointer>
#include <memory>
#include <string>

#include "app/inventory/core/ItemLists.h"
#include "app/shell/ui/EForm.h"
#include "app/shell/ui/ItemListWindows.h"

class QMenu;

namespace Ui {
class TSustitutosForm;
}

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::inventory {

// The Tag of the window's own items table: descendants close every table
// they own except this one.
inline constexpr int kTablaInventarioTag = 99999;
inline constexpr const char* kMessageCostsChanged = "Los costos del compuesto han variado. Revise las partes.";

class TSustitutosForm : public shell::TEForm, public shell::IItemListWindow {
  Q_OBJECT
 public:
  explicit TSustitutosForm(QWidget* owner);
  ~TSustitutosForm() override;

  // ---- components
  QMenu* IndexMenu = nullptr;

  // ---- state (set by the opener before the window is shown)
  std::uint8_t Modo = 0;
  bool SoloConsulta = false;
  bool SinCostos = false;
  bool SoloCantidades = false;
  std::int32_t MaximoFilas = 5;
  std::string CodigoPrincipal;
  std::unique_ptr<TTarvelTable> TablaInventario;
  shell::TRegCostosBuffer CostosTrabajo{};
  std::string IndiceGuardado;
  RegPartes* FilaNueva = nullptr;

  // ---- virtual operations, in slot order
  virtual void UpdateTotals();
  virtual void BeginRowEdit();
  virtual void EndRowEdit();
  void LoadParts() override;
  virtual void DrawCostCell(QPainter& Painter, int Index, const QRect& Row, const QRect& Text);
  virtual void ArrangeButtons();

  // Mode 0: the text of Field of item Code ("Descripción no disponible."
  // when missing) and WholeUnit; mode 1: its average cost as a real text
  // ("0" when missing). Table keeps its index and record.
  void GetItemInfo(int Mode, const std::string& Code, std::string& Text, const std::string& Field,
                   TTarvelTable& Table, bool& WholeUnit);
  void LoadSustitutos(TTarvelTable& Items) override;
  // Adds a row; a disabled list is cleared and enabled first.
  void AddListRow(const std::string& Text, std::unique_ptr<RegPartes> Row);
  // The row objects, in list order (nullptr for the stand-in empty row).
  std::vector<const RegPartes*> Rows() const;
  bool Editing() const { return FEditing; }
  // The texts of row Index's cost and quantity cells as drawn.
  QString CostCellText(int Index) const;
  QString QuantityCellText(int Index) const;

  // ---- IItemListWindow
  void Configure(const shell::TItemListSettings& Settings) override;
  void LoadPartLines(const std::vector<shell::TPartLine>& Lines) override;
  int FilledRowCount() const override;
  void ApplyWindowKeyBindings() override { ApplyKeyBindings(true, true, Tag()); }

 protected:
  // Builds the components from the form resource and places them.
  virtual void BuildForm();
  // Places header, list, panel and status bar in the client area.
  void Relayout();
  int PanelHeight = 95;

  void FormCreate() override;
  void FormShow() override;
  void FormCloseQuery(bool& canClose) override;
  void FormDestroy() override;
  void resizeEvent(QResizeEvent* event) override;

  // The list's handlers (descendants replace the drawing and the click).
  virtual void ListSustitutosDrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected);
  virtual void ListSustitutosClick();
  virtual void ListSustitutosEnterKey();
  void ListSustitutosKeyDown(int& Key);
  void ListSustitutosEnter();
  void ListSustitutosExit();
  // The selection colour of rows and header sections.
  QColor HeaderColour() const;
  bool ListEnabled() const;

 private:
  bool FEditing = false;

 protected:
  std::unique_ptr<Ui::TSustitutosForm> ui;
};

}  // namespace tarvel::inventory
