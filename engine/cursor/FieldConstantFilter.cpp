// TFieldConstantFilter (contract in FieldConstantFilter.h).

#include "engine/cursor/FieldConstantFilter.h"

#include <algorithm>
#include <cstring>

#include "engine/base/LocaleCompare.h"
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

// The stored width of a date, a time or a boolean (0 for other types).
int OwnTypeWidth(std::uint8_t Type) {
  switch (Type) {
    case dtDate: case dtTime: return 4;
    case dtBoolean: return 2;
    default: return 0;
  }
}

// The text of a constant as the operators read it: up to its first zero
// within its size (its buffer when the size is not set), else that span.
std::string ConstantText(const TExpToken& K) {
  if (K.FValue == nullptr || K.FValueBufferSize <= 0) return {};
  std::int32_t span = K.FDataSize > 0 ? K.FDataSize : K.FValueBufferSize;
  span = std::min(span, K.FValueBufferSize);
  const char* text = reinterpret_cast<const char*>(K.FValue);
  return std::string(text, strnlen(text, static_cast<std::size_t>(span)));
}

bool TestOrder(std::uint8_t Op, int Order) {
  switch (Op) {
    case eoEQ: return Order == 0;
    case eoNE: return Order != 0;
    case eoGT: return Order > 0;
    case eoLT: return Order < 0;
    case eoGE: return Order >= 0;
    default: return Order <= 0;  // eoLE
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
    case dtBoolean: {
      std::uint16_t v;
      std::memcpy(&v, Bytes, sizeof v);
      return v != 0 ? 1 : 0;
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

std::unique_ptr<TFieldConstantFilter> TFieldConstantFilter::MakeLeading(const TExpToken* Root,
                                                                        TDataCursor& Cursor,
                                                                        bool& Whole) {
  Whole = false;
  if (Root == nullptr) return nullptr;
  auto filter = std::unique_ptr<TFieldConstantFilter>(new TFieldConstantFilter());
  Whole = filter->AddLeading(*Root, Cursor);
  if (filter->FTests.empty()) {
    Whole = false;
    return nullptr;
  }
  return filter;
}

bool TFieldConstantFilter::Rebuild(const TExpToken* Root, TDataCursor& Cursor) {
  FTests.clear();
  if (Root != nullptr && Add(*Root, Cursor)) return true;
  FTests.clear();
  return false;
}

bool TFieldConstantFilter::AddLeading(const TExpToken& T, TDataCursor& Cursor) {
  if (T.FTokenType == etBINARY && T.FTokenOperator == eoAND) {
    if (T.FLeftExpToken == nullptr || T.FRightExpToken == nullptr) return false;
    return AddLeading(*T.FLeftExpToken, Cursor) && AddLeading(*T.FRightExpToken, Cursor);
  }
  // A conjunct is taken whole or not at all.
  const std::size_t before = FTests.size();
  if (Add(T, Cursor)) return true;
  FTests.resize(before);
  return false;
}

// A constant the field's value is compared with as the operators compare
// them: an integer with an integer field, a date, time, boolean or text of
// the field's own type.
bool TFieldConstantFilter::ReadConstant(const TExpToken* K, TComparison& C) {
  if (K == nullptr || K->FTokenType != etCONST) return false;
  C.ConstantToken = K;
  C.ConstantNull = K->FIsNull;
  if (C.Kind == kText) {
    if (K->FDataType != dtString) return false;
    C.Text = ConstantText(*K);
    return true;
  }
  int width = FieldConstantWidth(K->FDataType);
  if (FieldConstantWidth(C.Type) == 0) {
    if (K->FDataType != C.Type) return false;
    width = OwnTypeWidth(K->FDataType);
  }
  if (width == 0) return false;
  // Read as the operators read a token: zeros when its buffer is narrower.
  C.Constant = K->FValue != nullptr && K->FValueBufferSize >= width
                   ? FieldConstantValue(K->FValue, K->FDataType)
                   : 0;
  return true;
}

bool TFieldConstantFilter::Rebind() {
  for (TTest& test : FTests) {
    if (!ReadConstant(test.First.ConstantToken, test.First) ||
        (test.Between && !ReadConstant(test.Second.ConstantToken, test.Second))) {
      FTests.clear();
      return false;
    }
  }
  return true;
}

bool TFieldConstantFilter::Add(const TExpToken& T, TDataCursor& Cursor) {
  // Texts are compared here under the standard order only.
  const bool standardOrder = Cursor.LocaleIDValue() == 0;
  // A field of the record of a type read here, stored whole inside it.
  auto field = [&](const TExpToken* F, TComparison& C) {
    if (F == nullptr || F->FTokenType != etFIELD || F->FFieldNumber == 0) return false;
    const TFieldDefinition* definition = Cursor.FilterFieldDefinition(F->FFieldNumber);
    if (definition == nullptr || definition->DataType != F->FDataType ||
        definition->FieldNum == kRecordIDFieldNum || definition->FieldNum == kRecordHashFieldNum ||
        definition->Offset < kRecordHeaderSize)
      return false;
    int width = FieldConstantWidth(F->FDataType);
    TKind kind = kNumber;
    if (width == 0) width = OwnTypeWidth(F->FDataType);
    if (F->FDataType == dtBoolean) kind = kBoolean;
    if (F->FDataType == dtString && standardOrder) {
      width = definition->DataSize;
      kind = kText;
    }
    if (width <= 0 || definition->DataSize != width ||
        definition->Offset + 1 + width > Cursor.RecordSize())
      return false;
    C.Offset = definition->Offset;
    C.Size = static_cast<std::uint16_t>(width);
    C.Type = F->FDataType;
    C.Kind = kind;
    return true;
  };
  if (T.FTokenType == etBINARY && T.FTokenOperator == eoAND)
    return T.FLeftExpToken != nullptr && T.FRightExpToken != nullptr &&
           Add(*T.FLeftExpToken, Cursor) && Add(*T.FRightExpToken, Cursor);
  TTest test;
  if (T.FTokenType == etBINARY || T.FTokenType == etCOMPARE) {
    const bool compareToken = T.FTokenType == etCOMPARE;
    // A compare token knows = and <> alone (any other operator answers
    // false); a binary one ignores the operator's high bit.
    const std::uint8_t op = compareToken ? T.FTokenOperator : (T.FTokenOperator & 0x7F);
    if (compareToken ? (op != eoEQ && op != eoNE) : (op < eoEQ || op > eoLE)) return false;
    test.First.Op = op;
    if (field(T.FLeftExpToken, test.First)) {
      if (!ReadConstant(T.FRightExpToken, test.First)) return false;
    } else {
      test.First.FieldRight = true;
      if (!field(T.FRightExpToken, test.First) || !ReadConstant(T.FLeftExpToken, test.First))
        return false;
    }
    // Booleans are only equal or not.
    if (test.First.Kind == kBoolean && op != eoEQ && op != eoNE) return false;
    if (compareToken) {
      // A compare token of a text field with a text; its left operand
      // decides the kind, which is then the field's or the constant's.
      if (test.First.Kind != kText) return false;
      test.First.CompareToken = true;
      test.First.CaseInsensitive = T.FCaseInsensitive;
      test.First.PartialLength = static_cast<std::uint16_t>(T.FPartialLength);
    }
  } else if (T.FTokenType == etEXTBINARY &&
             (T.FTokenOperator == eoBETWEEN || T.FTokenOperator == eoNOTBETWEEN)) {
    if (T.ArgumentCount() != 3) return false;
    test.Between = true;
    test.Negated = T.FTokenOperator == eoNOTBETWEEN;
    test.First.Op = eoGE;
    test.Second.Op = eoLE;
    if (!field(T.GetArgumentExpToken(0), test.First) ||
        !ReadConstant(T.GetArgumentExpToken(1), test.First) ||
        !field(T.GetArgumentExpToken(0), test.Second) ||
        !ReadConstant(T.GetArgumentExpToken(2), test.Second) || test.First.Kind == kBoolean)
      return false;
  } else {
    return false;
  }
  FTests.push_back(std::move(test));
  return true;
}

bool TFieldConstantFilter::CompareText(const TComparison& C, const std::uint8_t* Record) {
  const bool fieldNull = Record[C.Offset] == 0;
  const char* stored = reinterpret_cast<const char*>(Record + C.Offset + 1);
  const std::size_t length = strnlen(stored, C.Size);
  if (C.CompareToken) {
    // Equal when both are NULL, unequal when one is; else the texts.
    bool equal;
    if (fieldNull || C.ConstantNull) {
      equal = fieldNull && C.ConstantNull;
    } else {
      const bool fieldLeft = !C.FieldRight;
      equal = (fieldLeft ? StandardCompareStr(stored, length, C.Text.data(), C.Text.size(),
                                              C.CaseInsensitive, C.PartialLength)
                         : StandardCompareStr(C.Text.data(), C.Text.size(), stored, length,
                                              C.CaseInsensitive, C.PartialLength)) == 0;
    }
    return C.Op == eoEQ ? equal : !equal;
  }
  // Texts are ordered whatever their null flags; = and <> look at them.
  if (C.Op != eoGT && C.Op != eoLT && C.Op != eoGE && C.Op != eoLE &&
      (fieldNull || C.ConstantNull)) {
    const bool both = fieldNull && C.ConstantNull;
    return C.Op == eoEQ ? both : !both;
  }
  const int order = C.FieldRight
                        ? StandardCompareStr(C.Text.data(), C.Text.size(), stored, length, false, 0)
                        : StandardCompareStr(stored, length, C.Text.data(), C.Text.size(), false, 0);
  return TestOrder(C.Op, order);
}

bool TFieldConstantFilter::Compare(const TComparison& C, const std::uint8_t* Record) {
  if (C.Kind == kText) return CompareText(C, Record);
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
  return TestOrder(C.Op, left < right ? -1 : (right < left ? 1 : 0));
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
