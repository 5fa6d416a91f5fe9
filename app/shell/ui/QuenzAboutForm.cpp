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

std::string AboutVersionText(double Major, double Minor, const std::string& Suffix) {
  // The version reads with a point whatever the date and number settings.
  TFormatSettings settings = GetFormatSettings();
  settings.DecimalSeparator = '.';
  std::string minor = os::Format("%2.0f", {Minor}, settings);
  minor.erase(0, minor.find_first_not_of(' '));
  return "Versión  : " + os::Format("%4.2f", {Major}, settings) + "." + minor + Suffix;
}

TQuenzAboutForm::TQuenzAboutForm(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzAboutForm resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  setFixedSize(size());
  Label_Descripcion = resource.Label_Descripcion;
  Label_Version = resource.Label_Version;
  Image1 = resource.Image1;
  Label_Modulo = resource.Label_Modulo;
  Label_Empresa = resource.Label_Empresa;
  LabelEntrenamiento = resource.LabelEntrenamiento;
  ShapeEducativa = resource.ShapeEducativa;
  LabelEducativa = resource.LabelEducativa;
  Label_Site = resource.Label_Site;
  LabelCorreo = resource.LabelCorreo;
  LabelCountry = resource.LabelCountry;
  B_Aceptar001 = resource.B_Aceptar001;
  // Hidden at design time.
  for (QWidget* hidden : {static_cast<QWidget*>(LabelEntrenamiento), static_cast<QWidget*>(ShapeEducativa),
                          static_cast<QWidget*>(LabelEducativa)})
    hidden->hide();
  for (QLabel* shadowed : {Label_Descripcion, Label_Version}) {
    auto* shadow = new QGraphicsDropShadowEffect(shadowed);
    shadow->setColor(Qt::gray);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(0);
    shadowed->setGraphicsEffect(shadow);
  }
  Label_Site->setText(QString::fromUtf8(kPublisherSite));
  LabelCorreo->setText(QString::fromUtf8(kPublisherMail));
  LabelCountry->setText(QString::fromUtf8(kPublisherCountry));
  for (QLabel* link : {Label_Site, LabelCorreo}) {
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
}

void TQuenzAboutForm::FormCreate() {
  TEForm::FormCreate();
  // The base form shows field frames; this frame stays hidden unless the
  // installation has a branch role.
  ShapeEducativa->hide();
  const TCompanyHeader& header = CompanyHeader();
  // The installation's version text has a point, whatever the settings.
  double major = 0;
  TryStrToFloat(header.VersionMayor, major, '.');
  Label_Version->setText(QString::fromStdString(AboutVersionText(major, header.VersionMenor, header.SufijoVersion)));
  Label_Empresa->setText(QString::fromStdString(header.NombreEmpresa));
  Label_Modulo->setText(QString::fromStdString(header.TituloModulo + "."));
  LabelEntrenamiento->setVisible(SessionSettings().ModoEntrenamiento);
  switch (BranchRole()) {
    case 1:
      LabelEducativa->setText(QStringLiteral("Módulo de Sucursales (Casa Matriz)."));
      ShapeEducativa->setVisible(true);
      LabelEducativa->setVisible(true);
      break;
    case 2:
      LabelEducativa->setText(QStringLiteral("Módulo de Sucursales (Oficina)."));
      ShapeEducativa->setVisible(true);
      LabelEducativa->setVisible(true);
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
  if ((watched == Label_Site || watched == LabelCorreo) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    RunHandler([&] { Label_SiteClick(watched); });
    return true;
  }
  return TEForm::eventFilter(watched, event);
}

}  // namespace tarvel::shell

#include "moc_QuenzAboutForm.cpp"
