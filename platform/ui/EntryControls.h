#pragma once
// The suite's data-entry controls: number, date and text edits, the memo,
// the radio group and the list boxes, with their value objects (rules in
// platform/entry/EntryRules.h).
//
// Shared habits: a key a number or date edit refuses is dropped with the
// application's beep; entering a field shows its hint in the owning window's
// status bar (when the window has a ShowStatusText method, as the base
// form does); Alt with any key is swallowed by a number or date edit that
// shows no drop-down button; a paste goes in only when it makes a valid
// value. A paste never touches the clipboard: the control takes what it can
// use and the platform's own paste is not run (a design decision: the
// clipboard is the user's, and emptying it would lose what another program
// put there). A date paste keeps the length limit of typing.
//
// The controls follow the process's format record (GetFormatSettings,
// platform/os/FormatSettings.h): separators, the short date format and the
// century of two-digit years, read each time they are used.
//
// Properties the form resources and the windows set by name are Qt
// properties: number edits take TipoDato (0 Entero, 1 Reales), MinValor,
// MaxValor, ActValor (reals), Decimales, NNegative, Porcent (0 Numero,
// 1 Porcentaje, 2 Ambos), InitText (real), HideSeparator, ShowButton; date
// edits MinFecha, MaxFecha, ActFecha, ForceCentury, ShowButton.
//
// Threads: main thread only.

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>
#include <optional>

#include "platform/entry/EntryRules.h"
#include "platform/ui/PlatformProperties.h"

class QButtonGroup;
class QFrame;

namespace tarvel::ui {

class TOvcCalculator;
class TOvcCalendar;

// Published-property routines of the base form and the form builders.
bool HasPublishedProperty(const QObject* control, const char* name);
// Sets an ordinal (whole number or boolean) property when it exists.
void SetOrdinalProperty(QObject* component, const char* name, int value);
// True when the property exists and its ordinal value is 1.
bool IsOrdinalPropertyTrue(const QObject* control, const char* name);

class TQuenzNumberEdit : public QLineEdit {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(int TipoDato READ TipoDato WRITE SetTipoDato)
  Q_PROPERTY(double MinValor READ MinValorReal WRITE SetMinValorReal)
  Q_PROPERTY(double MaxValor READ MaxValorReal WRITE SetMaxValorReal)
  Q_PROPERTY(double ActValor READ ActValorReal WRITE SetActValorReal)
  Q_PROPERTY(int Decimales READ Decimales WRITE SetDecimales)
  Q_PROPERTY(bool NNegative READ NNegative WRITE SetNNegative)
  Q_PROPERTY(int Porcent READ PorcentInt WRITE SetPorcentInt)
  Q_PROPERTY(double InitText READ InitTextReal WRITE SetInitTextReal)
  Q_PROPERTY(bool HideSeparator READ HideSeparator WRITE SetHideSeparator)
  Q_PROPERTY(bool ShowButton READ ShowButton WRITE SetShowButton)

 public:
  explicit TQuenzNumberEdit(QWidget* parent = nullptr);

  const entry::TQuenzNumberObject& QuenzNumberObject() const { return FObject; }
  // Copies the fields.
  void SetQuenzNumberObject(const entry::TQuenzNumberObject& object) { FObject = object; }

  entry::TPorcent Porcent() const { return FPorcent; }
  void SetPorcent(entry::TPorcent porcent);
  // The current value: the value set or read on leaving, or, while the
  // text is being typed, the value the text reads as.
  entry::Currency InitText() const;
  void SetInitText(entry::Currency value);
  // The value as a real (the stored records keep some as reals).
  void SetInitTextReal(double v);
  // 0 whole numbers, otherwise reals.
  void SetTipoDato(int v) { FObject.TipoDato = v == 0 ? entry::TDato::Entero : entry::TDato::Reales; }
  // The bounds, as reals.
  void SetMinValorReal(double v);
  void SetMaxValorReal(double v);
  // The decimals the value is shown and typed with; the text shown
  // follows at the next SetInitText.
  int Decimales() const { return FObject.Decimales(); }
  void SetDecimales(int d) { FObject.SetDecimales(d); }
  bool HideSeparator() const { return FHideSeparator; }
  void SetHideSeparator(bool on) { FHideSeparator = on; }
  bool ShowButton() const { return FShowButton; }
  void SetShowButton(bool on);

  // The drop-down calculator's result button: Value clamped becomes the
  // value, the edit is modified, the popup closes, the caret goes to the
  // end and OnPaste fires.
  void DropDownResult(entry::Currency value);
  // The paste of the clipboard's text (Ctrl+V, Shift+Insert, the menu).
  void Paste();
  bool DroppedDown() const;
  // Opens the drop-down calculator (the button, or Alt+Down while the
  // button shows).
  void DropDown();

 signals:
  void OnPaste();
  void OnCut();
  void OnClear();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void TextChanged();
  void ShowText(const QString& text);

  int TipoDato() const { return static_cast<int>(FObject.TipoDato); }
  double MinValorReal() const { return FObject.MinValor() / 10000.0; }
  double MaxValorReal() const { return FObject.MaxValor() / 10000.0; }
  double ActValorReal() const { return FObject.ActValor() / 10000.0; }
  void SetActValorReal(double v);
  bool NNegative() const { return FObject.NNegative; }
  void SetNNegative(bool v) { FObject.NNegative = v; }
  int PorcentInt() const { return static_cast<int>(FPorcent); }
  void SetPorcentInt(int v);
  double InitTextReal() const { return InitText() / 10000.0; }

