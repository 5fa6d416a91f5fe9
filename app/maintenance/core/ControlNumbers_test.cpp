// The control numbers' query and saving on a copy of the demo company.

#include "app/maintenance/core/ControlNumbers.h"

#include <gtest/gtest.h>

#include "app/maintenance/core/MaintenanceFixture_testutil.h"
#include "app/shell/data/SistemaFiles.h"
#include "engine/components/TarvelQuery.h"
#include "engine/components/TarvelSession.h"
#include "engine/components/TarvelTable.h"
#include "platform/data/Fields.h"
#include "platform/os/DateTimeCore.h"

namespace tarvel::maintenance {
namespace {

class ControlNumbersQuery : public testing::MaintenanceFixture {
 protected:
  // Runs the same steps as a caller (prepare, open, read) on the local data folder for November
  // 2026, the month in which WriteDocuments dates its sales documents. Only the Documento texts
  // come back, in the row order of the query, so the cases check selection and order but not the
  // numbering.
  std::vector<std::string> Read(const TControlQuery& What) {
    TDateTime from = 0, to = 0;
    TryEncodeDate(2026, 11, 1, from);
    TryEncodeDate(2026, 11, 30, to);
    TTarvelQuery q(nullptr);
    q.SetDatabaseName(DataFolder());
    PrepareControlQuery(q, What, from, to);
    q.Open();
    std::vector<std::string> out;
    for (const TNodoControles& n : ReadControlRows(q, 1, kMaxControlRows, nullptr)) out.push_back(n.Documento);
    q.Close();
    return out;
  }
};

TEST_F(ControlNumbersQuery, ListsTheDocumentsOfTheChoice) {
  struct Case {
    const char* What;
    TControlQuery Query;
    std::vector<std::string> Documents;
  };
  // The defaults of TControlQuery choose sales and returns, so delivery note 00000020 stays out.
  // Documents 00000021 (not visible) and 00000022 (status 2) must be missing whatever the choice.
  TControlQuery all;
  TControlQuery notes;
  notes.Ventas = notes.Devoluciones = false;
  notes.NotasEntrega = true;
  TControlQuery range;
  // The limits are numbers while FTI_DOCUMENTO holds text: 16 has to match "00000016". Return
  // 00000019 lies just past the upper limit.
  range.DocInicio = 16;
  range.DocFinal = 18;
  TControlQuery quoted;
  quoted.SeriesShown = true;
  quoted.Serie = "O'NEIL";
  const Case cases[] = {
      {"sales and returns, visible, status 1 or 4", all,
       {"FAC00000015", "FAC00000016", "FAC00000017", "FAC00000018", "DEV00000019", "FAC00000023"}},
      {"delivery notes only", notes, {"N/E00000020"}},
      {"document range as eight-digit text", range, {"FAC00000016", "FAC00000017", "FAC00000018"}},
      {"a series with a quote", quoted, {"FAC00000023"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.Query), c.Documents) << c.What;
}

TEST_F(ControlNumbersQuery, SavingWritesOnlyTheChangedControls) {
  std::vector<TNodoControles> rows;
  {
    TTarvelQuery q(nullptr);
    q.SetDatabaseName(DataFolder());
    // Day numbers 0 to 999999 take in every demo issue date, so the date parameters filter nothing
    // here.
    PrepareControlQuery(q, TControlQuery{}, 0, 999999);
    q.Open();
    rows = ReadControlRows(q, 100, kMaxControlRows, nullptr);
  }
  // Rows 0, 1 and 2 are indexed below, so a shorter list has to end the test here.
  ASSERT_GE(rows.size(), 3u);
  rows[1].NuevoControl = rows[1].FTI_NUMEROCONTROL;  // edited back to its stored value
  // The copy keeps the new control of row 0 and differs from it only in its key, so nothing but
  // the missing header can keep it from being written.
  rows.push_back(rows[0]);
  rows.back().FTI_AUTOINCREMENT = 999999;  // its header is gone
  TTarvelTable headers(nullptr);
  headers.SetDatabaseName(DataFolder());
  headers.SetTableName("SOperacionInv.DAT");
  headers.Open();
  // Two rows must not count: row 1, whose control equals the stored one, and the appended row
  // without a header. Seven rows would give five headers written.
  EXPECT_EQ(GrabarControles(headers, rows), static_cast<int>(rows.size()) - 2);
  ASSERT_TRUE(headers.FindKey({data::TVariant(rows[0].FTI_AUTOINCREMENT)}));
  EXPECT_EQ(headers.FieldByName("FTI_NUMEROCONTROL")->AsString(), "100");
  ASSERT_TRUE(headers.FindKey({data::TVariant(rows[2].FTI_AUTOINCREMENT)}));
  // Row 2 follows the unchanged row 1, so this shows that a skipped row does not end the saving.
  EXPECT_EQ(headers.FieldByName("FTI_NUMEROCONTROL")->AsString(), rows[2].NuevoControl);
  headers.Close();
}

// A remote company: the operations are read through the main session on
// the server's history database, and the controls written through the
// server.
TEST_F(ControlNumbersQuery, ReadAndSavedThroughTheServerOfARemoteCompany) {
  // A fatal failure inside the helper ends only the helper; the macro ends the test too, before
  // the session below is used without a connection.
  ASSERT_NO_FATAL_FAILURE(ConnectRemote());
  TDateTime from = 0, to = 0;
  TryEncodeDate(2026, 11, 1, from);
  TryEncodeDate(2026, 11, 30, to);
  std::vector<TNodoControles> rows;
  {
    TTarvelQuery q(nullptr);
    BindControlQuery(q, files.get());
    // The main session's name proves that the remote branch of BindControlQuery was taken.
    EXPECT_EQ(q.SessionName(), files->k7SessionComponent->SessionName());
    PrepareControlQuery(q, TControlQuery{}, from, to);
    q.Open();
    rows = ReadControlRows(q, 100, kMaxControlRows, nullptr);
    q.Close();
  }
  std::vector<std::string> listed;
  for (const TNodoControles& n : rows) listed.push_back(n.Documento + " " + n.NuevoControl);
  // The page counts are 0, 1, 2, 3, 1 and 2. Zero pages still use up 100, two pages take 102-103,
  // three take 104-106, and the next document goes on at 107.
  EXPECT_EQ(listed, (std::vector<std::string>{"FAC00000015 100", "FAC00000016 101", "FAC00000017 102-103",
                                              "FAC00000018 104-106", "DEV00000019 107", "FAC00000023 108-109"}));
  {
    TTarvelTable headers(nullptr);
    files->OpenTable(&headers, "SOperacionInv.DAT", DataFolder(), files->k7DataBaseI, true);
    ASSERT_TRUE(headers.Active());
    // WriteDocuments stores no control number, so each listed row differs from its header and
    // counts as written.
    EXPECT_EQ(GrabarControles(headers, rows), static_cast<int>(rows.size()));
    headers.Close();
  }
  // The server is left first, so that the check below reads the table files in the data folder
  // directly and not through the connection that wrote them.
  Disconnect();
  std::vector<std::string> stored;
  for (const TNodoControles& n : rows) {
    TTarvelTable t(nullptr);
    t.SetDatabaseName(DataFolder());
    t.SetTableName("SOperacionInv.DAT");
    t.Open();
    ASSERT_TRUE(t.FindKey({data::TVariant(n.FTI_AUTOINCREMENT)}));
    stored.push_back(t.FieldByName("FTI_NUMEROCONTROL")->AsString());
  }
  EXPECT_EQ(stored, (std::vector<std::string>{"100", "101", "102-103", "104-106", "107", "108-109"}));
}

}  // namespace
}  // namespace tarvel::maintenance
