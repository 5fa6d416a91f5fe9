#pragma once
// The lists the inventory report windows pick categories and items from,
// and read layout captions of: the item side's own list windows
// (app/shell/ui/ItemWindows.h), made through the window registry and kept
// by the report window for its life.
//
// Protocol: Make (the window reads the user's layout of its table at once,
// so FieldTitle and Info's layout controls answer), then Pick as often as
// needed; the first pick binds the window's private table and title; an
// empty table shows standard message 9 and picks nothing. The destructor
// closes the inquiry and frees the window, unless its owner freed it first.
//
// Threads: main thread only.

#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "app/reports/ui/ReportText.h"
#include "platform/ui/Form.h"

namespace tarvel::records {
class TQuenzInfoForm;
}
namespace tarvel::shell {
class IInquiryWindow;
class IKeptPicker;
}  // namespace tarvel::shell

namespace tarvel::reports {

// Texts and tables the inventory report windows share.
// The title of a main-menu item's caption (Fallback's when the menu is not
// loaded), and of a control's caption.
std::string MenuTitleOf(const char* ItemName, const std::string& Fallback);
std::string CaptionTitle(const QString& Caption);
// Whether the data table Base (or the history table, suffixed) has a record.
bool TableHasRecords(const std::string& Base, bool History = false);

class TKeptInfoList {
 public:
  // ClassName one of ItemWindows.h's list windows; null when nobody
  // registered it (the registry's message was shown) or its layout could
  // not be read.
  static std::unique_ptr<TKeptInfoList> Make(const char* ClassName, QWidget* Owner);
  ~TKeptInfoList();
  TKeptInfoList(const TKeptInfoList&) = delete;
  TKeptInfoList& operator=(const TKeptInfoList&) = delete;

  // The layout's information on a field (IInquiryWindow::FieldTitle).
  std::string FieldTitle(const std::string& FieldName, int Kind = 0) const;
  // The list window itself (its layout controls and tool items).
  records::TQuenzInfoForm& Info() const { return *FInfo; }
  // Shows the list modally; the chosen key, empty when none.
  std::string Pick();

 private:
  TKeptInfoList() = default;
  // The owner frees its owned forms before its own members go.
  QPointer<ui::TForm> FForm;
  shell::IInquiryWindow* FInquiry = nullptr;
  shell::IKeptPicker* FKept = nullptr;
  records::TQuenzInfoForm* FInfo = nullptr;
  bool FPrepared = false;
};

}  // namespace tarvel::reports
