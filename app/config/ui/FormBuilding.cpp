#include "app/config/ui/FormBuilding.h"

#include <QTabBar>

#include "app/shell/ui/HandlerGuard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EntryControls.h"
#include "platform/ui/LayoutControls.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Timer.h"

namespace tarvel::config {

QPushButton* TaggedButton(QWidget* Parent, const char* Name, const char* Caption, int Tag, QRect Where) {
  auto* b = new QPushButton(QString::fromUtf8(Caption), Parent);
  b->setObjectName(QString::fromLatin1(Name));
  ui::SetTag(b, Tag);
  b->setGeometry(Where);
  return b;
}

ui::TQuenzNumberEdit* NumberEdit(QWidget* Parent, const QString& Name, int Type, int Decimals, double Max, QRect Where) {
  auto* e = new ui::TQuenzNumberEdit(Parent);
  e->setObjectName(Name);
  e->setProperty("TipoDato", Type);
  e->setProperty("Decimales", Decimals);
  e->setProperty("NNegative", true);
  e->setProperty("MinValor", 0.0);
  e->setProperty("MaxValor", Max);
  e->setGeometry(Where);
  return e;
}

ui::TPageControl* HiddenTabPages(QWidget* Form, QRect Where) {
  auto* pages = new ui::TPageControl(Form);
  pages->setObjectName(QStringLiteral("MainPage"));
  pages->SetTabStyle(2);
  pages->tabBar()->hide();
  pages->setGeometry(Where);
  return pages;
}

ui::TTabSheet* AddPage(ui::TPageControl* Pages, const char* Name) {
  auto* p = new ui::TTabSheet(Pages);
  p->setObjectName(QString::fromLatin1(Name));
  p->SetPageControl(Pages);
  return p;
}

QProgressBar* StatusMeter(QWidget* Form, QRect Where, int FirstWidth, int SecondWidth) {
  auto* bar = new ui::TStatusBar(Form);
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setGeometry(Where);
  bar->AddPanel(FirstWidth);
  bar->AddPanel(SecondWidth);
  auto* meter = new QProgressBar(bar);
  meter->setObjectName(QStringLiteral("k7Meter"));
  meter->setGeometry(FirstWidth + 4, 3, SecondWidth - 10, Where.height() - 6);
  meter->setVisible(false);
  return meter;
}

ui::TTimer* OneShotTimer(QObject* Owner, int Ms, std::function<void()> Run) {
  auto* timer = new ui::TTimer(Owner);
  timer->setObjectName(QStringLiteral("TimerLoad"));
  timer->SetEnabled(false);
  timer->SetInterval(Ms);
  timer->OnTimer = [timer, Run = std::move(Run)] {
    timer->SetEnabled(false);
    shell::RunHandler(Run);
  };
  return timer;
}

}  // namespace tarvel::config
