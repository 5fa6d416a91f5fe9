#pragma once
// The lists the inventory report windows pick categories and items from,
// and read layout captions of: the item side's own list windows
// (app/shell/ui/ItemWindows.h), made through the window registry and kept
// by the report window for its life.
//
// Protocol: Make (the list window's layout is read at once, the way the
// window reads it, so FieldTitle and Layout answer; records/ListLayout.h),
// then Pick as often as needed. The list window itself is made at the
// first pick (its layout read then, its table groups opened for its life)
// and its private table and title bound; an empty table shows standard
// message 9 and picks nothing. The destructor closes the inquiry and frees
// the window, unless its owner freed it first.
//
// Threads: main thread only.

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/records/ui/ListLayout.h"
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
// This and ReadListLayout answer once per set-up scope (SetupReads.h).
bool TableHasRecords(const std::string& Base, bool History = false);

// The layout of the list window registered as ClassName (records/
// ListLayout.h), read without making the window; none, after the
// registry's not-available message, when nobody registered it.
std::optional<records::TListLayout> ReadListLayout(const char* ClassName, QWidget* Owner);

class TKeptInfoList {
 public:
  // ClassName one of ItemWindows.h's list windows; null when nobody
  // registered it (the registry's message was shown).
  static std::unique_ptr<TKeptInfoList> Make(const char* ClassName, QWidget* Owner);
  ~TKeptInfoList();
  TKeptInfoList(const TKeptInfoList&) = delete;
  TKeptInfoList& operator=(const TKeptInfoList&) = delete;

  // The layout's title of a field (IInquiryWindow::FieldTitle, kind 0).
  std::string FieldTitle(const std::string& FieldName) const { return FLayout.FieldTitle(FieldName); }
  // The layout as read by Make (its controls and detail menu items).
  const records::TListLayout& Layout() const { return FLayout; }
  // Shows the list modally; the chosen key, empty when none.
  std::string Pick();

 private:
  TKeptInfoList() = default;
  // Makes the list window and opens its inquiry (the first pick); false
  // when it cannot be made or opened.
  bool MakeWindow();
  std::string FClassName;
  QWidget* FOwner = nullptr;
  records::TListLayout FLayout;
  // The owner frees its owned forms before its own members go.
  QPointer<ui::TForm> FForm;
  shell::IInquiryWindow* FInquiry = nullptr;
  shell::IKeptPicker* FKept = nullptr;
  records::TQuenzInfoForm* FInfo = nullptr;
  bool FMade = false, FPrepared = false;
};

}  // namespace tarvel::reports
