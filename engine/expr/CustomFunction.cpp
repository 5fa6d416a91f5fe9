// The call of an application's custom function (eoCUSTOMFUNC).
//
// Parameter record handed to the function (ParamValues), one entry per
// parameter in order, with no gaps:
//
//   Offset        Width              Meaning
//   Offset(i)     1                  has-value: 0 NULL (or an empty text), 1 a value
//   Offset(i)+1   GetParamDataSize   the value as CopyParamValue writes it: the
//                                    value bytes of the argument, or for a BLOB
//                                    and a text of more than 512 characters a
//                                    reference of kParamBlobRefSize bytes (32-bit
//                                    length, then the address of the argument's
//                                    value buffer)
//
// Offset(0) = 0 and Offset(i+1) = Offset(i) + 1 + GetParamDataSize(i). The
// record's size is the sum of the entries, counted without wrapping; a
// record whose offsets or sizes do not fit the 16-bit Offset and DataSize
// of the parameter definitions cannot be described to the function and
// gives NULL without a call.
//
// Parameter definitions: one zero-filled 768-byte TFieldDefinition per
// parameter with FieldNum (position from 1), FieldName ("<table>_<field>_<n>"
// for a field argument, "Param_<n>" otherwise, at most 60 characters),
// DataType, SubType, DataSize (the GetParam* values), DataDecimals and
// Offset (of the has-value byte). The function receives an array of 1,024
// definition addresses of which the first ParamCount are set.
//
// The result buffer the function returns is a std::malloc block; it is
// copied into the token and freed here.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/BuiltinFunctions.h"
#include "engine/expr/CursorServices.h"
#include "engine/base/DataTypes.h"
#include "engine/base/FieldDefinition.h"

