#pragma once
// TQuenzInfoBeneficiariosForm: the information window of the beneficiaries
// of bank payments (Sbeneficiario, fields FBB_), in the columns of the
// user's screen layout number 11. Its detail menu (the layout's palette
// buttons) opens, for the chosen beneficiary: Tag 9 the bank report
// selection (kind 1, the beneficiary's code), Tag 10 its statistics (four
// columns), Tag 11 its accounting accounts window (account and concept).
//
// Callers: create it, make it the unit's instance (RunInquiry's Instance),
// RunInquiry(Instance, true, "", ""), read SelectedKey, free it. With Show
// false it only loads the layout (for GetFieldInfo).
//
// RunInquiry leaves things as it found them: the bank tables and the bank
// configuration tables are opened only when they were closed, and closed
// again by EndInquiry; CurrentIndexNumber is restored.
//
// Threads: main thread only.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "app/records/ui/LoadModule.h"
#include "app/records/ui/QuenzInfoForm.h"

namespace tarvel::records {

class TQuenzInfoBeneficiariosForm : public TQuenzInfoForm {
  Q_OBJECT
 public:
  explicit TQuenzInfoBeneficiariosForm(QWidget* owner);
  ~TQuenzInfoBeneficiariosForm() override;

  // The unit's instance that RunInquiry works on.
  static QPointer<TQuenzInfoBeneficiariosForm>& Instance();

  std::uint8_t SavedIndexNumber = 0;
  bool BancosOpenedHere = false;
  bool BancosConfigOpenedHere = false;
  std::unique_ptr<TTarvelTable> OwnTable;  // the browse table of a shown run

  void RunInquiry(QObject* Instance, bool Show, const std::string& TitleSuffix, const std::string& Extra) override;
  void EndInquiry() override;
  void ItemsButtonClick(QObject* Sender) override;
  std::string StatisticsColumnTitle(int Column) override;

 protected:
  void FormCreate() override;

 private:
  void LoadLayout();
};

}  // namespace tarvel::records
