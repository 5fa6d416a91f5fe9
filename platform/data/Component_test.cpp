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
