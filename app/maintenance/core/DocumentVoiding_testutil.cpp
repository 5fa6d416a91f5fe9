/*
 * Builds test documents directly in table files, runs a voiding on them and reads the tables back.
 * AddRow and EditRow do the writing through PutValues, and AddDocument, AddLine, AddItem and
 * SetStock are AddRow calls with default field values. A test needs the number AddDocument
 * returns, because lines, payments and Void all take it as Operation. The helpers open a table for
 * their own call and share no cursor, so state passes between them only through the files. The
 * dumps turn tables into text, so that two states can be compared as strings.
 */
#include "app/maintenance/core/DocumentVoiding_testutil.h"

#include <functional>

#include "app/shell/core/SessionSettings.h"
#include "app/shell/core/ShellSettings.h"
#include "app/shell/data/EngineTables.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"
#include "platform/os/FileOps.h"
#include "platform/os/PathText.h"

namespace tarvel::maintenance::testing {

using data::TVariant;

// The base fixture is set up first, then the session settings are overwritten. The period covers
// the whole of 2010, written day first, so the default issue date in AddDocument, 10 March 2010,
// falls inside it. A test that overrides FTI_FECHAEMISION with another year leaves this period.
void VoidingFixture::SetUp() {
  OperationFixture::SetUp();
  auto& s = shell::SessionSettings();
  s.FechaInicioPeriodo = "01/01/2010";
  s.FechaFinPeriodo = "31/12/2010";
  s.MonedaDefecto = "1";
  s.NoUseEstadisticas = false;
}

double VoidingFixture::Day(int Year, int Month, int Day) {
  TDateTime d = 0;
  TryEncodeDate(Year, Month, Day, d);
  return d;
}

namespace {
// The table must already be in append or edit state, and the caller posts afterwards.
void PutValues(TTarvelTable& t, const TFieldValues& Values) {
  for (const auto& [name, value] : Values) t.FieldByName(name)->SetValue(value);
}
}  // namespace

int VoidingFixture::AddRow(const std::string& File, const TFieldValues& Values, const std::string& Autoinc) {
  auto t = Open(File);
  t->Append();
  PutValues(*t, Values);
  t->Post();
  // The number is read from the same open table, whose cursor is still on the row just posted.
  // Without an Autoinc name the result is 0, which is no row number.
  return Autoinc.empty() ? 0 : t->FieldByName(Autoinc)->AsInteger();
}

void VoidingFixture::EditRow(const std::string& File, const std::string& Index, const std::vector<TVariant>& Key,
                             const TFieldValues& Values) {
  auto t = Open(File, Index);
  // A fatal assertion ends only this helper, not the test that called it, so later statements of
  // the test still run after a missing row. It also requires a void function, which is why the
  // readers below report a missing row through their return value instead.
  ASSERT_TRUE(t->FindKey(Key)) << File;
  t->Edit();
  PutValues(*t, Values);
  t->Post();
}

int VoidingFixture::AddDocument(int Type, const std::string& Number, const std::string& Responsible,
                                const TFieldValues& Values) {
  TFieldValues v{{"FTI_TIPO", Type},
                 {"FTI_UNO", 1},
                 {"FTI_STATUS", 1},
                 {"FTI_DOCUMENTO", Number},
                 {"FTI_RESPONSABLE", Responsible},
                 {"FTI_PERSONACONTACTO", std::string("Contacto")},
                 {"FTI_FECHAEMISION", TVariant::FromDate(Day(2010, 3, 10))},
                 {"FTI_VISIBLE", true},
                 {"FTI_DEPOSITOSOURCE", 1},
                 {"FTI_MONEDA", 1},
                 {"FTI_MONEDAPAGO", 1}};
  // Overrides are applied last: a name already in v replaces its default, and a new name adds a
  // field. Passing FTI_STATUS 2, for example, leaves one FTI_STATUS entry, holding 2.
  for (const auto& [name, value] : Values) v[name] = value;
  return AddRow("SOperacionInv.DAT", v, "FTI_AUTOINCREMENT");
}

void VoidingFixture::SetBlob(const std::string& File, const std::string& Index, const std::vector<TVariant>& Key,
                             const std::string& Field, const std::string& Bytes) {
  auto t = Open(File, Index);
  ASSERT_TRUE(t->FindKey(Key)) << File;
  t->Edit();
  shell::WriteBlob(*t, Field, Bytes);
  t->Post();
}

std::string VoidingFixture::Blob(const std::string& File, const std::string& Index, const std::vector<TVariant>& Key,
                                 const std::string& Field) {
  auto t = Open(File, Index);
  // The marker keeps a missing row apart from a row whose BLOB is empty.
  if (!t->FindKey(Key)) return "<none>";
  return shell::ReadBlob(*t, Field);
}

void VoidingFixture::SetPayments(int Operation, const std::vector<records::TPaymentEntry>& Entries) {
  records::TPaymentEntries all{};
  // Entries fill the slots from index 0 and the rest stay value-initialised, so Entries must not
  // hold more than TPaymentEntries has room for.
  for (std::size_t i = 0; i < Entries.size(); ++i) all[i] = Entries[i];
  const std::vector<std::uint8_t> bytes = records::EncodePaymentEntries(all);
  SetBlob("SOperacionInv.DAT", "", {TVariant(Operation)}, "FTI_FORMADEPAGO", std::string(bytes.begin(), bytes.end()));
}

int VoidingFixture::AddLine(const std::string& File, int Operation, const std::string& Number, const std::string& Code,
                            const TFieldValues& Values) {
  // The line is tied to its header by FDI_OPERACION_AUTOINCREMENT, so Operation should be the
  // number AddDocument returned. Number is only copied into the line and is not checked against
  // the header.
  TFieldValues v{{"FDI_OPERACION_AUTOINCREMENT", Operation},
                 {"FDI_DOCUMENTO", Number},
                 {"FDI_CODIGO", Code},
                 {"FDI_CANTIDAD", 1.0},
                 {"FDI_UNDDESCARGA", 1.0},
                 {"FDI_VISIBLE", true},
                 {"FDI_STATUS", 1},
                 {"FDI_DEPOSITOSOURCE", 1},
                 {"FDI_SERIALNUMBER", 1}};
  for (const auto& [name, value] : Values) v[name] = value;
  return AddRow(File, v, "FDI_AUTOINCREMENT");
}

void VoidingFixture::AddItem(const std::string& Code, int Classification, int Handling, const TFieldValues& Values) {
  TFieldValues v{{"FI_CODIGO", Code},
                 {"FI_DESCRIPCION", "Artículo " + Code},
                 {"FI_CATEGORIA", std::string("VCAT")},
                 {"FI_CLASIFICACION", Classification},
                 {"FI_MANEJOINVENTARIO", Handling}};
  for (const auto& [name, value] : Values) v[name] = value;
  AddRow("Sinventario.DAT", v);
}

void VoidingFixture::SetStock(const std::string& Code, const std::string& Warehouse, double Units) {
  // This appends and never looks for an existing row, so use it for a pair of Code and Warehouse
  // that has none yet. FT_TIPO 4 must match the key StockOf searches with.
  AddRow("SinvDep.DAT", {{"FT_TIPO", 4},
                         {"FT_CODIGOPRODUCTO", Code},
                         {"FT_CODIGODEPOSITO", Warehouse},
                         {"FT_EXISTENCIA", Units},
                         {"FT_VISIBLE", true}});
}

double VoidingFixture::StockOf(const std::string& Code, const std::string& Warehouse, const std::string& Field) {
  auto t = Open("SinvDep.DAT");
  if (!t->FindKey({TVariant(4), TVariant(Code), TVariant(Warehouse)})) return -1;
  return t->FieldByName(Field)->AsFloat();
}

void VoidingFixture::AddStatisticsRow(const std::string& Kind, const std::string& Code) {
  auto t = Open("SFixed.DAT");
  // An existing row is reused with its key fields untouched, so calling this again resets the
  // block to zero bytes and adds no second row.
  if (t->FindKey({TVariant(Kind), TVariant(Code)})) {
    t->Edit();
  } else {
    t->Append();
    t->FieldByName("FX_TIPO")->SetAsString(Kind);
    t->FieldByName("FX_CODIGO")->SetAsString(Code);
  }
  shell::WriteBlob(*t, "FX_ESTADISTICA", std::string(kStatisticsBlockSize, '\0'));
  t->Post();
}

double VoidingFixture::CurrentStat(const std::string& Kind, const std::string& Code, int Column) {
  return StatisticsValue(Blob("SFixed.DAT", "", {TVariant(Kind), TVariant(Code)}, "FX_ESTADISTICA"),
                         kCurrentPeriodFirstValue + Column);
}

std::string VoidingFixture::ValueOf(const std::string& File, const std::string& Index, const std::vector<TVariant>& Key,
                                    const std::string& Field) {
  auto t = Open(File, Index);
  if (!t->FindKey(Key)) return "<none>";
  return t->FieldByName(Field)->AsString();
}

int VoidingFixture::CountRows(const std::string& File) { return Open(File)->RecordCount(); }

std::unique_ptr<TTarvelTable> VoidingFixture::OpenArchive(const std::string& File, const std::string& Index) {
  // The parts are joined as they stand, so the folder settings must bring their own separators.
  const std::string folder = Base() + shell::FolderSettings().DirectorioDatos + shell::FolderSettings().DirectorioAnulaciones;
  // Checking first lets a test ask for an archive table that no voiding has created yet; callers
  // must handle the null result.
  if (!os::FileExists(os::NativePath(folder + File))) return nullptr;
  auto t = std::make_unique<TTarvelTable>(nullptr);
  t->SetDatabaseName(folder);
  t->SetTableName(File);
  t->Open();
  if (!Index.empty()) t->SetIndexName(Index);
  return t;
}

namespace {
std::string DumpRows(TTarvelTable* t) {
  if (t == nullptr) return std::string();
  std::string out;
  for (t->First(); !t->Eof(); t->Next()) {
    for (int i = 0; i < t->FieldCount(); ++i) {
      data::TField* f = t->Fields()[i];
      // BLOB fields go in as a hash of their bytes, which keeps the dump short and printable.
      // std::hash is only sure to repeat within one run of the program, so compare dumps from the
      // same run and do not store them. A row with the plain fields 1 and A becomes "1|A|" and a
      // line break.
      if (f->DataType() == data::ftBlob || f->DataType() == data::ftMemo || f->DataType() == data::ftGraphic)
        out += std::to_string(std::hash<std::string>{}(shell::ReadBlob(*t, f->FieldName()))) + "|";
      else
        out += f->AsString() + "|";
    }
    out += "\n";
  }
  return out;
}
}  // namespace

std::string VoidingFixture::DumpDataTables() {
  std::string out;
  // A table left out of this list can change without any comparison noticing, so extend it when a
  // voiding starts writing another one.
  for (const char* f : {"SOperacionInv.DAT", "SDetalleVenta.DAT", "SDetalleCompra.DAT", "SDetalleInv.DAT",
                        "SDetallePartes.DAT", "SinvDep.DAT", "SFixed.DAT", "Sseriales.DAT", "Scuentasxcobrar.DAT",
                        "Scuentasxpagar.DAT", "SRetencioncliente.DAT", "SRetencionProveedor.DAT",
                        "SFormasPagoFlag.DAT"}) {
    auto t = Open(f);
    out += std::string(f) + "\n" + DumpRows(t.get());
  }
  return out;
}

std::string VoidingFixture::DumpArchiveTables() {
  std::string out;
  for (const char* f : {"SOperacionInv.DAT", "SDetalleInv.DAT", "SDetallePartes.DAT", "Sseriales.DAT"}) {
    auto t = OpenArchive(f);
    // The name is written even when OpenArchive gives null, so an absent table and one without
    // rows dump alike.
    out += std::string(f) + "\n" + DumpRows(t.get());
  }
  return out;
}

// The marker line is needed because names such as SOperacionInv.DAT occur in both halves.
std::string VoidingFixture::DumpVoidTables() { return DumpDataTables() + "--- archivo\n" + DumpArchiveTables(); }

TVoidResult VoidingFixture::Void(int Kind, int Operation, const std::vector<TNodoContabilizado>& Templates,
                                 const std::function<void(const std::string&)>& AfterStep) {
  TVoidRequest r;
  r.Kind = Kind;
  r.Autoincrement = Operation;
  r.Reason = {"Error de facturación", "segunda línea"};
  // The request keeps a pointer to the caller's vector. The default empty vector is a temporary,
  // but it lives until the full call expression ends, so it outlasts VoidDocument.
  r.Templates = &Templates;
  r.AfterStep = AfterStep;
  return VoidDocument(r);
}

}  // namespace tarvel::maintenance::testing
