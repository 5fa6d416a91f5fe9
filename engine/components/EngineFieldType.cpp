/*
 * Turns a dataset field type into the engine's pair of codes with a single switch that keeps no
 * state. Several field types share a pair, so detail is lost: ftMemo and ftFmtMemo both give
 * dtBlob with stMemo, and nothing in the result tells them apart.
 */
#include "engine/components/EngineFieldType.h"

#include "engine/base/DataTypes.h"

namespace tarvel {

TEngineFieldType EngineFieldType(data::TFieldType Type) {
  using namespace data;
  switch (Type) {
    case ftString: case ftWideString: return {dtString, stNone};
    case ftFixedChar: return {dtString, stFixedChar};
    case ftGuid: return {dtString, stGUID};
    case ftDate: return {dtDate, stNone};
    case ftMemo: case ftFmtMemo: return {dtBlob, stMemo};
    case ftGraphic: return {dtBlob, stGraphic};
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return {dtBlob, stNone};
    case ftBoolean: return {dtBoolean, stNone};
    case ftSmallint: return {dtSmallInt, stNone};
    case ftInteger: return {dtInteger, stNone};
    case ftAutoInc: return {dtInteger, stAutoInc};
    case ftFloat: return {dtFloat, stNone};
    case ftCurrency: return {dtFloat, stMoney};
    case ftBCD: return {dtBCD, stNone};
    case ftBytes: return {dtBytes, stNone};
    case ftTime: return {dtTime, stNone};
    case ftDateTime: return {dtTimeStamp, stNone};
    case ftWord: return {dtWord, stNone};
    case ftVarBytes: return {dtVarBytes, stNone};
    case ftCursor: return {17, stNone};
    case ftLargeint: return {dtLargeInt, stNone};
    case ftADT: return {20, stNone};
    case ftArray: return {21, stNone};
    case ftReference: return {22, stNone};
    case ftDataSet: return {23, stNone};
    // The empty braces take the struct's defaults, 0 and 0. A type newly added to the enumeration
    // therefore counts as having no engine type until it gets a case here.
    default: return {};
  }
}

}  // namespace tarvel
