// Filter expression texts of any content through the parser, the verifier,
// the packing, the folding and the evaluator, over a fixed set of records:
// the folded filter must select exactly the records the unfolded one
// selects.
//
// Input: byte 0 bit 0 the verifier's boolean transformation, bits 1 and 2
// no partial match and case-insensitive for a first folding that is only
// run (prefix matches and case-insensitive compares change the meaning on
// purpose), bits 3-5 a chain length k (when not 0 the text is repeated
// 4^(k+1) times, at most 256 KB, joined by OR, or by + when bit 7 is set);
// the rest the text. A filter that verifies is also packed and read back
// as a peer would. The folding compared is SQL's: no partial match, case
// kept. Every tree evaluated (unfolded and folded) is also laid out as a
// program of typed steps (TExpProgram) on a twin tree, which must leave
// every token as the tree walk leaves it and raise the same errors.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/ConvertError.h"
#include "engine/base/DataTypes.h"
#include "engine/base/EngineError.h"
#include "engine/expr/FloatErrors.h"
#include "engine/expr/ExpPacking.h"
#include "engine/expr/ExpProgram.h"
#include "engine/expr/ExpressionEvaluator.h"
#include "engine/expr/FilterFolding.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

namespace {

// Records with the values where types meet their limits, and one of NULLs.
const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = [] {
    std::vector<TRow> r(6);
    r[0].Str("Name", "Smith").Set<std::int32_t>("Qty", 7).Set<double>("Price", 9.0);
    r[0].Set<std::int16_t>("Active", 1).Str("Code", "C1");
    r[1].Str("Name", "jones").Set<std::int32_t>("Qty", -1).Set<double>("Price", -0.5);
    r[1].Set<std::int16_t>("Small", -32768).Set<std::uint16_t>("W", 65535);
    r[2].Set<std::int32_t>("Qty", 2147483647).Set<std::int16_t>("Small", 32767);
    r[2].Set<std::int64_t>("Big", INT64_MIN).Set<std::int16_t>("Active", 0);
    r[3].Str("Name", "smi").Str("Fixed", "ab   ").Set<std::int32_t>("OrderDate", 738000);
    r[3].Set<std::int32_t>("Start", 3600000).Set<double>("Stamp", 738000.0 * 86400000);
    r[4].Set<std::int32_t>("Qty", 0).Set<std::int64_t>("Big", 7).Set<double>("Price", 1e300);
    // r[5]: every field NULL.
    return r;
  }();
  return rows;
}

// Runs Body; true when it failed the way an evaluation may fail (an engine
// error, a floating-point error, a conversion error). Other exceptions are
// findings.
bool EvaluationFails(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const ETarvelEngineError&) {
    return true;
  } catch (const EInvalidOp&) {
    return true;
  } catch (const EOverflow&) {
    return true;
  } catch (const EConvertError&) {
    return true;
  } catch (const std::exception& e) {
    Finding(std::string("an evaluation threw ") + e.what());
  }
  return false;
}

// What an evaluation raised, as text ("" when nothing); an exception an
// evaluation may not raise is a finding.
std::string FailureOf(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const ETarvelEngineError& e) {
    return "engine error " + std::to_string(e.ErrorCode) + ": " + e.ErrorMessage;
  } catch (const EInvalidOp&) {
    return "invalid operation";
  } catch (const EOverflow&) {
    return "overflow";
  } catch (const EConvertError& e) {
    return std::string("conversion: ") + e.what();
  } catch (const std::exception& e) {
    Finding(std::string("an evaluation threw ") + e.what());
  }
  return "";
}

// Every token of a tree, operands and arguments after their token (no
// recursion: chained filters are deep).
std::vector<TExpToken*> TokensOf(TExpToken* Root) {
  std::vector<TExpToken*> out, pending{Root};
  while (!pending.empty()) {
    TExpToken* t = pending.back();
    pending.pop_back();
    if (t == nullptr) continue;
    out.push_back(t);
    for (auto it = t->FArgumentExpTokens.rbegin(); it != t->FArgumentExpTokens.rend(); ++it)
      pending.push_back(*it);
    pending.push_back(t->FRightExpToken);
    pending.push_back(t->FLeftExpToken);
  }
  return out;
}

// Whether a tree reads the clock or draws random numbers: two trees of it
// (or two foldings) then hold different values.
bool ReadsTheClock(TExpToken* Root) {
  for (const TExpToken* t : TokensOf(Root)) {
    switch (t->FTokenOperator) {
      case eoCURDATE: case eoCURTIME: case eoCURTIMESTAMP: case eoCURGUID: case eoRAND:
        return true;
      default:
        break;
    }
  }
  return false;
}

// Make builds the same tree twice: one is walked, the other run as a
// program, record by record and in two collations.
void CompareProgramWithWalk(const std::function<TTreePtr()>& Make) {
  TTreePtr walked = Make(), run = Make();
  if (!walked || !run) return;
  const TExpProgram program(run.get());
  const std::vector<TExpToken*> a = TokensOf(walked.get()), b = TokensOf(run.get());
  if (a.size() != b.size()) Finding("twin trees differ in shape");

  for (std::int32_t locale : {0, 0x0C0A}) {
    for (const TRow& row : Rows()) {
      TRow* data = const_cast<TRow*>(&row);
      const std::string walkError = FailureOf(
          [&] { EvaluateExpTokens(walked.get(), nullptr, data, &RowFieldCallback, locale); });
      const std::string runError =
          FailureOf([&] { program.Evaluate(nullptr, data, &RowFieldCallback, locale); });
      if (walkError != runError)
        Finding("the program raised \"" + runError + "\", the tree walk \"" + walkError + "\"");
      if (!walkError.empty()) continue;
      for (std::size_t i = 0; i < a.size(); ++i) {
        const TExpToken& x = *a[i];
        const TExpToken& y = *b[i];
        if (x.FIsNull != y.FIsNull || x.FInvalidValue != y.FInvalidValue ||
            x.FDataType != y.FDataType || x.FDataSize != y.FDataSize ||
            x.FDataDecimals != y.FDataDecimals || x.FValueBufferSize != y.FValueBufferSize ||
            (x.FValueBufferSize > 0 &&
             std::memcmp(x.FValue, y.FValue, static_cast<std::size_t>(x.FValueBufferSize)) != 0))
          Finding("the program left token " + std::to_string(i) + " (" + x.FTokenLiteral +
                  x.FFieldName + ") unlike the tree walk, record " +
                  std::to_string(&row - Rows().data() + 1));
      }
    }
  }
}

