// Import, export and table streams through the table and query
// components: every field type carried over, field lists, the open
// dataset's buffers and the progress events.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/EngineError.h"
#include "engine/components/ComponentKind_testutil.h"
#include "engine/components/ErrorText_testutil.h"
#include "engine/components/TarvelDatabase.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelParams.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "platform/data/DBError.h"
#include "platform/data/Streams.h"
#include "platform/data/Strings.h"
#include "platform/os/PathText.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel {
namespace {

using data::TVariant;

using testutil::EngineCodeOf;
using testutil::MessageOf;

// A non-BLOB column of the every-type table and the value written to it.
struct TValueColumn {
  const char* Name;
  data::TFieldType Type;
  int Size;
  TVariant Value;
};

const std::vector<TValueColumn>& ValueColumns() {
  static const std::vector<TValueColumn> columns = {
      {"Texto", data::ftString, 20, TVariant("Peña, \"Begoña\"; sí")},
      {"Fijo", data::ftFixedChar, 4, TVariant("AB")},
      {"Guid", data::ftGuid, 38, TVariant("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")},
      {"Fecha", data::ftDate, 0, TVariant::FromDate(46000)},
      {"Hora", data::ftTime, 0, TVariant::FromDate(0.5 + 1.0 / 86400)},
      {"Sello", data::ftDateTime, 0, TVariant::FromDate(46000.75)},
      {"Si", data::ftBoolean, 0, TVariant(true)},
      {"Corto", data::ftSmallint, 0, TVariant(-32768)},
      {"Palabra", data::ftWord, 0, TVariant(65535)},
      {"Entero", data::ftInteger, 0, TVariant(-2147483647 - 1)},
      {"Grande", data::ftLargeint, 0, TVariant(std::int64_t{-9007199254740993})},
      {"Real", data::ftFloat, 0, TVariant(0.1 + 0.2)},
      {"Dinero", data::ftCurrency, 0, TVariant::FromCurrency(Currency{123456789})},
      {"Decimal", data::ftBCD, 2, TVariant::FromCurrency(Currency{-1234500})},
      {"Bytes", data::ftBytes, 4, TVariant::FromString(std::string("\x01\x00\xFF\x7F", 4), data::varString)},
      {"Var", data::ftVarBytes, 6, TVariant::FromString(std::string("\x00\x02", 2), data::varString)},
  };
  return columns;
}

// The same columns with values the delimited text carries: it writes a
// float with 15 significant digits and bytes as their raw text, so a
// 17-digit float and bytes holding zeros do not come back; variable bytes
// (length first) are left out, null.
const std::vector<TValueColumn>& TextColumns() {
  static const std::vector<TValueColumn> columns = [] {
    std::vector<TValueColumn> result;
    for (TValueColumn c : ValueColumns()) {
      if (std::string(c.Name) == "Var") continue;
      if (std::string(c.Name) == "Real") c.Value = TVariant(-1234.5625);
      if (std::string(c.Name) == "Bytes") c.Value = TVariant::FromString("AB\xC3Z", data::varString);
      result.push_back(c);
    }
    return result;
  }();
  return columns;
}

// The BLOB columns: name, type, bytes.
struct TBlobColumn {
  const char* Name;
  data::TFieldType Type;
  testutil::TBytes Bytes;
};

const std::vector<TBlobColumn>& BlobColumns() {
  static const std::vector<TBlobColumn> columns = {
      {"Notas", data::ftMemo, testutil::Text("Línea uno\r\nLínea dos")},
      {"Datos", data::ftBlob, testutil::TBytes{0, 1, 2, 255, 0}},
      {"Foto", data::ftGraphic, testutil::TBytes(3000, 0x5A)},
  };
  return columns;
}

// A session "S" with a database "Datos" of either kind (a local folder or
// a database of a server process). The server runs on this machine, so
// the files imported and exported lie in the database's folder either way.
class StreamsTest : public ::testing::TestWithParam<testing::TSessionKind> {
 protected:
  void SetUp() override {
    kind = std::make_unique<testing::TKindComponents>(GetParam());
    database = &kind->Database();
    directory = kind->Folder().PathText();
    database->Open();
  }
  void TearDown() override {
    queries.clear();
    tables.clear();
    kind.reset();
    GetEngineInstance()->SetActive(false);
  }
  TTarvelTable* Table(const std::string& Name) {
    tables.push_back(std::make_unique<TTarvelTable>(nullptr));
    TTarvelTable* t = tables.back().get();
    t->SetSessionName("S");
    t->SetDatabaseName("Datos");
    t->SetTableName(Name);
    return t;
  }
  std::string PathOf(const std::string& File) const {
    std::string text = directory;
    if (!text.empty() && text.back() != '\\') text += '\\';
    return text + File;
  }
  std::string ReadFile(const std::string& File) const {
    std::ifstream in(kind->Folder().Native() + "/" + File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::string& File, const std::string& Text) const {
    std::ofstream out(kind->Folder().Native() + "/" + File, std::ios::binary);
    out << Text;
  }
  void Create(TTarvelTable* T) { T->CreateTable(0, 1, 0, false, "", "", 4096, 512, 0, "", nullptr, "", ""); }
  // "Id" (auto-increment, primary), the value columns and, with Blobs,
  // the BLOB columns.
  TTarvelTable* CreateEveryType(const std::string& Name, bool Blobs) {
    TTarvelTable* t = Table(Name);
    t->TarvelFieldDefs().Add("Id", data::ftAutoInc);
    for (const TValueColumn& c : ValueColumns()) t->TarvelFieldDefs().Add(c.Name, c.Type, c.Size);
    if (Blobs)
      for (const TBlobColumn& c : BlobColumns()) t->TarvelFieldDefs().Add(c.Name, c.Type);
    t->TarvelIndexDefs().Add("", "Id", data::ixPrimary);
    Create(t);
    return t;
  }
  // One record of every value (and every BLOB, when the table has them),
  // then one of nulls only.
  void FillEveryType(TTarvelTable* T, const std::vector<TValueColumn>& Columns = ValueColumns()) {
    T->Open();
    T->Append();
    for (const TValueColumn& c : Columns) T->FieldByName(c.Name)->SetValue(c.Value);
    std::uint8_t* image = nullptr;
    ASSERT_TRUE(T->GetActiveRecordBuffer(image));
    for (const TBlobColumn& c : BlobColumns())
      if (data::TField* field = T->FindField(c.Name))
        testutil::SetBlob(*T->Handle(), image, static_cast<std::uint16_t>(field->FieldNo()), c.Bytes);
    T->Post();
    T->Append();
    T->FieldByName("Texto")->Clear();
    T->Post();
    T->Close();
  }
  // Checks the two records FillEveryType wrote.
  void ExpectEveryType(TTarvelTable* T, bool Blobs, const std::vector<TValueColumn>& Columns = ValueColumns()) {
    T->Open();
    ASSERT_EQ(T->RecordCount(), 2);
    T->First();
    for (const TValueColumn& c : Columns) {
      SCOPED_TRACE(c.Name);
      data::TField* field = T->FieldByName(c.Name);
      EXPECT_EQ(field->DataType(), c.Type);
      EXPECT_TRUE(field->Value() == c.Value) << field->AsString();
    }
    if (Blobs) {
      std::vector<std::uint8_t> record(T->Handle()->RecordSize());
      ASSERT_TRUE(T->GetCurrentRecord(record.data()));
      for (const TBlobColumn& c : BlobColumns()) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(T->FieldByName(c.Name)->DataType(), c.Type);
        EXPECT_EQ(testutil::GetBlobBytes(*T->Handle(), record.data(),
                                         static_cast<std::uint16_t>(T->FieldByName(c.Name)->FieldNo())),
                  c.Bytes);
      }
    }
    T->Next();
    for (const TValueColumn& c : ValueColumns()) EXPECT_TRUE(T->FieldByName(c.Name)->IsNull()) << c.Name;
    T->Close();
  }
  // "Articulos": Codigo (string 10, primary), Nombre (string 30), Precio
  // (float) with A1 Zapato 10.5, B2 Mesa 20, C3 Lampara 7.25.
  TTarvelTable* CreateArticulos(const std::string& Name = "Articulos", bool Fill = true) {
    TTarvelTable* t = Table(Name);
    t->TarvelFieldDefs().Add("Codigo", data::ftString, 10);
    t->TarvelFieldDefs().Add("Nombre", data::ftString, 30);
    t->TarvelFieldDefs().Add("Precio", data::ftFloat);
    t->TarvelIndexDefs().Add("", "Codigo", data::ixPrimary);
    Create(t);
    if (!Fill) return t;
    t->Open();
    const std::tuple<const char*, const char*, double> rows[] = {
        {"A1", "Zapato", 10.5}, {"B2", "Mesa", 20}, {"C3", "Lampara", 7.25}};
    for (const auto& [code, name, price] : rows) {
      t->Append();
      t->FieldByName("Codigo")->SetAsString(code);
      t->FieldByName("Nombre")->SetAsString(name);
      t->FieldByName("Precio")->SetAsFloat(price);
      t->Post();
    }
    t->Close();
    return t;
  }
  std::vector<std::string> Rows(TTarvelTable* T) {
    const bool wasOpen = T->Active();
    if (!wasOpen) T->Open();
    std::vector<std::string> rows;
    T->First();
    while (!T->Eof()) {
      std::string row;
      for (int i = 0; i < T->FieldCount(); ++i)
        row += (i ? "|" : "") + (T->Fields()[i]->IsNull() ? std::string("-") : T->Fields()[i]->AsString());
      rows.push_back(row);
      T->Next();
    }
    if (!wasOpen) T->Close();
    return rows;
  }

