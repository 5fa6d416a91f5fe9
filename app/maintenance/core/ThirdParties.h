#pragma once
// The third parties of the accounting package: clients and suppliers
// copied into its table "k7CAuxiliares" (DATA folder of the package), so
// that the vouchers it makes can name them. Existing third parties are
// never changed; only missing ones are added.
//
// Key of a third party: the digits '0'..'9' of the tax identifier
// (FC_RIF / FP_RIF), in order; a record whose key is empty is skipped.
// A new third party gets CODIGO (the key), DESCRIPCION, APERTURA (the
// start date), CONTACTO, DIRECCION (first address line), TELEFONOS, RIF,
// NIT from the record (prefix FC_ or FP_ + DESCRIPCION, FECHAINICIO,
// CONTACTO, DIRECCION1, TELEFONO, RIF, NIT), TIPO 2 for a client and 1 for
// a supplier, STATUS true. A supplier whose key a client already took is
// skipped: a third party keeps the first type given to it.
//
// Threads: main thread only.

#include <functional>
#include <string>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::maintenance {

inline constexpr const char* kThirdPartiesTable = "k7CAuxiliares";
inline constexpr int kThirdPartyClient = 2;
inline constexpr int kThirdPartySupplier = 1;

// The digits of Rif in order.
std::string ThirdPartyKey(const std::string& Rif);

// DirectorioContable + EmpresaContable + "DATA\" + "k7CAuxiliares.DAT".
std::string ThirdPartiesFile();

struct TThirdPartyHooks {
  // After each record: the share of Source's records visited (0..100).
  std::function<void(int Percent)> Meter;
  // After each record: true stops this walk and every later one.
  std::function<bool()> Cancel;
};

// Walks Source (open; clients with Prefix "FC_", suppliers "FP_") from its
// first record and adds to Terceros (open, keyed by CODIGO) each record
// whose key it lacks, with Tipo. Returns the number added; Cancelled is
// set when the cancel hook stopped the walk. Raises the dataset's errors
// (what was posted stays).
int CopyThirdParties(TTarvelTable& Source, const std::string& Prefix, int Tipo, TTarvelTable& Terceros,
                     const TThirdPartyHooks& Hooks, bool& Cancelled);

}  // namespace tarvel::maintenance
