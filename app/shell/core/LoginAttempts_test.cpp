/*
 * Runs failure after failure through TLoginAttempts and checks what each one leads to. Outcomes
 * turns a run of Fail calls into a string of one letter per failure, which the first test compares
 * for five settings of the caller's flags. The second test follows the count across StartAnswer.
 */
#include "app/shell/core/LoginAttempts.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::shell {
namespace {

// "o" nothing but the warning, "F" offers the forgotten key, "L" locks out.
std::string Outcomes(TLoginAttempts a, int failures) {
  std::string s;
  for (int i = 0; i < failures; ++i) {
    const TAttemptOutcome o = a.Fail();
    // A "?" would mean lock-out and offer together; no expected string holds one, since the offer
    // needs a count of exactly 3 and the lock-out a count above 3.
    s += o.LockOut ? (o.OfferForgottenKey ? "?" : "L") : (o.OfferForgottenKey ? "F" : "o");
  }
  return s;
}

TEST(LoginAttemptsTest, OutcomesOfEachFailure) {
  struct TCase {
    const char* What;
    bool CheckMode, Terminate, Forgotten, Answer;
    const char* Expected;
  };
  const TCase cases[] = {
      {"session start", false, true, true, false, "ooFLL"},
      {"no forgotten key", false, true, false, false, "oooLL"},
      {"key prompt: never locks", true, true, true, false, "ooFoo"},
      {"program kept running", false, false, true, false, "ooFoo"},
      {"answering: no second offer", false, true, true, true, "oooLL"},
  };
  for (const TCase& c : cases) {
    TLoginAttempts a;
    a.CheckMode = c.CheckMode;
    a.TerminateOnFailure = c.Terminate;
    a.ForgottenKeyAllowed = c.Forgotten;
    a.AnswerMode = c.Answer;
    EXPECT_EQ(Outcomes(a, 5), c.Expected) << c.What;
  }
}

TEST(LoginAttemptsTest, AnswerRestartsTheCountAtOne) {
  TLoginAttempts a;
  a.ForgottenKeyAllowed = true;
  for (int i = 0; i < 3; ++i) a.Fail();
  // The restart at 1 leaves two more failures before the lock-out: 2, 3, then 4 locks.
  a.StartAnswer();
  EXPECT_EQ(a.Count(), 1);
  EXPECT_FALSE(a.Fail().LockOut);  // 2
  EXPECT_FALSE(a.Fail().LockOut);  // 3, and no second offer
  EXPECT_TRUE(a.Fail().LockOut);   // 4
}

}  // namespace
}  // namespace tarvel::shell
