// The walker's gestures on a small window: a picture double-clicked (where
// it sits when it is hidden), a combo box's next choice offered only where
// a button is disabled.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QEvent>
#include <QObject>
#include <QPushButton>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/QuenzSistema/windows/ProgramWalkGestures_testutil.h"
#include "platform/ui/Form.h"
#include "platform/ui/Image.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program::testing {
namespace {

// Counts the double clicks a widget receives.
class TDoubleClicks : public QObject {
 public:
  int Count = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) ++Count;
    return QObject::eventFilter(watched, event);
  }
};

// A window as the company window and the voucher-template line panel are
// built: a logo on a panel, a combo box whose other choice enables a
// button.
struct TGestureWindow {
  std::unique_ptr<ui::TForm> Form = std::make_unique<ui::TForm>();
  QWidget* Panel = new QWidget(Form.get());
  ui::TImage* Logo = new ui::TImage(Panel);
  QComboBox* Combo = new QComboBox(Form.get());
  QPushButton* Detail = new QPushButton(QStringLiteral("Detalle"), Form.get());
  int LogoDoubleClicks = 0;
  TDoubleClicks PanelClicks;

  TGestureWindow() {
    Form->resize(400, 300);
    Panel->setObjectName(QStringLiteral("PanelLogo"));
    Panel->setGeometry(10, 10, 120, 120);
    Logo->setObjectName(QStringLiteral("LogoImage"));
    Logo->setGeometry(10, 10, 100, 100);
    Panel->installEventFilter(&PanelClicks);
    QObject::connect(Logo, &ui::TImage::DoubleClicked, [this] { ++LogoDoubleClicks; });
    Combo->setObjectName(QStringLiteral("ComboAcumulado"));
    Combo->setGeometry(150, 10, 120, 24);
    Combo->addItems({QStringLiteral("General"), QStringLiteral("Ventas"), QStringLiteral("Compras")});
    Detail->setObjectName(QStringLiteral("B_CuentaParticular"));
    Detail->setGeometry(150, 50, 120, 24);
    Detail->setEnabled(false);
    QObject::connect(Combo, &QComboBox::currentIndexChanged, [this](int i) { Detail->setEnabled(i != 0); });
    Form->show();
  }

  std::map<std::string, std::function<void()>> Gestures() {
    std::map<std::string, std::function<void()>> named;
    for (auto& g : GesturesOfWindow(*Form)) named.emplace(g.first, g.second);
    return named;
  }
};

class ProgramWalkGesturesTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::testing::EnsureApplication(); }
};

TEST_F(ProgramWalkGesturesTest, APictureIsDoubleClickedWhereItSits) {
  struct TCase {
    const char* Name;
    bool LogoShown;
    int LogoClicks;
    int PanelClicks;
  };
  for (const TCase& c : {TCase{"the logo shown", true, 1, 0}, TCase{"the logo hidden, its panel", false, 0, 1}}) {
    SCOPED_TRACE(c.Name);
    TGestureWindow w;
    w.Logo->setVisible(c.LogoShown);
    auto gestures = w.Gestures();
    ASSERT_EQ(gestures.count("double:LogoImage"), 1u);
    gestures["double:LogoImage"]();
    EXPECT_EQ(w.LogoDoubleClicks, c.LogoClicks);
    EXPECT_EQ(w.PanelClicks.Count, c.PanelClicks);
  }
  // No picture is offered whose place is not seen.
  TGestureWindow w;
  w.Panel->setVisible(false);
  EXPECT_EQ(w.Gestures().count("double:LogoImage"), 0u);
}

TEST_F(ProgramWalkGesturesTest, AnotherChoiceIsOfferedWhereAButtonIsDisabledAndEnablesIt) {
  TGestureWindow w;
  auto gestures = w.Gestures();
  ASSERT_EQ(gestures.count("choose:ComboAcumulado"), 1u);
  gestures["choose:ComboAcumulado"]();
  EXPECT_EQ(w.Combo->currentText(), QStringLiteral("Ventas"));
  EXPECT_TRUE(w.Detail->isEnabled());
  // With every button enabled the choices are not offered, but a path
  // that takes one still finds it.
  EXPECT_EQ(w.Gestures().count("choose:ComboAcumulado"), 0u);
  auto again = GestureNamed(*w.Form, "choose:ComboAcumulado");
  ASSERT_TRUE(again);
  again();
  EXPECT_EQ(w.Combo->currentText(), QStringLiteral("Compras"));
  EXPECT_FALSE(GestureNamed(*w.Form, "choose:ComboOtro"));
  // The choice after the last is the first.
  TGestureWindow last;
  last.Combo->setCurrentIndex(2);
  last.Detail->setEnabled(false);
  last.Gestures()["choose:ComboAcumulado"]();
  EXPECT_EQ(last.Combo->currentText(), QStringLiteral("General"));
}

}  // namespace
}  // namespace tarvel::program::testing
