// TFieldConstantFilter (contract in FieldConstantFilter.h).

#include "engine/cursor/FieldConstantFilter.h"

#include <cstring>

#include "engine/cursor/DataCursor.h"
#include "engine/expr/ExpToken.h"

namespace tarvel {

namespace {

// The integer types the filter reads, with their stored widths.
int FieldConstantWidth(std::uint8_t Type) {
  switch (Type) {
    case dtSmallInt: case dtWord: return 2;
    case dtInteger: return 4;
    case dtLargeInt: return 8;
    default: return 0;
  }
}

// A value of Type at Bytes, widened as the comparison operators widen it.
std::int64_t FieldConstantValue(const std::uint8_t* Bytes, std::uint8_t Type) {
  switch (Type) {
    case dtSmallInt: {
      std::int16_t v;
      std::memcpy(&v, Bytes, sizeof v);
      return v;
    }
    case dtWord: {
      std::uint16_t v;
      std::memcpy(&v, Bytes, sizeof v);
      return v;
    }
    case dtLargeInt: {
      std::int64_t v;
      std::memcpy(&v, Bytes, sizeof v);
      return v;
    }
    default: {
      std::int32_t v;
      std::memcpy(&v, Bytes, sizeof v);
      return v;
    }
  }
}

}  // namespace

std::unique_ptr<TFieldConstantFilter> TFieldConstantFilter::Make(const TExpToken* Root,
                                                                 TDataCursor& Cursor) {
  auto filter = std::unique_ptr<TFieldConstantFilter>(new TFieldConstantFilter());
  if (!filter->Rebuild(Root, Cursor)) return nullptr;
  return filter;
}

bool TFieldConstantFilter::Rebuild(const TExpToken* Root, TDataCursor& Cursor) {
  FTests.clear();
  if (Root != nullptr && Add(*Root, Cursor)) return true;
  FTests.clear();
  return false;
}

bool TFieldConstantFilter::Add(const TExpToken& T, TDataCursor& Cursor) {
  // A field of the record, of an integer type, stored whole inside it; a
  // constant of an integer type.
  auto field = [&](const TExpToken* F, TComparison& C) {
    if (F == nullptr || F->FTokenType != etFIELD || F->FFieldNumber == 0) return false;
    const int width = FieldConstantWidth(F->FDataType);
    const TFieldDefinition* definition = Cursor.FilterFieldDefinition(F->FFieldNumber);
    if (width == 0 || definition == nullptr || definition->DataType != F->FDataType ||
        definition->DataSize != width || definition->FieldNum == kRecordIDFieldNum ||
        definition->FieldNum == kRecordHashFieldNum || definition->Offset < kRecordHeaderSize ||
        definition->Offset + 1 + width > Cursor.RecordSize())
      return false;
    C.Offset = definition->Offset;
    C.Type = F->FDataType;
    return true;
  };
  auto constant = [&](const TExpToken* K, TComparison& C) {
    if (K == nullptr || K->FTokenType != etCONST) return false;
    const int width = FieldConstantWidth(K->FDataType);
    if (width == 0) return false;
    C.ConstantNull = K->FIsNull;
    // Read as the operators read a token: zeros when its buffer is narrower.
    C.Constant = K->FValue != nullptr && K->FValueBufferSize >= width
                     ? FieldConstantValue(K->FValue, K->FDataType)
                     : 0;
    return true;
  };
  if (T.FTokenType == etBINARY && T.FTokenOperator == eoAND)
    return T.FLeftExpToken != nullptr && T.FRightExpToken != nullptr &&
           Add(*T.FLeftExpToken, Cursor) && Add(*T.FRightExpToken, Cursor);
  TTest test;
  if (T.FTokenType == etBINARY) {
    const std::uint8_t op = T.FTokenOperator & 0x7F;
    if (op < eoEQ || op > eoLE) return false;
    test.First.Op = op;
    if (field(T.FLeftExpToken, test.First)) {
      if (!constant(T.FRightExpToken, test.First)) return false;
    } else {
      test.First.FieldRight = true;
      if (!field(T.FRightExpToken, test.First) || !constant(T.FLeftExpToken, test.First))
        return false;
    }
  } else if (T.FTokenType == etEXTBINARY &&
             (T.FTokenOperator == eoBETWEEN || T.FTokenOperator == eoNOTBETWEEN)) {
    if (T.ArgumentCount() != 3) return false;
    test.Between = true;
    test.Negated = T.FTokenOperator == eoNOTBETWEEN;
    test.First.Op = eoGE;
    test.Second.Op = eoLE;
    if (!field(T.GetArgumentExpToken(0), test.First) ||
        !constant(T.GetArgumentExpToken(1), test.First) ||
        !field(T.GetArgumentExpToken(0), test.Second) ||
        !constant(T.GetArgumentExpToken(2), test.Second))
      return false;
  } else {
    return false;
  }
  FTests.push_back(test);
  return true;
}

bool TFieldConstantFilter::Compare(const TComparison& C, const std::uint8_t* Record) {
  const bool fieldNull = Record[C.Offset] == 0;
  if (fieldNull || C.ConstantNull) {
    const bool both = fieldNull && C.ConstantNull;
    switch (C.Op) {
      case eoEQ: case eoGE: case eoLE: return both;
      case eoNE: return !both;
      default: return false;
    }
  }
  const std::int64_t value = FieldConstantValue(Record + C.Offset + 1, C.Type);
  const std::int64_t left = C.FieldRight ? C.Constant : value;
  const std::int64_t right = C.FieldRight ? value : C.Constant;
  switch (C.Op) {
    case eoEQ: return left == right;
    case eoNE: return left != right;
    case eoGT: return left > right;
    case eoLT: return left < right;
    case eoGE: return left >= right;
    default: return left <= right;  // eoLE
  }
}

bool TFieldConstantFilter::Passes(const std::uint8_t* Record) const {
  for (const TTest& test : FTests) {
    bool passes = Compare(test.First, Record);
    if (test.Between) {
      passes = passes && Compare(test.Second, Record);
      if (test.Negated) passes = !passes;
    }
    if (!passes) return false;
  }
  return true;
}

}  // namespace tarvel
