#pragma once
// Control queries and the small controls of the layer.
//
// The windows test controls by class ("is it a combo box", "is it dropped
// down"); here those tests are capability queries on the Qt widgets and on
// our own control classes, recognised by class name without namespace
// (IsClass(w, "TQuenzNumberEdit")), so the windows' rules name the classes
// as they know them. Tags are the "tag" property of any object; hints are
// the tool tip, shown only where the "ShowHint" property is true.

#include <QFrame>
#include <QString>
#include <QWidget>

namespace tarvel::ui {

// True when Object's class or one of its base classes is named Name
// (namespaces ignored).
bool IsClass(const QObject* object, const char* name);

int TagOf(const QObject* object);
void SetTag(QObject* object, int tag);

// The control's hint text, and whether it shows hints.
QString HintOf(const QWidget* control);
bool ShowsHint(const QWidget* control);

// The control the user works with when Focus has the focus: a combo box,
// spin box, calendar or list, table or grid for the editor or view inside
// it, else Focus.
QWidget* ControlOf(QWidget* focus);

// Combo-like controls (QComboBox and our combos) and whether their list is
// dropped down.
bool IsComboBox(const QWidget* control);
bool IsDroppedDown(const QWidget* control);
// List-like controls that use every key themselves (list, table and tree
// views and the grids on them, calendars).
bool IsListControl(const QWidget* control);

// A filled or framed rectangle (the platform's shape control).
class TShape : public QFrame {
  Q_OBJECT
 public:
  explicit TShape(QWidget* parent = nullptr);
};

// The entry controller of the number and date entry controls: their
// command tables and the century of two-digit years. A hidden component.
// The century is the process's: Epoch reads and writes the format
// record's TwoDigitYearEpoch (platform/os/FormatSettings.h), the one rule
// that every date entry of the program follows, so a form resource that
// sets its controller's Epoch sets it for all of them.
class TEntryController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int Epoch READ Epoch WRITE SetEpoch)
  Q_PROPERTY(QString EntryCommands READ EntryCommands WRITE SetEntryCommands)
 public:
  explicit TEntryController(QWidget* parent = nullptr);
  // Two-digit years belong to the century starting at Epoch.
  int Epoch() const;
  void SetEpoch(int epoch);
  // The command tables as "Name=on" pairs separated by ';'.
  QString EntryCommands() const { return FEntryCommands; }
  void SetEntryCommands(const QString& commands) { FEntryCommands = commands; }
  bool CommandTableActive(const QString& name) const;
  // The full year of a two-digit year, by the process's rule.
  int FullYear(int twoDigitYear) const;

 private:
  QString FEntryCommands;
};

}  // namespace tarvel::ui
