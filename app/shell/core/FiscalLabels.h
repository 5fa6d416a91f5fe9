#pragma once
// The labels of the two taxpayer numbers: IdentidadFiscal1 captions the
// second taxpayer number (FE_NIT), IdentidadFiscal2 the taxpayer number
// (FE_RIF). Program-wide texts, loaded from the system parameters at
// log-in and after the parameters are saved; until then the initial ones.
//
// Threads: main thread only.

#include <string>

namespace tarvel::shell {

struct TFiscalLabels {
  std::string IdentidadFiscal1 = "N.I.T.";
  std::string IdentidadFiscal2 = "R.I.F.";
};
TFiscalLabels& FiscalLabels();

}  // namespace tarvel::shell
