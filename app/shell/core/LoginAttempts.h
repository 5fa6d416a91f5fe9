#pragma once
// The count of failed log-in checks and what each failure leads to: every
// failure is answered with a warning; the third (outside the forgotten-key
// answer) offers "&Olvido Clave" when the caller allows it; any failure
// past the third locks the program out, unless the window serves as a key
// prompt or the caller keeps the program running.

namespace tarvel::shell {

struct TAttemptOutcome {
  bool LockOut = false;            // warn, close the system tables, end the program
  bool OfferForgottenKey = false;  // show "&Olvido Clave"
};

class TLoginAttempts {
 public:
  bool CheckMode = false;
  bool TerminateOnFailure = true;
  bool ForgottenKeyAllowed = false;
  bool AnswerMode = false;

  // Counts one failure.
  TAttemptOutcome Fail();
  // The forgotten-key answer starts: the count becomes 1.
  void StartAnswer();
  int Count() const { return FCount; }

 private:
  int FCount = 0;
};

}  // namespace tarvel::shell
