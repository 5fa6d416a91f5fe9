#pragma once
// The advanced-policy frames of the users window's policies tab, one
// instance per transaction:
//   TFrameConfigSpecial        the advanced list ListSpecial, a splitter,
//                              a scroll box and a status line
//   TFrameConfigSpecialVentas  adds the settings panel of a sales
//                              document in the scroll box
//   TFrameConfigApartados      adds the lay-away minimum
// Form resources: forms/PolicyFrame.ui,
// forms/PolicyFrameVentas.ui, forms/FrameConfigApartados.ui.
//
// The cash drawer test writes "AAAAA" twice to the serial device the
// setting of "COM1" or "COM2" names (DrawerPorts()).

#include <QPoint>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/config/core/PolicySlots.h"

class QCheckBox;
class QFrame;
class QListWidget;
class QRadioButton;
class QScrollArea;

namespace Ui {
class TFrameConfigSpecial;
class TFrameConfigSpecialVentas;
class TFrameConfigApartados;
}  // namespace Ui

namespace tarvel::config {

// The serial devices behind the suite's port names "COM1" and "COM2".
struct TDrawerPorts {
  std::string COM1 = "/dev/ttyS0";
  std::string COM2 = "/dev/ttyS1";
};
TDrawerPorts& DrawerPorts();

class TFrameConfigSpecial : public QWidget {
  Q_OBJECT
 public:
  TFrameConfigSpecial(QWidget* parent, const QString& Name);
  ~TFrameConfigSpecial() override;

  // Stores the slot (a checked item, the frame's "&Aceptar").
  std::function<void()> OnStore;

  virtual bool IsSales() const { return false; }
  // Unchecks every item (and, for sales frames, the panel's defaults).
  virtual void Clear();
  // The advanced list the owner fills with the slot's policies and reads.
  QListWidget* PolicyList() const;
  // The scroll box beside the list (the sales settings' panel).
  bool PanelVisible() const;
  void SetPanelVisible(bool Visible);

 protected:
  QScrollArea* ScrollBox() const;
  QFrame* Splitter() const;

 private:
  std::unique_ptr<Ui::TFrameConfigSpecial> FResource;
};

class TFrameConfigSpecialVentas : public TFrameConfigSpecial {
  Q_OBJECT
 public:
  TFrameConfigSpecialVentas(QWidget* parent, const QString& Name);
  ~TFrameConfigSpecialVentas() override;

  bool IsSales() const override { return true; }
  void Clear() override;
  // The panel from and to a slot's settings.
  virtual void ShowSettings(const TSalesSettings& Settings);
  virtual void ReadSettings(TSalesSettings& Settings) const;
  // The optional boxes the transaction shows (by slot).
  void ShowOptionalBoxes(int Slot);
  // The picker of warehouses (0), sellers (1) and clients (2); answers the
  // text for the edit ("" when nothing was picked).
  std::function<std::string(int Tag)> OnPicker;
  // "&Aceptar" after the slot is stored.
  std::function<void()> OnAccept;
  // "&Aceptar" where it stands, centred under the middle of Window (the
  // enlarged frame's dialog), or moved back.
  QPoint AcceptPos() const;
  void CentreAccept(QWidget* Window);
  void MoveAccept(const QPoint& At);
  // The first box of the panel takes the focus.
  virtual void FocusFirstBox();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  QWidget* Panel() const { return Panel1; }

 private:
  void InfoDepositos006Click(int Tag);
  void GroupGavetaClick();
  void B_AbrirClick();
  void Panel1Resize();
  std::array<QCheckBox*, 6> PaymentBoxes() const;
  std::array<QRadioButton*, 4> DrawerRadios() const;
  std::array<QRadioButton*, 3> DisplayRadios() const;
  QWidget* Panel1 = nullptr;
  std::unique_ptr<Ui::TFrameConfigSpecialVentas> FPanel;
};

class TFrameConfigApartados : public TFrameConfigSpecialVentas {
  Q_OBJECT
 public:
  TFrameConfigApartados(QWidget* parent, const QString& Name);
  ~TFrameConfigApartados() override;
  void Clear() override;
  void ShowSettings(const TSalesSettings& Settings) override;
  void ReadSettings(TSalesSettings& Settings) const override;
  void FocusFirstBox() override;

 private:
  std::unique_ptr<Ui::TFrameConfigApartados> FExtra;
};

// Money text of a Currency ("12.50") and back (invalid text: 0).
QString CurrencyText(Currency Value);
Currency CurrencyOfText(const QString& Text);

}  // namespace tarvel::config
