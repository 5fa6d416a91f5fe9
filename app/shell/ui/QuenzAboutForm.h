#pragma once
#include <memory>
// TQuenzAboutForm ("Acerca de ..."): the about box the main window opens
// for its about item. It shows the product, the version ("Versión  : "
// and the version of the start-up texts, the major version always with
// two decimals: 10.1 and 0 give "10.10.0"), the module title, the company,
// the training-mode label, the branch function of the installation, and
// the publisher's contact links, which the desktop's opener opens (web
// site, mail). Created, shown modally and freed by its opener.

#include "app/shell/ui/EForm.h"

namespace Ui {
class TQuenzAboutForm;
}

namespace tarvel::ui {
}

namespace tarvel::shell {

// The publisher's contact details shown in the box.
inline constexpr const char* kPublisherSite = "www.tarvel.example";
inline constexpr const char* kPublisherMail = "soporte@tarvel.example";
inline constexpr const char* kPublisherCountry = "Venezuela";

// "Versión  : " + major ("%4.2f") + "." + minor ("%2.0f", trimmed) + suffix.
std::string AboutVersionText(double Major, double Minor, const std::string& Suffix);

class TQuenzAboutForm : public TEForm {
  Q_OBJECT
 public:
  explicit TQuenzAboutForm(QWidget* owner);
  ~TQuenzAboutForm() override;


  // By the Sender's Tag: 1 opens the web site, 2 a mail to the publisher;
  // a failed request is ignored.
  void Label_SiteClick(QObject* Sender);

 protected:
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<Ui::TQuenzAboutForm> ui;
};

}  // namespace tarvel::shell
