// The client side's pickers as other windows of the program open them:
// through the program's own registry and their typed interfaces, on the
// demo company.

#include <gtest/gtest.h>

#include <QListWidget>

#include "app/QuenzSistema/windows/ProgramWindows.h"
#include "app/records/ui/QuenzInfoForm.h"
#include "app/records/ui/ServicesFixture_testutil.h"
#include "app/shell/ui/ClientWindows.h"
#include "app/shell/ui/RecordServices.h"
#include "platform/ui/ModalRun.h"
#include "platform/ui/TestSupport.h"

namespace tarvel::program {
namespace {

class ClientPickersTest : public records::testing::ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    RegisterProgramWindows();
  }
  // Opens ClassName as a picker, chooses the row Key (filled by a search
  // first) and answers what the opener reads back.
  template <class Setup>
  std::string Pick(const char* ClassName, const std::string& Key, Setup&& Set, const QString& Picture) {
    auto made = shell::MakeWindowAs<shell::IInquiryWindow>(ClassName, nullptr);
    if (!made) return "<not made>";
    Set(*made.Form);
    records::testing::AnswerByChoosing(Key, Picture);
    made.Window->OpenInquiry(true, "");
    return made.Window->ChosenKey();
  }
};

TEST_F(ClientPickersTest, EachPickerAnswersTheChosenKey) {
  auto none = [](ui::TForm&) {};
  EXPECT_EQ(Pick(shell::kClientsWindowClass, "CL0003", none, "PickerClientes"), "CL0003");
  EXPECT_EQ(Pick(shell::kSellersWindowClass, "V02", none, "PickerVendedores"), "V02");
  EXPECT_EQ(Pick(shell::kZonesWindowClass, "04", none, "PickerZonas"), "04");
  EXPECT_EQ(Pick(shell::kCardsWindowClass, "TJ02", none, "PickerTarjetas"), "TJ02");
  // The clients of a zone.
  EXPECT_EQ(Pick(shell::kClientsWindowClass, "CL0002",
                 [](ui::TForm& f) { dynamic_cast<shell::IInquiryWindow&>(f).SetFilterText("FC_ZONA = '02'"); },
                 "PickerClientesZona"),
            "CL0002");
  // An authorised person of one client.
  auto persons = [](ui::TForm& f) { dynamic_cast<shell::IAuthorisedPersonsWindow&>(f).SetClientCode("CL0001"); };
  EXPECT_EQ(Pick(shell::kAuthorisedPersonsWindowClass, "A003", persons, "PickerAutorizados"), "A003");
}

}  // namespace
}  // namespace tarvel::program
