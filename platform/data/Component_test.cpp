// Free notifications between components: who is told when a component
// goes, after pairs were made and taken off from either side, and the
// owner's word to its other components.

#include "platform/data/Component.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvel::data {
namespace {

// Writes "<listener> hears <gone>" into a shared log for every removal it
// is told of.
class TListener : public TComponent {
 public:
  TListener(TComponent* Owner, std::string Label, std::vector<std::string>& Log)
      : TComponent(Owner), FLabel(std::move(Label)), FLog(Log) {
    SetName(FLabel);
  }
  ~TListener() override { Destroying(); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) FLog.push_back(FLabel + " hears " + AComponent->Name());
  }

 private:
  std::string FLabel;
  std::vector<std::string>& FLog;
};

// Names compare folded, code point by code point: ASCII and UTF-8 letters
// alike, in either order of the two sides, and malformed bytes as themselves.
TEST(CompareText, FoldsLettersAndOrdersByCodePoint) {
  struct TCase {
    const char* A;
    const char* B;
    int Result;
  };
  const TCase cases[] = {
      {"Codigo", "CODIGO", 0},
      {"abc", "abd", -1},
      {"ABD", "abc", 1},
      {"ab", "abc", -1},
      {"abc", "AB", 1},
      {"", "", 0},
      {"_", "A", -1},  // folded first: '_' sorts before 'a', not after 'A'
      {"a[", "A{", -1},  // only letters fold: '[' stays below '{'
      {"z", "\xC3\xA9", -1},  // ASCII before é
      {"\xC3\xA9", "Z", 1},
      {"\xC3\x91" "and\xC3\xBA", "\xC3\xB1" "AND\xC3\x9A", 0},  // Ñandú, ñANDÚ
      {"\xC5\x92uvre", "\xC5\x93UVRE", 0},  // Œ folds to œ
      {"\xC3\x97", "\xC3\xB7", -1},  // × does not fold to ÷
      {"X\xC3", "X\xC3\xA3", 0},  // a cut lead byte stands for itself, folded
      {"X\xC3", "X\xE3", 0},
      {"a\xC3\xA9" "b", "A\xC3\x89" "C", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " | " + c.B);
    EXPECT_EQ(CompareText(c.A, c.B), c.Result);
    EXPECT_EQ(CompareText(c.B, c.A), -c.Result);
    EXPECT_EQ(SameText(c.A, c.B), c.Result == 0);
  }
}

TEST(ComponentFreeNotification, TheComponentsPairedWhenOneGoesAreToldAndNoOthers) {
  using TPairs = std::function<void(TComponent& A, TComponent& B, TComponent& C)>;
  struct Case {
    const char* Name;
    TPairs Pair;
    std::vector<std::string> Heard;  // when B goes, then C
  } cases[] = {
      {"no pairs", [](TComponent&, TComponent&, TComponent&) {}, {}},
      {"A asks for B", [](TComponent& a, TComponent& b, TComponent&) { a.FreeNotification(&b); },
       {"A hears B"}},
      {"the one asked is told too", [](TComponent&, TComponent& b, TComponent& c) { b.FreeNotification(&c); },
       {"C hears B"}},
      {"asked twice, told once",
       [](TComponent& a, TComponent& b, TComponent&) {
         a.FreeNotification(&b);
         b.FreeNotification(&a);
       },
       {"A hears B"}},
      {"taken off by the one that asked",
       [](TComponent& a, TComponent& b, TComponent& c) {
         a.FreeNotification(&b);
         a.FreeNotification(&c);
         a.RemoveFreeNotification(&b);
       },
       {"A hears C"}},
      {"taken off by the other one",
       [](TComponent& a, TComponent& b, TComponent& c) {
         a.FreeNotification(&b);
         a.FreeNotification(&c);
         b.RemoveFreeNotification(&a);
       },
       {"A hears C"}},
      {"taken off and made again",
       [](TComponent& a, TComponent& b, TComponent&) {
         a.FreeNotification(&b);
         a.RemoveFreeNotification(&b);
         b.FreeNotification(&a);
       },
       {"A hears B"}},
      {"taken off where none was",
       [](TComponent& a, TComponent& b, TComponent& c) {
         c.RemoveFreeNotification(&a);
         a.FreeNotification(&b);
         c.RemoveFreeNotification(&b);
       },
       {"A hears B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> log;
    auto a = std::make_unique<TListener>(nullptr, "A", log);
    auto b = std::make_unique<TListener>(nullptr, "B", log);
    auto third = std::make_unique<TListener>(nullptr, "C", log);
    c.Pair(*a, *b, *third);
    b.reset();
    third.reset();
    EXPECT_EQ(log, c.Heard);
  }
}

TEST(ComponentFreeNotification, AnOwnerTellsItsOtherComponentsWhenOneGoes) {
  std::vector<std::string> log;
  TListener owner(nullptr, "Owner", log);
  auto* first = new TListener(&owner, "First", log);
  new TListener(&owner, "Second", log);
  TListener outside(nullptr, "Outside", log);
  first->FreeNotification(&outside);
  delete first;
  EXPECT_EQ(log, (std::vector<std::string>{"Outside hears First", "Second hears First", "Owner hears First"}));
  EXPECT_EQ(owner.ComponentCount(), 1);
}

}  // namespace
}  // namespace tarvel::data
