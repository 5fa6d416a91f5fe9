#pragma once
// The engine's data type and subtype for each field type of the dataset
// layer: what field definitions, packed parameters and custom-function
// results tell the engine. The way back, from the engine's codes to a
// field type, is ConvertFieldDefinition (ComponentRoutines.h).
//
//   field type                        data type   subtype
//   ftString, ftWideString            1 string    0
//   ftFixedChar                       1           31 fixed-width
//   ftGuid                            1           50
//   ftDate                            2 date      0
//   ftMemo, ftFmtMemo                 3 BLOB      22 memo
//   ftGraphic                         3           26
//   ftBlob, ftParadoxOle, ftDBaseOle,
//     ftTypedBinary, ftOraBlob,
//     ftOraClob                       3           0
//   ftBoolean                         4           0
//   ftSmallint                        5           0
//   ftInteger                         6           0
//   ftAutoInc                         6           29
//   ftFloat                           7           0
//   ftCurrency                        7           21 money
//   ftBCD                             8           0
//   ftBytes                           9           0
//   ftTime                            10          0
//   ftDateTime                        11          0
//   ftWord                            12          0
//   ftVarBytes                        15          0
//   ftCursor                          17          0
//   ftLargeint                        18          0
//   ftADT, ftArray, ftReference,
//     ftDataSet                       20, 21, 22, 23   0
//   ftUnknown, ftVariant, ftInterface,
//     ftIDispatch and every type
//     after ftGuid                    0           0 (no engine type)
//
// Pure function, thread-safe.

#include <cstdint>

#include "platform/data/Fields.h"

namespace tarvel {

struct TEngineFieldType {
  std::uint8_t DataType = 0;
  std::uint8_t SubType = 0;
};

TEngineFieldType EngineFieldType(data::TFieldType Type);

}  // namespace tarvel
