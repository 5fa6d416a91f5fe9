/*
 * Builds the about box in two parts: the constructor prepares the fixed content (publisher
 * contacts, text shadows, click handling), and FormCreate fills in what depends on the
 * installation, such as the version, company and branch role. The contact labels are plain QLabels
 * without a click signal, so eventFilter watches them for a left-button release and hands the
 * label to Label_SiteClick, where its Tag selects the web site or the mail link.
 */
#include "app/shell/ui/QuenzAboutForm.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdlib>

#include "app/shell/core/MenuDataModule.h"
#include "app/shell/core/SessionSettings.h"
#include "app/shell/data/DataSettings.h"
#include "app/shell/ui/HandlerGuard.h"
#include "platform/os/Format.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "ui_TQuenzAboutForm.h"

namespace tarvel::shell {

// With major 9.5, minor 3 and suffix "b" the parts are "9.50", "3" and "b", so the text ends in
// "9.50.3b".
std::string AboutVersionText(double Major, double Minor, const std::string& Suffix) {
  // The version reads with a point whatever the date and number settings.
  TFormatSettings settings = GetFormatSettings();
  settings.DecimalSeparator = '.';
  std::string minor = os::Format("%2.0f", {Minor}, settings);
  // The width of 2 pads a one-digit minor with a space (" 3"), which would otherwise show after
  // the point; "12" has nothing to trim.
  minor.erase(0, minor.find_first_not_of(' '));
  return "Versión  : " + os::Format("%4.2f", {Major}, settings) + "." + minor + Suffix;
}

TQuenzAboutForm::TQuenzAboutForm(QWidget* owner) : TEForm(owner), ui(std::make_unique<Ui::TQuenzAboutForm>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  // Has to follow setupUi, which sets the designed size that is frozen here.
  setFixedSize(size());
  // Hidden at design time.
  for (QWidget* hidden : {static_cast<QWidget*>(ui->LabelEntrenamiento), static_cast<QWidget*>(ui->ShapeEducativa),
                          static_cast<QWidget*>(ui->LabelEducativa)})
    hidden->hide();
  for (QLabel* shadowed : {ui->Label_Descripcion, ui->Label_Version}) {
    // Each label needs an effect of its own: a widget owns its graphics effect, and one effect
    // cannot serve two widgets. With a blur radius of 0 the shadow is a sharp copy of the text.
    auto* shadow = new QGraphicsDropShadowEffect(shadowed);
    shadow->setColor(Qt::gray);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(0);
    shadowed->setGraphicsEffect(shadow);
  }
  ui->Label_Site->setText(QString::fromUtf8(kPublisherSite));
  ui->LabelCorreo->setText(QString::fromUtf8(kPublisherMail));
  ui->LabelCountry->setText(QString::fromUtf8(kPublisherCountry));
  for (QLabel* link : {ui->Label_Site, ui->LabelCorreo}) {
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }
  connect(ui->B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

void TQuenzAboutForm::FormCreate() {
  // The base handler has to run first, since it would show the frame again if the frame were
  // hidden before it.
  TEForm::FormCreate();
  // The base form shows field frames; this frame stays hidden unless the
  // installation has a branch role.
  ui->ShapeEducativa->hide();
  const TCompanyHeader& header = CompanyHeader();
  // The installation's version text has a point, whatever the settings.
  double major = 0;
  TryStrToFloat(header.VersionMayor, major, '.');
  ui->Label_Version->setText(QString::fromStdString(AboutVersionText(major, header.VersionMenor, header.SufijoVersion)));
  ui->Label_Empresa->setText(QString::fromStdString(header.NombreEmpresa));
  ui->Label_Modulo->setText(QString::fromStdString(header.TituloModulo + "."));
  ui->LabelEntrenamiento->setVisible(SessionSettings().ModoEntrenamiento);
  // Roles other than 1 and 2 leave the label hidden, as the constructor set it, and the frame
  // hidden, as set above.
  switch (BranchRole()) {
    case 1:
      ui->LabelEducativa->setText(QStringLiteral("Módulo de Sucursales (Casa Matriz)."));
      ui->ShapeEducativa->setVisible(true);
      ui->LabelEducativa->setVisible(true);
      break;
    case 2:
      ui->LabelEducativa->setText(QStringLiteral("Módulo de Sucursales (Oficina)."));
      ui->ShapeEducativa->setVisible(true);
      ui->LabelEducativa->setVisible(true);
      break;
    default: break;
  }
}

void TQuenzAboutForm::Label_SiteClick(QObject* Sender) {
  switch (ui::TagOf(Sender)) {
    case 1: ui::ShellOpen(QStringLiteral("http://") + QString::fromUtf8(kPublisherSite)); break;
    case 2: ui::ShellOpen(QStringLiteral("mailto:") + QString::fromUtf8(kPublisherMail)); break;
    default: break;
  }
}

bool TQuenzAboutForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == ui->Label_Site || watched == ui->LabelCorreo) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    RunHandler([&] { Label_SiteClick(watched); });
    // The release is consumed here, so neither the base form nor the label handles it again.
    return true;
  }
  return TEForm::eventFilter(watched, event);
}

// Defined here because the unique_ptr must see the complete Ui class to delete it, and the header
// only declares that class.
TQuenzAboutForm::~TQuenzAboutForm() = default;

}  // namespace tarvel::shell

#include "moc_QuenzAboutForm.cpp"
