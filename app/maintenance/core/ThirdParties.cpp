/*
 * Copies missing clients and suppliers into the accounting package's third-party table, one source
 * record at a time. A tax identifier is reduced to its digits, and that key decides whether the
 * record is inserted or passed over. The Cancelled flag carries over between walks, so a call that
 * receives it already set copies nothing.
 */
#include "app/maintenance/core/ThirdParties.h"

#include "app/maintenance/core/AccountingAccess.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"

namespace tarvel::maintenance {

std::string ThirdPartyKey(const std::string& Rif) {
  std::string key;
  // Leading zeros stay: "J-00123-4" gives "001234".
  for (const char c : Rif)
    if (c >= '0' && c <= '9') key += c;
  return key;
}

std::string ThirdPartiesFile() { return AccountingDataFolder() + kThirdPartiesTable + ".DAT"; }

int CopyThirdParties(TTarvelTable& Source, const std::string& Prefix, int Tipo, TTarvelTable& Terceros,
                     const TThirdPartyHooks& Hooks, bool& Cancelled) {
  int added = 0;
  const int count = Source.RecordCount();
  int visited = 0;
  auto text = [&](const char* Suffix) { return Source.FieldByName(Prefix + Suffix)->AsString(); };
  for (Source.First(); !Source.Eof() && !Cancelled; Source.Next()) {
    const std::string rif = text("RIF");
    const std::string key = ThirdPartyKey(rif);
    // Records posted earlier in this walk are searched too, so a second source record with the
    // same digits is skipped.
    if (!key.empty() && !Terceros.FindKey({data::TVariant::FromString(key)})) {
      Terceros.Insert();
      try {
        Terceros.FieldByName("CODIGO")->SetAsString(key);
        Terceros.FieldByName("DESCRIPCION")->SetAsString(text("DESCRIPCION"));
        if (data::TField* start = Source.FieldByName(Prefix + "FECHAINICIO"); !start->IsNull())
          Terceros.FieldByName("APERTURA")->SetAsDateTime(start->AsDateTime());
        Terceros.FieldByName("CONTACTO")->SetAsString(text("CONTACTO"));
        Terceros.FieldByName("DIRECCION")->SetAsString(text("DIRECCION1"));
        Terceros.FieldByName("TELEFONOS")->SetAsString(text("TELEFONO"));
        Terceros.FieldByName("RIF")->SetAsString(rif);
        Terceros.FieldByName("NIT")->SetAsString(text("NIT"));
        Terceros.FieldByName("TIPO")->SetAsInteger(Tipo);
        Terceros.FieldByName("STATUS")->SetAsBoolean(true);
        Terceros.Post();
      } catch (...) {
        // Drops the half-filled insert before the error goes on to the caller.
        Terceros.Cancel();
        throw;
      }
      ++added;
    }
    ++visited;
    // Skipped records count as visited; 3 of 8 gives 37, since integer division drops the
    // fraction.
    if (Hooks.Meter) Hooks.Meter(count > 0 ? visited * 100 / count : 100);
    if (Hooks.Cancel && Hooks.Cancel()) Cancelled = true;
  }
  return added;
}

}  // namespace tarvel::maintenance