  std::unique_ptr<testing::TKindComponents> kind;
  std::string directory;
  TTarvelDatabase* database = nullptr;
  std::vector<std::unique_ptr<TTarvelTable>> tables;
  std::vector<std::unique_ptr<TTarvelQuery>> queries;
};
INSTANTIATE_TEST_SUITE_P(Kinds, StreamsTest, testing::kBothSessionKinds, testing::SessionKindName);

TEST_P(StreamsTest, StreamsCarryEveryFieldTypeWithItsBlobs) {
  TTarvelTable* source = CreateEveryType("Origen", true);
  FillEveryType(source);
  ExpectEveryType(source, true);

  // Saving replaces whatever the stream held, from a closed table and from
  // an open one alike.
  data::TMemoryStream stream;
  const std::string junk(100000, 'x');
  stream.WriteBuffer(junk.data(), static_cast<std::int64_t>(junk.size()));
  source->SaveToStream(stream);
  data::TMemoryStream again;
  source->Open();
  source->SaveToStream(again);
  source->Close();
  EXPECT_EQ(stream.Data(), again.Data());
  EXPECT_LT(stream.Size(), static_cast<std::int64_t>(junk.size()));

  // Loading reads from the beginning wherever the stream stands.
  TTarvelTable* copy = CreateEveryType("Copia", true);
  stream.SetPosition(stream.Size());
  copy->LoadFromStream(stream);
  ExpectEveryType(copy, true);
}

TEST_P(StreamsTest, ExportAndImportCarryEveryValueType) {
  TTarvelTable* source = CreateEveryType("Origen", false);
  FillEveryType(source, TextColumns());
  source->ExportTable(PathOf("todo.txt"), ';', true, nullptr, "yyyy-mm-dd", "hh:mm:ss.zzz", ',');
  // Without a list every field, in field order.
  const std::string text = ReadFile("todo.txt");
  std::string header = "Id";
  for (const TValueColumn& c : ValueColumns()) header += std::string(";") + c.Name;
  EXPECT_EQ(text.substr(0, text.find("\r\n")), header);

  // Into a table whose columns are those of the file, by the header line.
  TTarvelTable* copy = CreateEveryType("Copia", false);
  copy->ImportTable(PathOf("todo.txt"), ';', true, nullptr, "yyyy-mm-dd", "hh:mm:ss.zzz", ',');
  ExpectEveryType(copy, false, TextColumns());
  // Without headers nor a list, the columns are the table's fields in
  // order (the file's header line is then a record that fails to convert:
  // written without one here).
  source->ExportTable(PathOf("sin.txt"), ',', false, nullptr, "dd/mm/yyyy", "hh:mm:ss.zzz", '.');
  TTarvelTable* plain = CreateEveryType("Llano", false);
  plain->ImportTable(PathOf("sin.txt"), ',', false, nullptr, "dd/mm/yyyy", "hh:mm:ss.zzz", '.');
  ExpectEveryType(plain, false, TextColumns());
}

TEST_P(StreamsTest, FieldListsNameColumnsAndUnknownNames) {
  TTarvelTable* t = CreateArticulos();
  // Export: the listed fields in the list's order.
  data::TStringList list;
  list.Add("Nombre");
  list.Add("Codigo");
  t->ExportTable(PathOf("lista.txt"), ',', false, &list, "", "", '.');
  EXPECT_EQ(ReadFile("lista.txt"), "\"Zapato\",\"A1\"\r\n\"Mesa\",\"B2\"\r\n\"Lampara\",\"C3\"\r\n");
  // A name the table lacks: the engine's invalid-field error, nothing
  // written.
  list.Add("Falta");
  EXPECT_EQ(EngineCodeOf([&] { t->ExportTable(PathOf("mal.txt"), ',', false, &list, "", "", '.'); }), 9985);
  EXPECT_FALSE(t->UseFlag(3));

  // Import: a listed name the table lacks leaves its column unread.
  TTarvelTable* dest = CreateArticulos("Destino", false);
  WriteFile("entrada.txt", "X1,ignorado,Silla,4.5\r\nX2,nada,Banco,\r\n");
  data::TStringList columns;
  for (const char* name : {"Codigo", "Falta", "Nombre", "Precio"}) columns.Add(name);
  dest->ImportTable(PathOf("entrada.txt"), ',', false, &columns, "", "", '.');
  EXPECT_EQ(Rows(dest), (std::vector<std::string>{"X1|Silla|4.5", "X2|Banco|-"}));
}

TEST_P(StreamsTest, ImportIntoAnOpenTableShowsTheNewRecordsExportLeavesTheBuffers) {
  TTarvelTable* t = CreateArticulos();
  t->Open();
  t->Next();  // on B2
  t->Edit();
  t->FieldByName("Nombre")->SetAsString("Mesa alta");
  WriteFile("mas.txt", "D4,Silla,1\r\nA0,Banco,2\r\n");
  t->ImportTable(PathOf("mas.txt"), ',', false, nullptr, "", "", '.');
  // The pending edit was posted first; the buffers were read again and
  // the position kept.
  EXPECT_EQ(t->State(), data::TDataSetState::dsBrowse);
  EXPECT_EQ(t->FieldByName("Codigo")->AsString(), "B2");
  EXPECT_EQ(t->FieldByName("Nombre")->AsString(), "Mesa alta");
  EXPECT_EQ(Rows(t), (std::vector<std::string>{"A0|Banco|2", "A1|Zapato|10.5", "B2|Mesa alta|20", "C3|Lampara|7.25",
                                               "D4|Silla|1"}));

  // The open dataset's buffers are read again after an import (the
  // controls hear of a changed dataset), not after an export, which keeps
  // its place.
  data::TDataSource source(nullptr);
  int changes = 0;
  source.OnDataChange = [&](data::TDataSource*, data::TField* Field) {
    if (Field == nullptr) ++changes;
  };
  source.SetDataSet(t);
  t->First();
  t->Next();
  changes = 0;
  WriteFile("otra.txt", "E5,Mesilla,3\r\n");
  t->ImportTable(PathOf("otra.txt"), ',', false, nullptr, "", "", '.');
  EXPECT_EQ(changes, 1);
  changes = 0;
  t->ExportTable(PathOf("salida.txt"), ',', true, nullptr, "", "", '.');
  EXPECT_EQ(changes, 0);
  source.SetDataSet(nullptr);
  EXPECT_EQ(t->FieldByName("Codigo")->AsString(), "A1");
  t->Next();
  EXPECT_EQ(t->FieldByName("Codigo")->AsString(), "B2");
  EXPECT_EQ(ReadFile("salida.txt").substr(0, 22), "Codigo,Nombre,Precio\r\n");
}

TEST_P(StreamsTest, LoadingIntoAnOpenTableShowsTheRecordsAndADamagedStreamChangesNothing) {
  TTarvelTable* source = CreateArticulos();
  data::TMemoryStream stream;
  source->SaveToStream(stream);

  TTarvelTable* dest = CreateArticulos("Destino", false);
  dest->Open();
  EXPECT_TRUE(dest->Eof());
  dest->LoadFromStream(stream);
  EXPECT_EQ(Rows(dest), Rows(source));

  // Cut short: refused before a record is written.
  data::TMemoryStream cut;
  cut.WriteBuffer(stream.Memory(), stream.Size() - 3);
  TTarvelTable* empty = CreateArticulos("Vacia", false);
  empty->Open();
  EXPECT_EQ(EngineCodeOf([&] { empty->LoadFromStream(cut); }), 11312);
  EXPECT_TRUE(empty->Active());
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_FALSE(empty->UseFlag(3));
}

TEST_P(StreamsTest, ProgressEventsReachTheirOwnOperation) {
  TTarvelTable* t = CreateArticulos();
  std::vector<std::string> events;
  auto record = [&](const char* Name) {
    return [&events, Name, t](TTarvelDataSet* Sender, std::uint16_t Percent) {
      EXPECT_EQ(Sender, t);
      events.push_back(std::string(Name) + " " + std::to_string(Percent));
    };
  };
  t->OnExportProgress = record("export");
  t->OnImportProgress = record("import");
  t->OnSaveToStreamProgress = record("save");
  t->OnLoadFromStreamProgress = record("load");
  t->ExportTable(PathOf("p.txt"), ',', false, nullptr, "", "", '.');
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "export 100");
  events.clear();
  data::TMemoryStream stream;
  t->SaveToStream(stream);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "save 100");
  events.clear();
  t->EmptyTable();
  t->LoadFromStream(stream);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "load 100");
  events.clear();
  t->EmptyTable();
  t->ImportTable(PathOf("p.txt"), ',', false, nullptr, "", "", '.');
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "import 100");
  for (const std::string& e : events) EXPECT_EQ(e.rfind("import ", 0), 0u) << e;
}

