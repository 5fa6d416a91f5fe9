#include "app/shell/core/LoginAttempts.h"

namespace tarvel::shell {

TAttemptOutcome TLoginAttempts::Fail() {
  if (FCount < 255) ++FCount;  // a byte in the window's state
  TAttemptOutcome o;
  o.LockOut = !CheckMode && FCount > 3 && TerminateOnFailure;
  o.OfferForgottenKey = ForgottenKeyAllowed && !AnswerMode && FCount == 3;
  return o;
}

void TLoginAttempts::StartAnswer() {
  AnswerMode = true;
  FCount = 1;
}

}  // namespace tarvel::shell
