#pragma once
// The demo company's master data for the record editors and the
// information windows: the rows of the field configuration tables (one per
// master field), a few zones and sellers, the general screen layouts
// "FMASTER" + 00 to 11 + ".SYS", the SQL search field lists of clients and
// items, and as many clients as a test or a benchmark asks for.
//
// MakeDemoCompany (DemoCompany.h) writes the rows into empty tables through
// MasterDemoWriters and the files when they are missing; FillDemoClients is called by tests and the
// benchmarks on a made company.

#include <string>
#include <utility>
#include <vector>

namespace tarvel {
class TTarvelTable;
}

namespace tarvel::shell {

struct TTableLayout;
struct TDemoWriter;

// The information windows' form numbers and their master tables' base
// names (00 categories ... 11 beneficiaries).
const std::vector<std::pair<int, std::string>>& DemoLayoutForms();

// The title of a master field in the demo ("FC_LIMITECREDITO" ->
// "Límite de crédito"; unknown names: the part after the prefix,
// capitalised).
std::string DemoFieldTitle(const std::string& FieldName);

// The writers of the master data (DemoCompany.h): one row per master field
// in each field configuration table (FS_EDIT false for the primary key's
// field, FS_INFOTITLE for the description, look-ups for the clients' zone
// and seller and the items' category), five zones "01".."05", three
// sellers "V01".."V03" and three item categories "CAT01".."CAT03".
std::vector<TDemoWriter> MasterDemoWriters();

// The text of the general layout of a form (Windows-1252 bytes, CR LF).
std::string DemoLayoutText(int FormNumber, const TTableLayout& Master);

// Writes, under the native installation folder, the general layouts into
// "Empre001\UsersConfig\" and "Sclientes.SQL" and "Sinventario.SQL" (with
// the table-name suffix) into "Empre001\Data\", and the four fiscal person
// types "FISCAL\SPersRetencion.TXT" there, each only when missing.
// Returns the names written.
std::vector<std::string> WriteDemoFiles(const std::string& Folder);

// The description of demo client Number (from 1): a first name and one or
// two surnames ("Juan Perez", "Ana Lopez Gil", "Mary O'Neil"...).
std::string DemoClientName(int Number);

// Appends Count clients to "Sclientes.DAT" of the demo company in the
// native folder Folder, numbered after those it holds: code "C" + six
// digits, zone "01".."05" (every 97th "99", a zone that does not exist),
// seller, credit days, limit, date, status, type. Uses its own session.
void FillDemoClients(const std::string& Folder, int Count);

}  // namespace tarvel::shell