TEST_P(StreamsTest, AQueryExportsAndSavesItsOpenResult) {
  CreateArticulos();
  queries.push_back(std::make_unique<TTarvelQuery>(nullptr));
  TTarvelQuery* q = queries.back().get();
  q->SetSessionName("S");
  q->SetDatabaseName("Datos");
  q->SQL().Add("SELECT Nombre, Codigo FROM Articulos WHERE Precio > 8 ORDER BY Nombre");
  data::TMemoryStream stream;
  EXPECT_EQ(MessageOf([&] { q->SaveToStream(stream); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(MessageOf([&] { q->ExportTable(PathOf("q.txt"), ',', true, nullptr, "", "", '.'); }),
            "Cannot perform this operation on a closed dataset");
  q->Open();
  std::vector<int> progress;
  q->OnExportProgress = [&](TTarvelDataSet* Sender, std::uint16_t Percent) {
    EXPECT_EQ(Sender, q);
    progress.push_back(Percent);
  };
  q->ExportTable(PathOf("q.txt"), ',', true, nullptr, "", "", '.');
  EXPECT_EQ(ReadFile("q.txt"), "Nombre,Codigo\r\n\"Mesa\",\"B2\"\r\n\"Zapato\",\"A1\"\r\n");
  ASSERT_FALSE(progress.empty());
  q->SaveToStream(stream);
  TTarvelTable* dest = Table("DeConsulta");
  dest->TarvelFieldDefs().Add("Nombre", data::ftString, 30);
  dest->TarvelFieldDefs().Add("Codigo", data::ftString, 10);
  Create(dest);
  dest->LoadFromStream(stream);
  EXPECT_EQ(Rows(dest), (std::vector<std::string>{"Mesa|B2", "Zapato|A1"}));
}

// A parameter takes a table or query as its table stream and gives it to
// another table.
TEST_P(StreamsTest, AParameterCarriesADatasetAsATableStream) {
  TTarvelTable* source = CreateArticulos();
  data::TMemoryStream expected;
  source->SaveToStream(expected);
  TTarvelParams params;
  TTarvelParam* param = params.CreateParam(data::ftString, "Tabla");
  param->Assign(*source);
  EXPECT_EQ(param->DataType(), data::ftBlob);
  EXPECT_EQ(param->AsBlob(), std::string(reinterpret_cast<const char*>(expected.Memory()),
                                         static_cast<std::size_t>(expected.Size())));

  TTarvelTable* dest = CreateArticulos("Destino", false);
  dest->Assign(*param);
  EXPECT_EQ(Rows(dest), Rows(source));

  queries.push_back(std::make_unique<TTarvelQuery>(nullptr));
  TTarvelQuery* q = queries.back().get();
  q->SetSessionName("S");
  q->SetDatabaseName("Datos");
  q->SQL().Add("SELECT Codigo, Nombre, Precio FROM Articulos WHERE Codigo = 'B2'");
  q->Open();
  param->Assign(*q);
  TTarvelTable* one = CreateArticulos("Uno", false);
  one->Assign(*param);
  EXPECT_EQ(Rows(one), (std::vector<std::string>{"B2|Mesa|20"}));
}

}  // namespace
}  // namespace tarvel
