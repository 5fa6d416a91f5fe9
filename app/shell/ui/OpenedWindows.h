#pragma once
// What the shell's windows use of windows that other subsystems build and
// register in the window registry (WindowRegistry.h): the information
// window as a picker and the picture editor. A registered maker of
// "TQuenzInfoForm" makes a form that is also an IInfoPicker; one of
// "TImageLoadForm" a form that is also an IPictureEditor.

#include <string>

namespace tarvel {
class TTarvelTable;
}
namespace tarvel::ui {
class TImage;
}

namespace tarvel::shell {

inline constexpr const char* kInfoPickerClass = "TQuenzInfoForm";
inline constexpr const char* kPictureEditorClass = "TImageLoadForm";
// The user-defined fields window of the company file window.
inline constexpr const char* kDatabaseConfigClass = "TQuenzConfigFilesNewForm";

// The information window as a picker: set up, InitForm, ReloadFromFirst,
// shown modally, then SelectedKey (empty when nothing was chosen) and the
// other results.
class IInfoPicker {
 public:
  virtual ~IInfoPicker() = default;
  virtual void SetMinColumnWidth(int Width) = 0;
  virtual void SetTitle(const std::string& Title) = 0;
  virtual void SetTables(TTarvelTable* Browse, TTarvelTable* Master) = 0;
  // A mode value the descendants read (the accounts picker passes 100).
  virtual void SetSearchMode(int Mode) = 0;
  // Put into the search box before the first show.
  virtual void SetInitialSearchText(const std::string& Text) = 0;
  // Several rows may be marked; SelectedKey then answers the marked keys
  // joined by ",".
  virtual void SetMultiplePick(bool Multiple) = 0;
  // The column (1-based, 0 none) whose text, as a whole number, is
  // returned by ReturnedColumn after the choice.
  virtual void SetReturnColumn(int Column) = 0;
  // The "Detalle" button hidden (pickers of the settings frames).
  virtual void SetHideDetails(bool Hide) = 0;
  // The mask the CODIGO column is shown with (an account chart's format).
  virtual void SetCodeMask(const std::string& Mask) {}
  virtual void InitForm() = 0;
  virtual void ReloadFromFirst() = 0;
  virtual std::string SelectedKey() const = 0;
  virtual int ReturnedColumn() const = 0;
  // The chosen row's description (its first column texts).
  virtual std::string SelectedText() const = 0;
};

// The picture editor: its own imager, the placeholder label shown while
// there is no picture, its remove and defaults buttons and option bars.
class IPictureEditor {
 public:
  virtual ~IPictureEditor() = default;
  virtual ui::TImage* Imager() = 0;
  virtual bool PlaceholderVisible() const = 0;
  virtual void SetPlaceholderVisible(bool Visible) = 0;
  // "B&orrar" and "&Valores Defecto".
  virtual void SetPictureButtonsEnabled(bool Enabled) = 0;
  virtual void EnableOptions(bool Enable) = 0;
  virtual void ShowImagerOptions() = 0;
  // The draw style may not be changed (also after "&Valores Defecto").
  virtual void SetDrawStyleLocked(bool Locked) = 0;
};

}  // namespace tarvel::shell