namespace tarvel {

namespace {

constexpr std::int32_t kParamDefinitionSlots = 1024;
constexpr std::size_t kMaxFieldNameLength = 60;

void SetNullResult(TExpToken& T) {
  T.FIsNull = true;
  if (T.FValue != nullptr && T.FDataSize > 0)
    std::memset(T.FValue, 0, static_cast<std::size_t>(std::min(T.FDataSize, T.FValueBufferSize)));
}

std::string ParamName(const TExpToken& Argument, std::int32_t Position) {
  std::string Name;
  if (Argument.FTokenType == etFIELD) {
    std::string Table = Argument.FSourceAlias;
    if (TSourceTableServices* Source = DataSourceTable(Argument))
      Table = Source->TableName();
    else if (TDataCursorServices* Cursor = DataSourceCursor(Argument))
      Table = Cursor->TableName();
    Name = Table + "_" + Argument.FFieldName + "_" + std::to_string(Position);
  } else {
    Name = "Param_" + std::to_string(Position);
  }
  if (Name.size() > kMaxFieldNameLength) Name.resize(kMaxFieldNameLength);
  return Name;
}

// Letters a to z in upper case; every other byte unchanged.
std::string UpperCaseName(std::string Name) {
  for (char& C : Name)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Name;
}

struct TFreeResult {
  void operator()(void* Block) const { std::free(Block); }
};

}  // namespace

void EvaluateCustomFunction(TExpToken& Token, std::uint8_t* RecordData, TClientData ClientData,
                            pEvaluateFieldCallback FieldCallback, std::int32_t LocaleID) {
  TDataEngine& Engine = GetDataEngine();
  if (Token.FFunctionDefinition == nullptr)
    Token.FFunctionDefinition = Engine.GetFunctionDefinitionByName(Token.FTokenLiteral);
  const TFunctionDefinition* Definition = Token.FFunctionDefinition;
  if (Definition == nullptr) return SetNullResult(Token);
  const std::int32_t ParamCount = Definition->ParamCount;
  // A call with fewer arguments than the definition has parameters cannot
  // fill the record.
  if (Token.ArgumentCount() < ParamCount) return SetNullResult(Token);
  for (std::int32_t i = 0; i < ParamCount; ++i) {
    TExpToken* Argument = Token.GetArgumentExpToken(i);
    if (Argument == nullptr) return SetNullResult(Token);
    EvaluateExpTokens(Argument, RecordData, ClientData, FieldCallback, LocaleID);
  }

  // The record's size and the layout, in wide arithmetic.
  std::size_t RecordSize = 0;
  for (std::int32_t i = 0; i < ParamCount; ++i) {
    const std::int32_t Size = Token.GetArgumentExpToken(i)->GetParamDataSize();
    if (Size < 0 || Size > 0xFFFF || RecordSize > 0xFFFF) return SetNullResult(Token);
    RecordSize += static_cast<std::size_t>(Size) + 1;
  }
  std::vector<std::uint8_t> Record(std::max<std::size_t>(RecordSize, 1), 0);
  std::vector<TFieldDefinition> Definitions(static_cast<std::size_t>(ParamCount));
  if (!Definitions.empty())  // a function without parameters has none
    std::memset(Definitions.data(), 0, Definitions.size() * sizeof(TFieldDefinition));
  std::vector<const void*> DefinitionSlots(kParamDefinitionSlots, nullptr);

  std::size_t Offset = 0;
  for (std::int32_t i = 0; i < ParamCount; ++i) {
    const TExpToken& Argument = *Token.GetArgumentExpToken(i);
    TFieldDefinition& D = Definitions[static_cast<std::size_t>(i)];
    const std::int32_t Size = Argument.GetParamDataSize();
    D.FieldNum = static_cast<std::uint16_t>(i + 1);
    const std::string Name = ParamName(Argument, i + 1);
    D.FieldName[0] = static_cast<std::uint8_t>(Name.size());
    std::memcpy(D.FieldName + 1, Name.data(), Name.size());
    D.DataType = Argument.GetParamDataType();
    D.SubType = Argument.GetParamSubType();
    D.DataSize = static_cast<std::uint16_t>(Size);
    D.DataDecimals = Argument.FDataDecimals;
    D.Offset = static_cast<std::uint16_t>(Offset);
    DefinitionSlots[static_cast<std::size_t>(i)] = &D;

    std::uint8_t* HasValue = Record.data() + Offset;
    std::uint8_t* Value = HasValue + 1;
    Argument.CopyParamValue(Value);
    if (Argument.FIsNull) {
      *HasValue = 0;
    } else if (D.DataType == dtString) {
      // A text without its trailing blanks (a fixed-length text keeps
      // them); an empty text has no value.
      std::size_t Length = 0;
      while (Length < static_cast<std::size_t>(Size) && Value[Length] != 0) ++Length;
      if (D.SubType != stFixedChar)
        while (Length > 0 && Value[Length - 1] == ' ') Value[--Length] = 0;
      *HasValue = Length > 0 ? 1 : 0;
    } else {
      *HasValue = 1;
    }
    Offset += static_cast<std::size_t>(Size) + 1;
  }

  std::int32_t ResultSize = 0;
  void* ResultBuffer = nullptr;
  try {
    Engine.CustomFunction(UpperCaseName(Token.FTokenLiteral),
                          static_cast<std::uint16_t>(ParamCount), DefinitionSlots.data(),
                          kParamDefinitionSlots - 1, Record.data(), Token.FDataType, Token.FSubType,
                          ResultSize, ResultBuffer);
  } catch (...) {
    // The function's own failure gives NULL and goes no further.
    std::free(ResultBuffer);
    return SetNullResult(Token);
  }
  const std::unique_ptr<void, TFreeResult> Result(ResultBuffer);
  if (Result == nullptr || ResultSize <= 0) return SetNullResult(Token);
  Token.SetDataSize(ResultSize);
  std::memcpy(Token.FValue, Result.get(), static_cast<std::size_t>(ResultSize));
}

}  // namespace tarvel
