/*
 * Checks which retention documents reach the print step, with which class, type and format list,
 * and which clients the label step can walk. The fixture creates client, supplier and retention
 * tables in a demo company's data folder; a test fills them with AddMasters and AddRows, which
 * join people and retentions by the person's code. Walk then opens one pair of tables and runs
 * RecorrerRetenciones with a recording object in place of the print steps, and the recorded
 * documents are compared with the expected list. Table-driven tests build new choices for each
 * case, so one filter never leaks into the next.
 */
#include "app/reports/core/RetentionDocuments.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/EngineTables.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/FormatSettings.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::reports {
namespace {

// The result of TryEncodeDate is not looked at, so pass only dates that exist. The row builders
// below take a date of 0 as "not given".
TDateTime RetDay(int Year, int Month, int Day) {
  TDateTime d = 0;
  TryEncodeDate(Year, Month, Day, d);
  return d;
}

// What the print steps received.
struct TRetCall {
  int Clase, Modo;
  std::string Tipo, Fila;  // the type code and the row's document
  // Kept as an address, not a copy, so a test can tell which of two equal lists was passed. It is
  // valid only while the caller's list lives.
  const shell::TPrintFormatList* Formatos;
};
// Stands in for the real print steps and records, in call order, what the walk hands over.
class TRecordingSteps : public IRetentionPrintSteps {
 public:
  std::vector<TRetCall> Calls;
  std::vector<std::string> Labels;  // the clients the label step can walk
  // -1 means the label step has not run; the label test expects 2 and 1 here, so a step that was
  // never called fails it.
  int LabelMode = -1, LabelFormat = -1;
  // While this is set, any call to ImprimirRetencion throws, not just the first; the walk is
  // expected to let that first exception out.
  bool FailOnFirst = false;
  void ImprimirRetencion(int Clase, int Modo, const std::string& Tipo, const shell::TPrintFormatList& Formatos,
                         TTarvelTable& Fila) override {
    // Thrown before the call is recorded, so a failing run leaves Calls empty.
    if (FailOnFirst) throw std::runtime_error("fallo de impresión");
    // The same step receives client and supplier rows; the field prefix is read from the open
    // table because no argument tells them apart.
    const std::string p = Fila.FindField("FCC_NUMERO2") ? "FCC_" : "FCP_";
    Calls.push_back({Clase, Modo, Tipo, Fila.FieldByName(p + "NUMERO2")->AsString(), &Formatos});
  }
  void ImprimirEtiquetas(int Modo, TTarvelTable& Clientes, const shell::TPrintFormatList&, int Formato) override {
    LabelMode = Modo;
    LabelFormat = Formato;
    // Starts at the current record, without calling First, and runs to Eof. The labels therefore
    // show both where the code under test left the cursor and where its range ends.
    for (; !Clientes.Eof(); Clientes.Next()) Labels.push_back(Clientes.FieldByName("FC_CODIGO")->AsString());
  }
  // Reduces the calls to their document names, in the order printed, for comparison with a Docs
  // list.
  std::vector<std::string> Documents() const {
    std::vector<std::string> d;
    for (const TRetCall& c : Calls) d.push_back(c.Fila);
    return d;
  }
};

// The rows below name their leading fields only; the strings left out are
// empty.
struct TMasterRow {
  std::string Codigo{}, Descripcion{};
  bool Status = true;
  std::string Zona{}, Vendedor{}, Cobrador{};
  // 0 leaves the birth date field unset, which the birth date filters must reject.
  TDateTime Nacimiento = 0;
};
// Codigo is the person the retention belongs to and Documento is its own number. The tests fill
// rows by position, so the order of the fields matters: {"C1", "R-IVA", 5, 0, 0, false, "7"} is
// amount 5, no dates given, not ordinary, type 7.
struct TRetRow {
  std::string Codigo, Documento;
  // Not zero by default, because a row with the amount 0 is never printed and would drop out of
  // tests about other filters.
  double Monto = 10;
  // An emission date of 0 is stored as 10 March 2010; a book date of 0 is not stored at all.
  TDateTime Emision = 0, Libro = 0;
  // False makes it a retention of the first tax, which the walk reports as class 0; an ordinary
  // one is class 1.
  bool Ordinaria = true;
  std::string Tipo = "1";
  std::string Vendedor{}, Autorizado{}, Clasificacion{};
  int Usuario = 0, Moneda = 0;
};

// Clients and suppliers with their retention rows in the demo company's
// data folder, each table with the fields the walk reads.
class RetentionDocumentsTest : public shell::testing::DemoCompanyFixture {
 protected:
  // The base SetUp comes first because the tables are created under the folder that Base() names.
  void SetUp() override {
    DemoCompanyFixture::SetUp();
    Make("RTClientes", MasterLayout("FC_", true));
    Make("RTProveedores", MasterLayout("FP_", false));
    // The rows as the company keeps them.
    Make("RTRetClientes", *shell::FindTableLayout("SRetencioncliente"));
    Make("RTRetProveedores", *shell::FindTableLayout("SRetencionProveedor"));
  }
  std::string Folder() const { return Base() + "Empre001\\Data\\"; }
  // The layout holds just the fields these tests need. Zone, seller, collector and birth date
  // exist for clients only, so code that fills a master must check the prefix before touching
  // them.
  static shell::TTableLayout MasterLayout(const std::string& P, bool Clients) {
    using namespace data;
    shell::TTableLayout l;
    l.Fields = {{P + "CODIGO", ftString, 30, true}, {P + "DESCRIPCION", ftString, 60}, {P + "STATUS", ftBoolean}};
    if (Clients)
      for (const char* f : {"FC_ZONA", "FC_VENDEDOR", "FC_COBRADOR"}) l.Fields.push_back({f, ftString, 30});
    if (Clients) l.Fields.push_back({"FC_FECHANACIMIENTO", ftDate});
    // The primary index by code has an empty name, so an empty IndexName means code order. Both
    // indexes ignore case, which is why the bounds "c1" and "b" work in the range tests.
    l.Indexes = {{"", P + "CODIGO", ixPrimary | ixUnique | ixCaseInsensitive},
                 {P + "KEYDESCRIPCION", P + "DESCRIPCION", ixCaseInsensitive}};
    return l;
  }
  // Takes the layout by value because it sets BaseName; the shared layout that FindTableLayout
  // points to stays unchanged.
  void Make(const std::string& Name, shell::TTableLayout l) {
    l.BaseName = Name;
    TTarvelDatabase database(nullptr);
    // The table name is appended so that each of the four tables is made under a database name of
    // its own.
    database.SetDatabaseName("RetMaker" + Name);
    database.SetDirectory(Folder());
    database.Open();
    shell::CreateLayoutTable(*database.Handle(), Name + ".DAT", l);
  }
  void Open(TTarvelTable& t, const std::string& Name) {
    // The folder path itself serves as the database name, so no named database has to be open.
    t.SetDatabaseName(Folder());
    t.SetTableName(Name + ".DAT");
    t.Open();
  }
  void AddMasters(const std::string& Name, const std::vector<TMasterRow>& Rows) {
    TTarvelTable t(nullptr);
    Open(t, Name);
    // One routine fills both masters; the prefix comes from the fields of the open table, not from
    // its name.
    const std::string p = t.FindField("FC_CODIGO") ? "FC_" : "FP_";
    for (const TMasterRow& r : Rows) {
      t.Append();
      t.FieldByName(p + "CODIGO")->SetAsString(r.Codigo);
      // Without a description the code is stored, so a short row such as {"C1"} sorts the same way
      // by code and by description.
      t.FieldByName(p + "DESCRIPCION")->SetAsString(r.Descripcion.empty() ? r.Codigo : r.Descripcion);
      t.FieldByName(p + "STATUS")->SetAsBoolean(r.Status);
      if (p == "FC_") {
        t.FieldByName("FC_ZONA")->SetAsString(r.Zona);
        t.FieldByName("FC_VENDEDOR")->SetAsString(r.Vendedor);
        t.FieldByName("FC_COBRADOR")->SetAsString(r.Cobrador);
        if (r.Nacimiento > 0) t.FieldByName("FC_FECHANACIMIENTO")->SetAsDateTime(r.Nacimiento);
      }
      t.Post();
    }
    t.Close();
  }
  void AddRows(const std::string& Name, const std::vector<TRetRow>& Rows) {
    TTarvelTable t(nullptr);
    Open(t, Name);
    // Client retention rows carry the prefix FCC_ and supplier rows FCP_, unlike the masters' FC_
    // and FP_.
    const std::string p = t.FindField("FCC_CODIGO") ? "FCC_" : "FCP_";
    for (const TRetRow& r : Rows) {
      t.Append();
      t.FieldByName(p + "CODIGO")->SetAsString(r.Documento);
      // This is the link to the master: RESPONSABLE holds the person's code, while CODIGO and
      // NUMERO2 both take the document. The recorder reads NUMERO2 back.
      t.FieldByName(p + "RESPONSABLE")->SetAsString(r.Codigo);
      t.FieldByName(p + "NUMERO2")->SetAsString(r.Documento);
      // Currency is stored as a whole number of ten-thousandths, so an amount of 5 is written as
      // 50000.
      t.FieldByName(p + "MONTORETENCION")->SetAsCurrency(static_cast<Currency>(r.Monto * 10000));
      t.FieldByName(p + "FECHAEMISION")->SetAsDateTime(r.Emision ? r.Emision : RetDay(2010, 3, 10));
      t.FieldByName(p + "TIPOOPERACION")->SetAsString(r.Clasificacion);
      t.FieldByName(p + "USUARIO")->SetAsInteger(r.Usuario);
      t.FieldByName(p + "MONEDA")->SetAsInteger(r.Moneda);
      t.FieldByName(p + "ESRETENCION")->SetAsBoolean(r.Ordinaria);
      t.FieldByName(p + "CODERETENCION")->SetAsString(r.Tipo);
      // Seller and authorised person are written for client rows only, the book date for supplier
      // rows only and only when given, so a row without one keeps an unset field.
      if (p == "FCC_") {
        t.FieldByName("FCC_NROVENDEDOR")->SetAsString(r.Vendedor);
        t.FieldByName("FCC_CODAUTORIZADO")->SetAsString(r.Autorizado);
      } else if (r.Libro > 0) {
        t.FieldByName("FCP_FECHALIBRO")->SetAsDateTime(r.Libro);
      }
      t.Post();
    }
    t.Close();
  }
  // The documents the walk hands to the print step.
  std::vector<std::string> Walk(const TRetentionDocumentChoices& c, TRecordingSteps* Steps = nullptr) {
    TRecordingSteps own;
    // A caller that wants more than the document names passes its own recorder; otherwise a local
    // one is used and dropped.
    TRecordingSteps& steps = Steps ? *Steps : own;
    TTarvelTable master(nullptr), rows(nullptr);
    Open(master, c.Clientes ? "RTClientes" : "RTProveedores");
    Open(rows, c.Clientes ? "RTRetClientes" : "RTRetProveedores");
    // The 1 is the mode, which must arrive unchanged as Modo in the recorded calls.
    TRetentionDocuments(c, &steps).RecorrerRetenciones(1, master, rows, FFormatos, FFormatosIva);
    return steps.Documents();
  }
  static TRetentionDocumentChoices Clients() { return {}; }
  static TRetentionDocumentChoices Suppliers() {
    TRetentionDocumentChoices c;
    c.Clientes = false;
    return c;
  }
  // The tests compare the addresses of these two lists, not their content, to see which one the
  // walk chose.
  shell::TPrintFormatList FFormatos, FFormatosIva;
};

using Docs = std::vector<std::string>;

// A blank filter accepts any record. A filter with text ignores outer spaces and case, accented
// letters included, and does not match an empty record.
TEST(RetentionTextTest, TextoCoincide) {
  struct {
    const char *Filtro, *Registro;
    bool Coincide;
  } cases[] = {{"", "V01", true},        {"   ", "V01", true}, {"v01", " V01 ", true},
               {"V01", "V02", false},    {"V01", "", false},  {"ñandú", "ÑANDÚ", true}};
  for (const auto& c : cases) EXPECT_EQ(TextoCoincide(c.Filtro, c.Registro), c.Coincide) << c.Filtro << "|" << c.Registro;
}

TEST_F(RetentionDocumentsTest, RowsOfTheRangeWithAnAmountGoWithTheirClassAndFormats) {
  AddMasters("RTClientes", {{"C1"}, {"C2"}, {"C3"}});
  AddRows("RTRetClientes", {{"C1", "R-IVA", 5, 0, 0, false, "7"},
                            {"C1", "R-CERO", 0},
                            {"C2", "R-ORD", 8, 0, 0, true, "3"},
                            {"C3", "R-FUERA"}});
  TRetentionDocumentChoices c = Clients();
  // Lower case on purpose: the range must still begin at C1. R-CERO then falls out by its amount
  // and R-FUERA by its client C3, which leaves two documents.
  c.Desde = "c1";
  c.Hasta = "C2";
  TRecordingSteps steps;
  // The amount 0 is never printed; C3 is out of the range.
  EXPECT_EQ(Walk(c, &steps), (Docs{"R-IVA", "R-ORD"}));
  // ASSERT stops the test here if the count is wrong, because the lines below index Calls
  // directly.
  ASSERT_EQ(steps.Calls.size(), 2u);
  EXPECT_EQ(steps.Calls[0].Clase, 0);
  EXPECT_EQ(steps.Calls[0].Tipo, "7");
  EXPECT_EQ(steps.Calls[0].Formatos, &FFormatos);  // clients: the first tax with FFormatosRetencion
  EXPECT_EQ(steps.Calls[1].Clase, 1);
  EXPECT_EQ(steps.Calls[1].Modo, 1);
  EXPECT_EQ(steps.Calls[1].Formatos, &FFormatos);

  AddMasters("RTProveedores", {{"P1"}});
  AddRows("RTRetProveedores", {{"P1", "RP-IVA", 5, 0, 0, false}, {"P1", "RP-ORD", 5, 0, 0, true}});
  TRecordingSteps supplier;
  EXPECT_EQ(Walk(Suppliers(), &supplier), (Docs{"RP-IVA", "RP-ORD"}));
  EXPECT_EQ(supplier.Calls[0].Formatos, &FFormatosIva);  // suppliers: the first tax with FFormatosRetencionIva
  EXPECT_EQ(supplier.Calls[1].Formatos, &FFormatos);
}

TEST_F(RetentionDocumentsTest, RetentionKindAndTheCheckedTypes) {
  AddMasters("RTClientes", {{"C1"}});
  // The first-tax row also has type 1, so the case with only type 2 checked proves that the
  // checked types apply to ordinary rows alone. ORD-SIN has no type and passes whatever is
  // checked.
  AddRows("RTRetClientes", {{"C1", "IVA", 5, 0, 0, false, "1"},
                            {"C1", "ORD-1", 5, 0, 0, true, "1"},
                            {"C1", "ORD-2", 5, 0, 0, true, "2"},
                            {"C1", "ORD-SIN", 5, 0, 0, true, ""}});
  struct {
    const char* Name;
    // 0 takes all retentions, 1 the ordinary ones and 2 those of the first tax.
    int Combo;
    // False means the user never opened the list of types; an empty Checked then means no filter,
    // not "nothing checked".
    bool Loaded;
    std::vector<std::string> Checked;
    Docs Expected;
  } cases[] = {
      {"all, list never opened", 0, false, {}, {"IVA", "ORD-1", "ORD-2", "ORD-SIN"}},
      {"all, type 2 checked", 0, true, {"2"}, {"IVA", "ORD-2", "ORD-SIN"}},
      {"ordinary, type 1 checked", 1, true, {"1"}, {"ORD-1", "ORD-SIN"}},
      {"ordinary, list never opened", 1, false, {}, {"ORD-1", "ORD-2", "ORD-SIN"}},
      {"first tax", 2, true, {}, {"IVA"}},
  };
  for (const auto& k : cases) {
    TRetentionDocumentChoices c = Clients();
    c.ComboRetenciones = k.Combo;
    c.ListaRetencionesCargada = k.Loaded;
    c.RetencionesMarcadas = k.Checked;
    EXPECT_EQ(Walk(c), k.Expected) << k.Name;
  }
}

TEST_F(RetentionDocumentsTest, RowFilters) {
  // The client's own seller and collector pass the record's checks.
  AddMasters("RTClientes", {{"C1", "", true, "", "V1", "V2"}});
  // MARZO keeps the defaults (user 0, currency 0, no seller), so it fails each filter below. The
  // classification " 5 " has spaces because the number 5 in the choices is compared as trimmed
  // text.
  AddRows("RTRetClientes",
          {{"C1", "MARZO", 5, RetDay(2010, 3, 10)},
           {"C1", "ABRIL", 5, RetDay(2010, 4, 10), 0, true, "1", "V1", "A1", "4", 7, 2},
           {"C1", "MAYO", 5, RetDay(2010, 5, 10), 0, true, "1", "V2", "A2", " 5 ", 8, 3}});
  struct {
    const char* Name;
    // A plain function pointer is enough, since none of these lambdas captures anything.
    void (*Set)(TRetentionDocumentChoices&);
    Docs Expected;
  } cases[] = {
      {"dates", [](TRetentionDocumentChoices& c) { c.FechaDesde = RetDay(2010, 4, 10), c.FechaHasta = RetDay(2010, 5, 9); }, {"ABRIL"}},
      {"classification as text", [](TRetentionDocumentChoices& c) { c.ConClasificacion = true, c.Clasificacion = 5; }, {"MAYO"}},
      {"user", [](TRetentionDocumentChoices& c) { c.ConUsuario = true, c.CodigoUsuario = "7"; }, {"ABRIL"}},
      {"currency", [](TRetentionDocumentChoices& c) { c.ConMoneda = true, c.Moneda = 3; }, {"MAYO"}},
      {"seller", [](TRetentionDocumentChoices& c) { c.Vendedor = "v1"; }, {"ABRIL"}},
      // the collector is the row's seller too
      {"collector", [](TRetentionDocumentChoices& c) { c.Cobrador = "V2"; }, {"MAYO"}},
      {"authorised person", [](TRetentionDocumentChoices& c) { c.ConAutorizado = true, c.CodigoAutorizado = "A1"; }, {"ABRIL"}},
  };
  for (const auto& k : cases) {
    TRetentionDocumentChoices c = Clients();
    k.Set(c);
    EXPECT_EQ(Walk(c), k.Expected) << k.Name;
  }
}

TEST_F(RetentionDocumentsTest, SupplierBookDateOnlyWhenSet) {
  AddMasters("RTProveedores", {{"P1"}});
  AddRows("RTRetProveedores", {{"P1", "LIBRO-ABRIL", 5, RetDay(2010, 3, 30), RetDay(2010, 4, 2)},
                               {"P1", "SIN-LIBRO", 5, RetDay(2010, 4, 5)},
                               {"P1", "MARZO", 5, RetDay(2010, 3, 20)}});
  // April by emission date takes only SIN-LIBRO (5 April). By book date LIBRO-ABRIL joins it:
  // emitted on 30 March, booked on 2 April.
  TRetentionDocumentChoices c = Suppliers();
  c.FechaDesde = RetDay(2010, 4, 1);
  c.FechaHasta = RetDay(2010, 4, 30);
  EXPECT_EQ(Walk(c), (Docs{"SIN-LIBRO"}));
  c.UsarFechaLibro = true;
  // Without a book date the row goes by its emission date.
  EXPECT_EQ(Walk(c), (Docs{"LIBRO-ABRIL", "SIN-LIBRO"}));
}

TEST_F(RetentionDocumentsTest, RecordFilters) {
  AddMasters("RTClientes", {{"C1", "Zulia", true, "Z1", "V1", "K1", RetDay(1980, 6, 15)},
                            {"C2", "Aragua", false, "Z2", "V2", "K2", RetDay(1975, 6, 2)},
                            {"C3", "Bolívar", true, "Z1", "V2", "K1", RetDay(1990, 7, 15)},
                            {"C4", "Mérida", true, "Z1", "V1", "K1", 0}});
  // These rows have no seller. That is why the collector K2 finds nothing although client C2 has
  // it: the record passes, but the collector is also compared with the row's seller, which is
  // empty.
  AddRows("RTRetClientes", {{"C1", "D1"}, {"C2", "D2"}, {"C3", "D3"}, {"C4", "D4"}});
  // The filter takes the date as text, so it is made with DateToStr instead of being tied to one
  // date format. The year 2001 matches no client and shows that only the month counts.
  const std::string june15 = data::DateToStr(RetDay(2001, 6, 15));
  struct {
    const char* Name;
    // std::function is needed because one of the lambdas captures june15.
    std::function<void(TRetentionDocumentChoices&)> Set;
    Docs Expected;
  } cases[] = {
      {"active", [](TRetentionDocumentChoices& c) { c.Activos = 0; }, {"D1", "D3", "D4"}},
      {"inactive", [](TRetentionDocumentChoices& c) { c.Activos = 1; }, {"D2"}},
      {"zone", [](TRetentionDocumentChoices& c) { c.Zona = " z2 "; }, {"D2"}},
      {"record's collector", [](TRetentionDocumentChoices& c) { c.Cobrador = "K2"; }, {}},
      {"by description", [](TRetentionDocumentChoices& c) { c.Orden = 1, c.Desde = "b", c.Hasta = "N"; }, {"D3", "D4"}},
      {"only Desde", [](TRetentionDocumentChoices& c) { c.Desde = "C3"; }, {"D3", "D4"}},
      // day and year ignored; no birth date rejects
      {"birth month", [june15](TRetentionDocumentChoices& c) { c.FechaNacimiento = june15, c.MesCompleto = true; },
       {"D1", "D2"}},
      {"birth date", [](TRetentionDocumentChoices& c) { c.FechaNacimiento = data::DateToStr(RetDay(1980, 6, 15)); },
       {"D1"}},
      {"unreadable month", [](TRetentionDocumentChoices& c) { c.FechaNacimiento = "xx", c.MesCompleto = true; }, {}},
  };
  for (const auto& k : cases) {
    TRetentionDocumentChoices c = Clients();
    k.Set(c);
    EXPECT_EQ(Walk(c), k.Expected) << k.Name;
  }
}

TEST_F(RetentionDocumentsTest, TablesComeBackAfterTheWalkAndAfterAnError) {
  AddMasters("RTClientes", {{"C1"}, {"C2"}});
  AddRows("RTRetClientes", {{"C1", "D1"}, {"C2", "D2"}});
  TTarvelTable master(nullptr), rows(nullptr);
  Open(master, "RTClientes");
  Open(rows, "RTRetClientes");
  // Neither table starts on its default index, so a walk that merely reset the index to the
  // default would fail the checks below.
  master.SetIndexName("FC_KEYDESCRIPCION");
  rows.SetIndexName("FCC_KEYFECHA");
  TRetentionDocumentChoices c = Clients();
  // Starting at C2 leaves C1 outside, so a range left behind would show up in the count.
  c.Desde = "C2";
  // The failing run uses the same open tables after the normal one, so it also shows that they can
  // be walked again.
  for (bool fail : {false, true}) {
    TRecordingSteps steps;
    steps.FailOnFirst = fail;
    TRetentionDocuments walk(c, &steps);
    if (fail)
      EXPECT_THROW(walk.RecorrerRetenciones(0, master, rows, FFormatos, FFormatosIva), std::runtime_error);
    else
      walk.RecorrerRetenciones(0, master, rows, FFormatos, FFormatosIva);
    EXPECT_EQ(master.IndexName(), "FC_KEYDESCRIPCION") << fail;
    EXPECT_EQ(rows.IndexName(), "FCC_KEYFECHA") << fail;
    // No range left: both tables see every record.
    int n = 0;
    // First and Next stay inside an active range, so two clients plus two rows give 4 only when no
    // range is left on either table.
    for (master.First(); !master.Eof(); master.Next()) ++n;
    for (rows.First(); !rows.Eof(); rows.Next()) ++n;
    EXPECT_EQ(n, 4) << fail;
  }
}

TEST_F(RetentionDocumentsTest, LabelsArePositionedOnTheRange) {
  AddMasters("RTClientes", {{"C1", "Zulia"}, {"C2", "Aragua"}, {"C3", "Bolívar"}, {"C4", "Mérida"}});
  struct {
    const char* Name;
    int Orden;
    // An empty Desde switches the range off even when Hasta is given, so "C2" alone still yields
    // all four clients. By description, B to N takes Bolívar (C3) and Mérida (C4) and leaves out
    // Aragua and Zulia.
    const char *Desde, *Hasta;
    Docs Expected;
  } cases[] = {
      {"by code", 0, "C2", "C3", {"C2", "C3"}},
      {"only Desde", 0, "C3", "", {"C3", "C4"}},
      {"no range", 0, "", "C2", {"C1", "C2", "C3", "C4"}},
      {"by description", 1, "B", "N", {"C3", "C4"}},
  };
  for (const auto& k : cases) {
    TTarvelTable clients(nullptr);
    Open(clients, "RTClientes");
    TRetentionDocumentChoices c = Clients();
    c.Orden = k.Orden;
    c.Desde = k.Desde;
    c.Hasta = k.Hasta;
    TRecordingSteps steps;
    TRetentionDocuments(c, &steps).SeleccionarEtiquetas(2, clients, FFormatos, 1);
    EXPECT_EQ(steps.Labels, k.Expected) << k.Name;
    EXPECT_EQ(steps.LabelMode, 2);
    EXPECT_EQ(steps.LabelFormat, 1);
    // Opened on the primary index, the table must be back on it afterwards, also in the case
    // ordered by description.
    EXPECT_EQ(clients.IndexName(), "") << k.Name;
    clients.Close();
  }
}

}  // namespace
}  // namespace tarvel::reports
