#pragma once
// The controls that screen layouts and the record windows build besides
// the entry controls: the drop-down choice list, the look-up combo over a
// dataset, the picture, the rotated label, the scroll box, the page control
// with its pages, the plain check box and memo.
//
// Every class carries the platform's property names (PlatformProperties.h)
// so layout lines set them by name.
//
// Threads: main thread only.

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <functional>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/PlatformProperties.h"

namespace tarvel::data {
class TDataSet;
}

namespace tarvel::ui {

// Combo styles of the platform.
enum TComboStyle : int { csDropDown = 0, csSimple = 1, csDropDownList = 2, csOwnerDrawFixed = 3 };

// TwwDBComboBox: a drop-down choice list. Items are its choices, ItemIndex
// the chosen one (-1 none). Styles csDropDownList and csOwnerDrawFixed
// take no typed text; csDropDown lets the user type (up to MaxLength).
class TwwDBComboBox : public QComboBox {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
  Q_PROPERTY(int Style READ Style WRITE SetStyle)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool DroppedDown READ DroppedDown)

 public:
  explicit TwwDBComboBox(QWidget* parent = nullptr);
  QStringList Items() const;
  void SetItems(const QStringList& items);
  int ItemIndex() const { return currentIndex(); }
  void SetItemIndex(int index) { setCurrentIndex(index); }
  int Style() const { return FStyle; }
  void SetStyle(int style);
  int MaxLength() const { return platform_props::MaxLength(this); }
  void SetMaxLength(int n) { platform_props::SetMaxLength(this, n); }
  int DropDownCount() const { return maxVisibleItems(); }
  void SetDropDownCount(int n) { setMaxVisibleItems(std::max(1, n)); }
  QString Text() const { return currentText(); }
  void SetText(const QString& text);
  bool DroppedDown() const { return FDropped; }
  void DropDown() { showPopup(); }
  void CloseUp() { hidePopup(); }

  void showPopup() override;
  void hidePopup() override;

 signals:
  void OnDropDown();
  void OnCloseUp();

 private:
  int FStyle = csDropDown;
  bool FDropped = false;
};

// The rows of a dataset as a table model: one column per selected field,
// each row the fields' texts, and the key (look-up field) of each row under
// Qt::UserRole. Load reads the dataset from its first record (keeping its
// position); the model holds texts, never records.
class TDataSetItemModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct TColumn {
    QString FieldName;
    int Width = 0;  // characters
    QString Title;
  };
  explicit TDataSetItemModel(QObject* parent = nullptr);
  void SetColumns(std::vector<TColumn> columns);
  const std::vector<TColumn>& Columns() const { return FColumns; }
  void SetKeyField(const QString& field) { FKeyField = field; }
  // Rows hold the fields' display texts (DisplayText, through their
  // OnGetText) instead of their plain values.
  void SetDisplayTexts(bool on) { FDisplayTexts = on; }
  // Reads every record of DataSet; a field the dataset lacks reads empty.
  // An inactive or missing dataset gives no rows.
  void Load(data::TDataSet* dataSet);
  // The row whose key equals Key (-1 none); the row whose column 0 text
  // begins with Text, letter case ignored (-1 none).
  int RowOfKey(const QString& key) const;
  int RowStartingWith(const QString& text) const;
  QString Key(int row) const;
  QString Text(int row, int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::vector<TColumn> FColumns;
  QString FKeyField;
  bool FDisplayTexts = false;
  std::vector<QStringList> FRows;
  std::vector<QString> FKeys;
};

// TwwDBLookupCombo: a combo whose choices are the records of a look-up
// table. Selected lists the display columns, one line each: field name,
// TAB, width in characters, TAB, title, TAB, "F". LookupField is the field
// whose value the combo stores (Value); the text shown is the first display
// column of the chosen record.
//
// DropDown reads the table into the item model and shows the columns;
// CloseUp(accept) takes the highlighted row (or keeps the value) and
// reports OnCloseUp with whether the value changed. With style
// csDropDown a typed text that no record's first display column starts
// with is "not in list": OnNotInList runs with it when the combo is left
// or Enter is pressed; it may accept the text (the value becomes that
// text) or not (the text goes back to the value's).
class TwwDBLookupCombo : public QComboBox {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(QString LookupField READ LookupField WRITE SetLookupField)
  Q_PROPERTY(QStringList Selected READ Selected WRITE SetSelected)
  Q_PROPERTY(int Style READ Style WRITE SetStyle)
  Q_PROPERTY(int DropDownWidth READ DropDownWidth WRITE SetDropDownWidth)
  Q_PROPERTY(bool ShowMatchText READ ShowMatchText WRITE SetShowMatchText)
  Q_PROPERTY(QString Value READ Value WRITE SetValue)
  Q_PROPERTY(QString Text READ Text)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool DroppedDown READ DroppedDown)

 public:
  explicit TwwDBLookupCombo(QWidget* parent = nullptr);

  data::TDataSet* LookupTable() const { return FLookupTable; }
  void SetLookupTable(data::TDataSet* table);
  QString LookupField() const { return FLookupField; }
  void SetLookupField(const QString& field);
  QStringList Selected() const { return FSelected; }
  void SetSelected(const QStringList& lines);
  int Style() const { return FStyle; }
  void SetStyle(int style);
  int DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int w) { FDropDownWidth = w; }
  bool ShowMatchText() const { return FShowMatchText; }
  void SetShowMatchText(bool on) { FShowMatchText = on; }
  int MaxLength() const { return platform_props::MaxLength(this); }
  void SetMaxLength(int n) { platform_props::SetMaxLength(this, n); }
  // Whether the look-up table had no records when the caller looked.
  bool LookupTableEmpty() const { return FTableEmpty; }
  void SetLookupTableEmpty(bool empty) { FTableEmpty = empty; }

  QString Value() const { return FValue; }
  // Sets the stored value and shows the first display column of its record
  // (the value itself when no record has it).
  void SetValue(const QString& value);
  QString Text() const { return currentText(); }
  TDataSetItemModel& Model() { return *FModel; }
  // Reads the look-up table again into the item model.
  void RefreshList();

  bool DroppedDown() const { return FDropped; }
  void DropDown() { showPopup(); }
  void CloseUp(bool accept);

  std::function<void(const QString& text, bool& accept)> OnNotInList;

  void showPopup() override;
  void hidePopup() override;

 signals:
  void OnDropDown();
  void OnCloseUp(bool modified);

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CheckNotInList();
  void ShowValue();

  data::TDataSet* FLookupTable = nullptr;
  TDataSetItemModel* FModel = nullptr;
  QString FLookupField;
  QStringList FSelected;
  QString FValue;
  int FStyle = csDropDown;
  int FDropDownWidth = 0;
  bool FShowMatchText = false;
  bool FTableEmpty = false;
  bool FDropped = false;
  bool FClosing = false;
};

