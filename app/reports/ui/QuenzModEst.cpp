#include "app/reports/ui/QuenzModEst.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <stdexcept>

#include "platform/os/CodePage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "ui_TQuenzModEst.h"

namespace tarvel::reports {

TQuenzModEst::TQuenzModEst(QWidget* owner) : TEForm(owner) {
  Ui::TQuenzModEst resource;
  resource.setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  MainPages = resource.MainPages;
  Tab2003 = resource.Tab2003;
  Tab2002 = resource.Tab2002;
  Tab2001 = resource.Tab2001;
  PanelBack = resource.PanelBack;
  B_Aceptar001 = resource.B_Aceptar001;
  B_Cancelar002 = resource.B_Cancelar002;
  LabelPeriodoActual = resource.LabelPeriodoActual;
  Shape12 = resource.Shape12;
  Shape13 = resource.Shape13;
  NumberEdits = {resource.Enero, resource.Febrero, resource.Marzo,      resource.Abril,
                 resource.Mayo,  resource.Junio,   resource.Julio,      resource.Agosto,
                 resource.Septiembre, resource.Octubre, resource.Noviembre, resource.Diciembre,
                 resource.MesActual};
  LabelEdits = {resource.LabelEnero,  resource.LabelFebrero,   resource.LabelMarzo,    resource.LabelAbril,
                resource.LabelMayo,   resource.LabelJunio,     resource.LabelJulio,    resource.LabelAgosto,
                resource.LabelSeptiembre, resource.LabelOctubre, resource.LabelNoviembre, resource.LabelDiciembre};
  // The three pages' tabs hidden; Tab2003 active.
  MainPages->setCurrentWidget(Tab2003);
  if (auto* bar = MainPages->findChild<QTabBar*>()) bar->setVisible(false);
  FActivePage = Tab2003;
  connect(MainPages, &QTabWidget::currentChanged, this, [this] {
    // The page left is stored before the new page's labels are shown.
    StoreLabels();
    FActivePage = MainPages->currentWidget();
    MainPagesChange();
  });
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
}

int TQuenzModEst::PageTag(QWidget* Page) const { return Page ? ui::TagOf(Page) : 0; }

std::string TQuenzModEst::Label(int I) const { return shell::PeriodLabel(FEtiquetas, I); }

void TQuenzModEst::SetLabel(int I, const std::string& Text) {
  if (I < 0 || I >= shell::kPeriodLabelCount) return;
  std::string bytes;
  if (!os::Utf8ToCp1252(Text, bytes)) throw std::invalid_argument("El texto \"" + Text + "\" no puede ser guardado.");
  if (bytes.size() > static_cast<std::size_t>(kLabelMaxChars)) bytes.resize(kLabelMaxChars);
  std::uint8_t* p = FEtiquetas.data() + static_cast<std::size_t>(I) * shell::kPeriodLabelSize;
  std::fill(p, p + shell::kPeriodLabelSize, 0);
  p[0] = static_cast<std::uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), p + 1);
}

void TQuenzModEst::LoadLabels(int Offset) {
  for (ui::TQuenzNumberEdit* e : NumberEdits) e->setVisible(false);
  for (ui::TQuenzEdit* e : LabelEdits) {
    const int tag = ui::TagOf(e);
    const QString text = QString::fromStdString(Label(tag + Offset - 1));
    e->move(116, e->y());
    e->setText(text);
    e->setVisible(true);
    if (auto* label = PanelBack->findChild<QLabel*>(QStringLiteral("LabelPeriodo") + QString::number(tag)))
      label->setText(text);
  }
}

void TQuenzModEst::StoreLabels() {
  const int offset = PageTag(FActivePage);
  for (ui::TQuenzEdit* e : LabelEdits) SetLabel(ui::TagOf(e) + offset - 1, e->text().toStdString());
}

void TQuenzModEst::SaveLabels() {
  StoreLabels();
  shell::SessionSettings().DescripcionPeriodos = FEtiquetas;
}

void TQuenzModEst::MainPagesChange() {
  QWidget* page = MainPages->currentWidget();
  if (!page) return;
  PanelBack->setParent(page);
  PanelBack->move(4, 4);
  PanelBack->setVisible(true);
  LoadLabels(PageTag(page));
}

void TQuenzModEst::PrepareLabels(const TLabelTable& Table) {
  FEtiquetas = Table;
  SetCaption(QStringLiteral("Descripción de Períodos"));
  LoadLabels(24);
  Shape13->move(Shape13->x(), Shape12->y());
}

void TQuenzModEst::ShowYears(const std::array<std::string, 3>& Captions) {
  QWidget* pages[3] = {Tab2003, Tab2002, Tab2001};
  for (int i = 0; i < 3; ++i) {
    const int index = MainPages->indexOf(pages[i]);
    MainPages->setTabText(index, QString::fromStdString(Captions[static_cast<std::size_t>(i)]));
  }
  if (auto* bar = MainPages->findChild<QTabBar*>()) bar->setVisible(true);
  if (MainPages->currentWidget() != Tab2003) {
    MainPages->setCurrentWidget(Tab2003);  // stores the page left and loads this one
  } else {
    MainPagesChange();
  }
}

void TQuenzModEst::FormShow() {
  TEForm::FormShow();
  for (ui::TQuenzNumberEdit* e : NumberEdits) {
    entry::TQuenzNumberObject object = e->QuenzNumberObject();
    object.SetDecimales(FEntero ? 0 : FDecimales);
    e->SetQuenzNumberObject(object);
    e->SetInitText(e->InitText());
  }
}

}  // namespace tarvel::reports

#include "moc_QuenzModEst.cpp"
