// Delimited import text of any content with any field delimiter: the
// tokenizer walks it to the end, always moving forward, and only engine
// errors leave it.
//
// Input: byte 0 the field delimiter; the rest the text (read up to its
// first zero byte, as the import does).
#include <string>

#include "engine/base/ErrorCodes.h"
#include "engine/expr/ImportParser.h"
#include "fuzz/FuzzSupport.h"

using namespace tarvel;
using namespace tarvel::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PrepareEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(Bytes + 1), Size - 1);
  RaisesEngineError([&] {
    TImportParser parser;
    parser.FFieldDelimiter = static_cast<char>(Bytes[0]);
    parser.FErrorCode = TARVEL_IMPORTERROR;
    parser.FErrorTableName = "fuzz";
    parser.FErrorContext = "import data";
    parser.SetExpression(text.c_str());
    const char* last = nullptr;
    // Every token but the end consumes at least one character.
    for (std::size_t steps = 0; steps <= text.size() + 1; ++steps) {
      const std::uint8_t token = parser.NextToken();
      (void)parser.TokenAsString();
      (void)parser.TokenLiteralString();
      (void)parser.CurColumn();
      (void)parser.CheckTokenSymbol("NULL");
      (void)parser.CheckTokenString("abc");
      if (token == TImportParser::tkEnd) return;
      if (token == TImportParser::tkLineFeed || token == TImportParser::tkCarriageReturn)
        parser.IncLine();
      if (parser.TokenPtr() == last) Finding("the tokenizer did not move forward");
      last = parser.TokenPtr();
    }
    Finding("more tokens than characters");
  });
  return 0;
}
