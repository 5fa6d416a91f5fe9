#pragma once
// TQuenzInquiryForm: an information window its openers run through the
// window registry (shell::IInquiryWindow): the table filter they set before
// the run, the run itself, the key chosen and the layout's field titles.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "app/records/ui/QuenzInfoForm.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/RecordServices.h"

namespace tarvel::records {

class TQuenzInquiryForm : public TQuenzInfoForm, public shell::IInquiryWindow {
 public:
  using TQuenzInfoForm::TQuenzInfoForm;

  // The table filter the opener sets before RunInquiry.
  std::string FFilterText;
  // The private table on the listed file.
  std::unique_ptr<TTarvelTable> OwnTable;

  // ---- IInquiryWindow
  void SetFilterText(const std::string& Filter) override { FFilterText = Filter; }
  void SetHideDetails(bool Hide) override { HideDetailButton = Hide; }
  void OpenInquiry(bool Show, const std::string& TitleSuffix) override { RunInquiry(this, Show, TitleSuffix, ""); }
  void CloseInquiry() override { EndInquiry(); }
  std::string ChosenKey() const override { return FSelectedKey; }
  std::string FieldTitle(const std::string& FieldName, int Kind) override { return GetFieldInfo(FieldName, Kind); }

 
  // Makes a window of another subsystem through its interface; Set fills
  // it and answers whether to show it.
  template <class Interface, class Setup>
  void ShowMade(const char* ClassName, Setup&& Set) {
    auto made = shell::MakeWindowAs<Interface>(ClassName, this);
    if (!made) return;
    if (!Set(*made.Window, *made.Form)) return;
    made.Form->ShowModal();
  }
};

}  // namespace tarvel::records