// TfcImager: a picture drawn stretched over its area (the record pictures
// of the layouts).
class TfcImager : public TImage {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
 public:
  explicit TfcImager(QWidget* parent = nullptr);
};

// TOvcRotatedLabel: a caption drawn at an angle (FontAngle, tenths of a
// degree counter-clockwise).
class TOvcRotatedLabel : public QFrame {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(QString CaptionText READ CaptionText WRITE SetCaptionText)
  Q_PROPERTY(int FontAngle READ FontAngle WRITE SetFontAngle)
 public:
  explicit TOvcRotatedLabel(QWidget* parent = nullptr);
  QString CaptionText() const { return FCaption; }
  void SetCaptionText(const QString& text);
  int FontAngle() const { return FAngle; }
  void SetFontAngle(int tenths);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FCaption;
  int FAngle = 0;
};

// TScrollBox: a container that scrolls its content; HorzRange and
// VertRange are the extent of the content (0: the viewport's own).
class TScrollBox : public QScrollArea {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(int HorzRange READ HorzRange WRITE SetHorzRange)
  Q_PROPERTY(int VertRange READ VertRange WRITE SetVertRange)
  Q_PROPERTY(int HorzPosition READ HorzPosition WRITE SetHorzPosition)
 public:
  explicit TScrollBox(QWidget* parent = nullptr);
  // The widget the box's controls are placed on.
  QWidget* Content() const { return widget(); }
  int HorzRange() const { return FHorzRange; }
  void SetHorzRange(int range);
  int VertRange() const { return FVertRange; }
  void SetVertRange(int range);
  int HorzPosition() const;
  void SetHorzPosition(int position);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SizeContent();
  int FHorzRange = 0;
  int FVertRange = 0;
};

class TTabSheet;

// TPageControl: pages with tabs. TabStyle 0 tabs, 1 buttons, 2 flat
// buttons (all drawn as tabs here; the value is kept).
class TPageControl : public QTabWidget {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(int TabStyle READ TabStyle WRITE SetTabStyle)
  Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
  Q_PROPERTY(int PageCount READ PageCount)
 public:
  explicit TPageControl(QWidget* parent = nullptr);
  int TabStyle() const { return FTabStyle; }
  void SetTabStyle(int style) { FTabStyle = style; }
  int ActivePageIndex() const { return currentIndex(); }
  void SetActivePageIndex(int index) { setCurrentIndex(index); }
  int PageCount() const { return count(); }
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const;

 private:
  int FTabStyle = 0;
};

// TTabSheet: one page; setting its PageControl adds it as the last page.
class TTabSheet : public QWidget {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(QString CaptionText READ CaptionText WRITE SetCaptionText)
  Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
  Q_PROPERTY(int PageIndex READ PageIndex)
 public:
  explicit TTabSheet(QWidget* parent = nullptr);
  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* control);
  QString CaptionText() const { return FCaption; }
  void SetCaptionText(const QString& text);
  bool TabVisible() const;
  void SetTabVisible(bool on);
  int PageIndex() const;

 private:
  TPageControl* FPageControl = nullptr;
  QString FCaption;
};

// The platform's check box, group box and memo with the platform's names.
class TCheckBox : public QCheckBox {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
 public:
  explicit TCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}
};

class TMemo : public QPlainTextEdit {
  Q_OBJECT
  TARVEL_PLATFORM_PROPERTIES
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
 public:
  explicit TMemo(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
  bool WordWrap() const { return lineWrapMode() != NoWrap; }
  void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int n) { FMaxLength = n; }

 private:
  int FMaxLength = 0;
};

}  // namespace tarvel::ui