// The filter's answer for a record: selected, not selected, or an error.
enum class TAnswer { Selected, NotSelected, Error };

TAnswer Evaluate(TExpToken* Tree, const TRow& Row) {
  if (EvaluationFails([&] {
        EvaluateExpTokens(Tree, nullptr, const_cast<TRow*>(&Row), &RowFieldCallback, 0);
      }))
    return TAnswer::Error;
  if (Tree->FIsNull) return TAnswer::NotSelected;
  std::int16_t value = 0;
  std::memcpy(&value, Tree->FValue, sizeof(value));
  return value != 0 ? TAnswer::Selected : TAnswer::NotSelected;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 1) return 0;
  const bool transform = (Bytes[0] & 1) != 0;
  const bool noPartialMatch = (Bytes[0] & 2) != 0;
  const bool caseInsensitive = (Bytes[0] & 4) != 0;
  // The parser reads a text up to its zero byte.
  std::string text(reinterpret_cast<const char*>(Bytes + 1), Size - 1);
  text.resize(std::strlen(text.c_str()));
  // Long chains of one operator, as generated filters hold them.
  const int chain = (Bytes[0] >> 3) & 7;
  if (chain > 0 && !text.empty()) {
    const std::string joint = (Bytes[0] & 0x80) != 0 ? " + " : " OR ";
    // 16 .. 65,536 copies, within 256 KB of text so that one run stays short.
    const std::size_t copies = std::min(std::size_t{1} << (2 * chain + 2),
                                        std::size_t{256 * 1024} / (text.size() + joint.size()));
    std::string chained;
    chained.reserve(copies * (text.size() + joint.size()));
    for (std::size_t i = 0; i < copies; ++i) {
      if (i > 0) chained += joint;
      chained += text;
    }
    text = std::move(chained);
  }
  TTreePtr source;
  if (RaisesEngineError([&] { source = ParseExpression(text); }) || !source) return 0;
  if (RaisesEngineError([&] { VerifyExpression(source.get(), transform); })) return 0;
  const auto makeSource = [&] {
    TTreePtr tree = ParseExpression(text);
    VerifyExpression(tree.get(), transform);
    return tree;
  };
  // The same folding of a fresh tree (its field-free parts already computed
  // once, so it does not fail).
  const auto makeFolded = [&](bool noPartial, bool ci) {
    return [&, noPartial, ci] {
      TTreePtr tree = makeSource();
      TRow none;
      return TTreePtr(FoldExpTokens(tree.get(), &none, &RowFieldCallback, noPartial, ci, 0));
    };
  };
  const bool twins = !ReadsTheClock(source.get());
  if (twins) CompareProgramWithWalk(makeSource);
  // A filter that verifies can be sent to a peer, which reads it back.
  {
    TBytes packed;
    if (RaisesEngineError([&] { CopyExpTokensToBuffer(source.get(), packed); }))
      Finding("a verified filter cannot be packed");
    TExpToken* received = nullptr;
    const std::string refusal =
        EngineErrorOf([&] { CopyExpTokensFromBuffer(packed, received, false); });
    TTreePtr free(received);
    if (!refusal.empty()) Finding("a verified filter, packed, is refused by its reader: " + refusal);
  }
  // Folding as the filter of a cursor asks for it (trailing "*" in an
  // equality becomes a prefix match, case-insensitive equality when asked):
  // that changes the meaning on purpose, so it is only run.
  TTreePtr folded;
  if (!noPartialMatch || caseInsensitive) {
    if (!EvaluationFails([&] {
          TRow none;
          folded.reset(FoldExpTokens(source.get(), &none, &RowFieldCallback, noPartialMatch,
                                     caseInsensitive, 0));
        })) {
      for (const TRow& row : Rows()) (void)Evaluate(folded.get(), row);
      if (twins) CompareProgramWithWalk(makeFolded(noPartialMatch, caseInsensitive));
    }
  }
  // Folding as SQL asks for it must keep the meaning. A field-free part
  // that fails to compute fails the folding.
  if (EvaluationFails([&] {
        TRow none;
        folded.reset(FoldExpTokens(source.get(), &none, &RowFieldCallback, true, false, 0));
      }))
    return 0;
  if (!folded) return 0;
  if (twins) CompareProgramWithWalk(makeFolded(true, false));
  for (const TRow& row : Rows()) {
    const TAnswer unfolded = Evaluate(source.get(), row);
    const TAnswer answer = Evaluate(folded.get(), row);
    if (source->FDataType != dtBoolean || unfolded == TAnswer::Error) continue;
    if (answer != unfolded)
      Finding("folding changed the filter's answer for record " +
              std::to_string(&row - Rows().data() + 1) + ": " +
              (unfolded == TAnswer::Selected ? "selected" : "not selected") + " unfolded, " +
              (answer == TAnswer::Selected     ? "selected"
               : answer == TAnswer::NotSelected ? "not selected"
                                                : "an error") +
              " folded");
  }
  return 0;
}