  entry::TQuenzNumberObject FObject;
  entry::TPorcent FPorcent = entry::TPorcent::Numero;
  entry::Currency FValue = 0;
  QString FShownText;  // the text FValue was shown as
  bool FHideSeparator = false;
  bool FShowButton = false;
  bool FChanging = false;
  QAction* FButton = nullptr;
  QPointer<QFrame> FPopup;
};

class TQuenzDateEdit : public QLineEdit {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(QString MinFecha READ MinFecha WRITE SetMinFecha)
  Q_PROPERTY(QString MaxFecha READ MaxFecha WRITE SetMaxFecha)
  Q_PROPERTY(QString ActFecha READ ActFecha WRITE SetActFecha)
  Q_PROPERTY(bool DropDownDate READ DropDownDate)
  Q_PROPERTY(bool ForceCentury READ ForceCentury WRITE SetForceCentury)
  Q_PROPERTY(bool ShowButton READ ShowButton WRITE SetShowButton)

 public:
  explicit TQuenzDateEdit(QWidget* parent = nullptr);
  ~TQuenzDateEdit() override;

  entry::TQuenzDateObject& QuenzDateObject() { return FObject; }
  QString MinFecha() const { return QString::fromStdString(FObject.MinFecha()); }
  void SetMinFecha(const QString& v);
  QString MaxFecha() const { return QString::fromStdString(FObject.MaxFecha()); }
  void SetMaxFecha(const QString& v);
  QString ActFecha() const { return QString::fromStdString(FObject.ActFecha()); }
  void SetActFecha(const QString& v);
  bool DropDownDate() const { return FDropDownDate; }
  bool ForceCentury() const { return FForceCentury; }
  void SetForceCentury(bool on) { FForceCentury = on; }
  bool ShowButton() const { return FShowButton; }
  void SetShowButton(bool on);

  // The date shown, as a day count; nullopt when the text is no date.
  std::optional<double> Date() const;
  void Paste();
  // Opens the drop-down calendar (the button, or Alt+Down while the button
  // shows).
  void DropDown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  entry::TQuenzDateObject FObject;
  QPointer<QFrame> FPopup;
  bool FDropDownDate = false;
  bool FForceCentury = true;
  bool FShowButton = false;
  QAction* FButton = nullptr;
};

class TQuenzEdit : public QLineEdit {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(int TipoEdicion READ TipoEdicion WRITE SetTipoEdicion)
  Q_PROPERTY(int Elementos READ Elementos WRITE SetElementos)
  Q_PROPERTY(bool FillCero READ FillCero WRITE SetFillCero)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)

 public:
  enum TEdicion { Simple = 0, Combo = 1, SeleccionMultiple = 2 };
  explicit TQuenzEdit(QWidget* parent = nullptr);
  int TipoEdicion() const { return FTipoEdicion; }
  void SetTipoEdicion(int v) { FTipoEdicion = v; }
  int Elementos() const { return FElementos; }
  void SetElementos(int v) { FElementos = v; }
  bool FillCero() const { return FFillCero; }
  void SetFillCero(bool on) { FFillCero = on; }
  // The platform's MaxLength: 0 means no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int n);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int FTipoEdicion = Simple;
  int FElementos = 0;
  bool FFillCero = false;
  int FMaxLength = 0;
};

class TQuenzRadioGroup : public QGroupBox {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(int TipoEdicion READ TipoEdicion WRITE SetTipoEdicion)
  Q_PROPERTY(int Elementos READ Elementos WRITE SetElementos)
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)

 public:
  explicit TQuenzRadioGroup(QWidget* parent = nullptr);
  int TipoEdicion() const { return FTipoEdicion; }
  void SetTipoEdicion(int v) { FTipoEdicion = v; }
  int Elementos() const { return FElementos; }
  void SetElementos(int v) { FElementos = v; }
  QStringList Items() const { return FItems; }
  void SetItems(const QStringList& items);
  int ItemIndex() const;
  void SetItemIndex(int index);

 signals:
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int FTipoEdicion = 2;
  int FElementos = 0;
  QStringList FItems;
  QButtonGroup* FGroup = nullptr;
};

class TMemoQuenz : public QPlainTextEdit {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(int MaxLineas READ MaxLineas WRITE SetMaxLineas)
  Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)

 public:
  explicit TMemoQuenz(QWidget* parent = nullptr);
  int MaxLineas() const { return FMaxLineas; }
  void SetMaxLineas(int n) { FMaxLineas = n; }
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool on) { FWantReturns = on; }
  // The number of lines the memo shows.
  int VisibleLines() const;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int FMaxLineas = 0;
  bool FWantReturns = true;
};

// List boxes painted by the program: a selected item in the highlight
// colours, never a focus rectangle.
class TQuenzListFocus : public QListWidget {
  Q_OBJECT
 public:
  explicit TQuenzListFocus(QWidget* parent = nullptr);
};

// The same, with the vertical scroll bar always shown and never a
// horizontal one.
class TQuenzList : public TQuenzListFocus {
  Q_OBJECT
 public:
  explicit TQuenzList(QWidget* parent = nullptr);
};

}  // namespace tarvel::ui
