#pragma once
// TDataModuleTrans (global DataModuleTrans()): the operation header, line
// and assembly tables, all in the history folder.
//
// TransOpenFiles(Database, WithAssemblies) opens, in this order,
// PrefijoHistoria + SOperacionInv, SDetalleInv, SDetalleCompra,
// SDetalleVenta, SDetallePartes on Database (k7DataBaseIII when none; no
// database while an archived period is open), then, only WithAssemblies
// and when SEnsambles.DAT exists in the history folder, SEnsambles,
// SEnsamblesOrden, SEnsamblesDetalle and SEnsambleSeriales (no prefix).
//
// The line tables carry the calculated FDI_COSTOTOTAL (FTI_ITEMINVCalcFields).
// TRegBaseSerial is the row the serials window keeps per serial.

#include <cstdint>
#include <string>

#include "platform/data/Component.h"
#include "platform/data/DataSet.h"

namespace tarvel {
class TTarvelTable;
class TTarvelDatabase;
}  // namespace tarvel

namespace tarvel::shell {

struct TRegBaseSerial {
  std::uint8_t Stored = 0;
  std::string Text1;  // the serial
  std::string Text2;  // the warehouse code
  std::uint8_t Unavailable = 0;
};

class TDataModuleTrans : public data::TComponent {
 public:
  explicit TDataModuleTrans(data::TComponent* AOwner);
  ~TDataModuleTrans() override;  // DataModuleTransDestroy
  std::string ClassName() const override { return "TDataModuleTrans"; }

  TTarvelTable *FTI_OPERACIONINV, *FTI_ITEMINV, *FTI_ITEMSCOMP, *FTI_ITEMSVTA, *FTI_PARTES;
  TTarvelTable *FTE_ENSAMBLE, *FTE_ENSAMBLEORDEN, *FTE_ENSAMBLEDETALLE, *FTE_ENSAMBLESERIAL;
  TTarvelTable *FSOURCE_INV, *FSOURCE_CLIE, *FSOURCE_AUTO, *FSOURCE_VEN, *FSOURCE_DEP, *FSOURCE_ZON,
      *FCI_TURNOSCAJA;

  void TransOpenFiles(TTarvelDatabase* Database, bool WithAssemblies);
  void TransCloseFiles();

  // FDI_COSTOTOTAL: FDI_COSTOOPERACION for an adjustment (type 4), else
  // FDI_CANTIDAD x FDI_COSTOOPERACION as a Currency product (four
  // decimals, half to even).
  void FTI_ITEMINVCalcFields(data::TDataSet* DataSet);
};

TDataModuleTrans* DataModuleTrans();

}  // namespace tarvel::shell
