/*
 * Checks the field configuration against the tables of a demo company: single rows, edit
 * permission, completeness for each form's master table, and the layout that results when the
 * configuration is fed to the layout reader. The fixture opens tables by folder and file name and
 * reads the clients' layout with or without a configuration table, so that the effect of the
 * look-ups can be compared. The last test adds many clients and checks that the word filter
 * accepts the same ones in a loop and as the table's filter handler.
 */
#include "app/records/core/FieldConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/records/core/SearchRules.h"
#include "app/records/core/TextRules.h"
#include "app/shell/data/DemoCompany_testutil.h"
#include "app/shell/data/DemoRecords.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelTable.h"

namespace tarvel::records {
namespace {

class FieldConfigTest : public shell::testing::DemoCompanyFixture {
 protected:
  // Folder and file have to be set before Open. The caller owns the component, and several tables
  // may be open side by side.
  std::unique_ptr<TTarvelTable> Open(const std::string& FolderText, const std::string& File) {
    auto t = std::make_unique<TTarvelTable>(nullptr);
    t->SetDatabaseName(Base() + FolderText);
    t->SetTableName(File);
    t->Open();
    return t;
  }
  std::unique_ptr<TTarvelTable> ClientsConfig() {
    return Open("Empre001\\FileConfig\\", FieldConfigFileName("Sclientes"));
  }
  // The demo's general layout of the clients' form, read with Config.
  TLayoutDescription ClientsLayout(TTarvelTable* Config) {
    auto lines = ReadTextLines(ChooseLayoutFile(Base() + "Empre001\\UsersConfig\\", 4, 1, ""));
    // A fatal assertion can't be used in a function that returns a value. The check is therefore
    // recorded as a failure and reading goes on with an empty list.
    EXPECT_TRUE(lines);
    return ReadLayoutModule(lines.value_or(std::vector<std::string>{}), MakeLayoutEnvironment(Config));
  }
};

TEST_F(FieldConfigTest, RowsOfTheDemoClients) {
  auto config = ClientsConfig();
  EXPECT_EQ(config->RecordCount(), 30);  // one row per client field

  auto zona = FindFieldConfig(*config, "FC_ZONA");
  ASSERT_TRUE(zona);
  EXPECT_EQ(zona->Titulo, "Zona");
  EXPECT_EQ(zona->Tipo, "Alfanumerico");
  EXPECT_EQ(zona->Longitud, 30);
  EXPECT_TRUE(zona->Lookup.HasLookup());
  EXPECT_EQ(zona->Lookup.File, "Szonas");
  EXPECT_EQ(zona->Lookup.Order, "FZ_DESCRIPCION;");
  EXPECT_EQ(FindFieldConfig(*config, "FC_LIMITECREDITO")->Tipo, "Numerico");
  EXPECT_EQ(FindFieldConfig(*config, "fc_fechaingreso")->Campo, "FC_FECHAINGRESO");  // the key ignores case
  EXPECT_FALSE(FindFieldConfig(*config, "FC_NOEXISTE"));

  EXPECT_TRUE(FieldDescriptionFlag(*config, "FC_DESCRIPCION"));
  EXPECT_FALSE(FieldDescriptionFlag(*config, "FC_CODIGO"));
  EXPECT_FALSE(FieldDescriptionFlag(*config, "FC_NOEXISTE"));

  auto lookup = FieldLookupSettings(*config, "FC_VENDEDOR");
  ASSERT_TRUE(lookup);
  EXPECT_EQ(lookup->Field, "FV_CODIGO");
  EXPECT_FALSE(FieldLookupSettings(*config, "FC_NOEXISTE"));
  // FC_RIF has a row but no look-up, so settings come back and HasLookup() is false. A field
  // without a row gives no settings at all.
  ASSERT_TRUE(FieldLookupSettings(*config, "FC_RIF"));
  EXPECT_FALSE(FieldLookupSettings(*config, "FC_RIF")->HasLookup());
}

TEST_F(FieldConfigTest, EditPermission) {
  auto config = ClientsConfig();
  // field, whether an existing record is being edited, and the expected permission.
  struct Case {
    const char* field;
    bool editing;
    bool editable;
  } cases[] = {
      {"FC_CODIGO", false, true},     // FS_EDIT false: editable while a record is included
      {"FC_CODIGO", true, false},     // ... and not while it is edited
      {"FC_DESCRIPCION", true, true}, {"FC_NOEXISTE", true, true}, {"FC_NOEXISTE", false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldEditable(*config, c.field, c.editing), c.editable) << c.field;
}

TEST_F(FieldConfigTest, EachMasterHasOneRowPerField) {
  for (const auto& [number, master] : shell::DemoLayoutForms()) {
    const shell::TTableLayout* layout = shell::FindTableLayout(master);
    ASSERT_NE(layout, nullptr) << master;
    auto config = Open("Empre001\\FileConfig\\", FieldConfigFileName(master));
    // The counts agree and each field name is found below, so the table has no missing rows and no
    // surplus ones.
    EXPECT_EQ(config->RecordCount(), static_cast<int>(layout->Fields.size())) << master;
    for (const shell::TFieldLayout& f : layout->Fields) {
      EXPECT_TRUE(FindFieldConfig(*config, f.Name)) << f.Name;
    }
  }
}

TEST_F(FieldConfigTest, DemoLayoutReadWithTheConfiguration) {
  auto config = ClientsConfig();
  // A look-up file without a look-up field keeps the class's control.
  ASSERT_TRUE(config->FindKey({data::TVariant("FC_RIF")}));
  // The change has to be posted before the layout is read, since the look-up settings are taken
  // from the table during that reading.
  config->Edit();
  config->FieldByName("FS_LOOKUPFILE")->SetAsString("Szonas");
  config->Post();

  TLayoutDescription d = ClientsLayout(config.get());
  // The map points into d.Controls, so the description has to stay unchanged while the map is in
  // use.
  std::map<std::string, const TLayoutControl*> byField;
  for (const TLayoutControl& c : d.Controls) byField[c.Values.FieldName] = &c;
  ASSERT_EQ(d.Controls.size(), 29u);  // every client field but the BLOB; the group box gives none
  EXPECT_EQ(d.Controls[0].Values.FieldName, "FC_CODIGO");
  EXPECT_EQ(byField["FC_CODIGO"]->Kind, ckTextEdit);
  EXPECT_EQ(byField["FC_CODIGO"]->MaxLength(), 30);
  EXPECT_EQ(byField["FC_CODIGO"]->Title, "Código");
  // The label is the title followed by " :".
  EXPECT_EQ(byField["FC_CODIGO"]->LabelText, "Código :");
  // The row now names a look-up file but no look-up field, and the control remains a text edit.
  // FC_ZONA just below has both and becomes a look-up.
  EXPECT_EQ(byField["FC_RIF"]->Kind, ckTextEdit);
  EXPECT_EQ(byField["FC_ZONA"]->Kind, ckLookup);
  EXPECT_EQ(byField["FC_VENDEDOR"]->Kind, ckLookup);
  EXPECT_EQ(byField["FC_TIPOCLIENTE"]->Kind, ckChoiceList);
  EXPECT_EQ(byField["FC_TIPOCLIENTE"]->Elements, (std::vector<std::string>{"Natural", "Jurídica"}));
  EXPECT_EQ(byField["FC_DIASCREDITO"]->Kind, ckNumberEdit);
  // Both fields are number edits; TipoDato tells the credit days (0) from the credit limit (1).
  EXPECT_EQ(byField["FC_DIASCREDITO"]->TipoDato, 0);
  EXPECT_EQ(byField["FC_LIMITECREDITO"]->TipoDato, 1);
  EXPECT_EQ(byField["FC_FECHAINGRESO"]->Kind, ckDateEdit);
  EXPECT_EQ(byField["FC_STATUS"]->Kind, ckCheckBox);
  EXPECT_EQ(byField["FC_NOTAS"]->Kind, ckMemo);
  ASSERT_EQ(d.Buttons.size(), 11u);  // the clients window's detail actions
  EXPECT_EQ(d.Buttons[0].Number, 20);
  EXPECT_EQ(d.Buttons[0].Hint, "Mensaje de Texto");
  EXPECT_EQ(d.Buttons[10].Hint, "Reportes de Clientes");

  // Without a configuration table no field has a look-up.
  TLayoutDescription plain = ClientsLayout(nullptr);
  ASSERT_EQ(plain.Controls.size(), 29u);
  // The same control that was a look-up with the configuration falls back to a text edit, while
  // the number of controls stays at 29.
  EXPECT_EQ(plain.Controls[5].Values.FieldName, "FC_ZONA");
  EXPECT_EQ(plain.Controls[5].Kind, ckTextEdit);
}

TEST_F(FieldConfigTest, FiscalPersonFileFillsTheRetentionType) {
  // Folder and file have to exist before MakeLayoutEnvironment is called, because it reads the
  // lines at once and not when the layout needs them.
  std::filesystem::create_directories(Native("Empre001\\Data\\") + "/FISCAL");
  // Written in binary to keep the line ends and the Windows-1252 byte for the accented letter. The
  // literal is split after \xED because the following d is a hex digit and would be taken into the
  // escape. The temporary stream closes the file at the end of the statement.
  std::ofstream(Native("Empre001\\Data\\") + "/FISCAL/SPersRetencion.TXT", std::ios::binary)
      << "PNR#Persona natural residente#\r\nPJD#Persona jur\xED" "dica domiciliada#\r\n";
  TLayoutEnvironment env = MakeLayoutEnvironment(nullptr);
  ASSERT_TRUE(env.FiscalPersonLines);
  // The object has one item of its own, "Otro". The expected list holds just the two descriptions
  // found between the # marks of the file, so the file's entries take its place.
  TLayoutDescription d = ReadLayoutModule(
      {"[a]", "", "[b]", "[c]", "Object Tipo:TQuenzEdit,0,0,1,1,1,1,,Tipo,FP_TIPORETENCION,", "HItems=1", "Otro", ")"},
      env);
  ASSERT_EQ(d.Controls.size(), 1u);
  EXPECT_EQ(d.Controls[0].Elements,
            (std::vector<std::string>{"Persona natural residente", "Persona jurídica domiciliada"}));
}

TEST_F(FieldConfigTest, DemoClients) {
  UseDemoClients(1000);
  auto clients = Open("Empre001\\Data\\", "Sclientes.DAT");
  EXPECT_EQ(clients->RecordCount(), 1004);  // and the demo's own four
  ASSERT_TRUE(clients->FindKey({data::TVariant("C000001")}));
  EXPECT_EQ(clients->FieldByName("FC_DESCRIPCION")->AsString(), "Juan Perez");
  ASSERT_TRUE(clients->FindKey({data::TVariant("C000097")}));
  EXPECT_EQ(clients->FieldByName("FC_ZONA")->AsString(), "99");  // a zone the zones table lacks
  int oneil = 0, juanPerez = 0;
  TWordFilter filter = ParseFilterWords("*JUAN,,PEREZ");
  for (clients->First(); !clients->Eof(); clients->Next()) {
    const std::string name = clients->FieldByName("FC_DESCRIPCION")->AsString();
    if (name.find("O'Neil") != std::string::npos) ++oneil;
    // The name is put in upper case first, to match the filter's upper-case words. This count is
    // the reference for the table's filter handler below.
    if (FilterAccepts(filter, {UpperText(name)})) ++juanPerez;
  }
  EXPECT_GT(oneil, 0);
  EXPECT_GT(juanPerez, 0);

  // The same words as the table's filter handler over every field.
  int calls = 0;
  // The handler refers to local variables of this test, so it must be removed before they go out
  // of scope.
  clients->SetOnFilterRecord([&](data::TDataSet* D, bool& Accept) {
    ++calls;
    std::vector<std::string> texts;
    std::string previous;
    // Each field's text is made with the text of the field before it, so the fields have to be
    // visited in order and previous is updated within the same step.
    for (int f = 0; f < D->FieldCount(); ++f) texts.push_back(previous = ComparableFieldText(*D->Fields()[f], previous));
    Accept = FilterAccepts(filter, texts);
  });
  clients->SetFiltered(true);
  int accepted = 0;
  for (clients->First(); !clients->Eof(); clients->Next()) ++accepted;
  // The loop above tested only the name, the handler tests the texts of all fields. Equal counts
  // show that the other fields add no matches.
  EXPECT_EQ(accepted, juanPerez);
  // The handler must have been asked about at least as many records as were added.
  EXPECT_GE(calls, 1000);
  // Filter and handler are taken off before the table is refreshed, so the next count covers all
  // clients again.
  clients->SetFiltered(false);
  clients->SetOnFilterRecord(nullptr);
  // More clients are numbered after those the table holds.
  shell::FillDemoClients(folder.Path(), 5);
  // The new rows were written past this component, so it has to be refreshed to see them: 1004 + 5
  // = 1009.
  clients->Refresh();
  EXPECT_EQ(clients->RecordCount(), 1009);
  // The first run ended at C001000, so five more clients reach C001005.
  EXPECT_TRUE(clients->FindKey({data::TVariant("C001005")}));
}

}  // namespace
}  // namespace tarvel::records
