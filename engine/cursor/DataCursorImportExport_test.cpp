// Delimited text: export then import gives back every value under several
// delimiters, date and time formats and decimal separators; sqlite3's CSV
// import reads an exported file as the same rows; import's line rules and
// errors (records before a failing line stay).

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/base/EngineError.h"
#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/cursor/DataCursorKeys_testutil.h"
#include "engine/cursor/DataCursorLedger_testutil.h"
#include "engine/database/DataTable_testutil.h"

namespace tarvel {
namespace {

using namespace testutil;

using TRows = std::vector<std::vector<std::string>>;
using TKeys = std::vector<std::pair<std::string, std::int32_t>>;

// Binary mode keeps CR LF as two bytes, so the tests can check the exact line ends. A file that
// cannot be opened reads as empty text, with no error raised here.
std::string ReadText(const std::string& NativePath) {
  std::ifstream in(NativePath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary mode stops the stream from changing line ends, which the import cases choose byte by
// byte. An existing file is replaced whole, so a short case keeps nothing of a longer one before
// it.
void WriteText(const std::string& NativePath, const std::string& Text) {
  std::ofstream out(NativePath, std::ios::binary | std::ios::trunc);
  out << Text;
}

// Each test works in its own folder and session. Files have two path forms: folder.File gives the
// native path for the streams here, PathOf the engine's path for ImportTable and ExportTable. Both
// must name the same file.
class DelimitedText : public ::testing::Test {
 protected:
  // Exclusive use has to be asked for before OpenCursor. The caller owns the cursor; as a local of
  // the test body it is gone before the fixture's session and folder are.
  std::unique_ptr<TDataCursor> Open(const std::string& Name) {
    auto cursor = std::make_unique<TDataCursor>(&session.Directory(), false);
    cursor->SetTableName(Name);
    cursor->SetExclusive(true);
    cursor->OpenCursor(false, false);
    return cursor;
  }
  // The engine's path text of a file in the folder.
  std::string PathOf(const std::string& Name) const {
    std::string folderText = folder.PathText();
    // A backslash is added only where the folder text lacks one: folder "T" and name "keys.txt"
    // give "T\keys.txt", and "T\" gives the same.
    if (!folderText.empty() && folderText.back() != '\\') folderText += '\\';
    return folderText + Name;
  }
  // Field positions count from 1, since 0 marks a skipped column in import and export. The
  // pointers come from the cursor and are not freed here, so the list is for use while that cursor
  // is open.
  static std::vector<TFieldDefinition*> AllFields(TDataCursor& Cursor) {
    std::vector<TFieldDefinition*> fields;
    for (std::uint16_t pos = 1; pos <= Cursor.FieldCount(); ++pos)
      fields.push_back(Cursor.GetFieldDefinitionByPos(pos));
    return fields;
  }
  // The key table ("Name", "Value") with the lines of Text imported.
  std::int32_t ImportKeys(TDataCursor& Keys, const std::string& Text, bool Headers = false,
                          char Delimiter = ',') {
    WriteText(folder.File("keys.txt"), Text);
    std::vector<TFieldDefinition*> fields = AllFields(Keys);
    // With Headers no definitions are passed, so the columns can come only from the names in the
    // first line. Without it the fields are given in table order, and the first line is already
    // data.
    return Keys.ImportTable(PathOf("keys.txt"), Delimiter,
                            Headers ? 0 : static_cast<std::uint16_t>(fields.size()),
                            Headers ? nullptr : fields.data(), "yyyy-mm-dd", "hh:mm:ss", '.',
                            Headers, false);
  }
  // Reads the table in the cursor's current order. A NULL value is shown as -1, so a case must not
  // use -1 as a real value, or the two could not be told apart.
  TKeys KeysOf(TDataCursor& Keys) {
    TKeys result;
    std::vector<std::uint8_t> record(Keys.RecordSize());
    Keys.SetToBegin();
    while (Keys.GetNextRecord(record.data()) == 0) {
      bool isBlank = false;
      // Without a buffer GetField only reports whether the field is blank; ValueOf is called just
      // for values that are present.
      Keys.GetField(2, record.data(), nullptr, isBlank);
      result.emplace_back(NameOf(Keys, record.data()), isBlank ? -1 : ValueOf(Keys, record.data()));
    }
    return result;
  }

  // Declared before the session that is built on it: members are destroyed in reverse order, so
  // the session ends while the folder object still exists.
  TTableFolder folder;
  TSessionOnFolder session{folder};
};

// Every field type, NULLs, quotes and delimiters inside strings, Spanish
// text, several date formats and both decimal separators come back as
// they were.
TEST_F(DelimitedText, ExportThenImportGivesBackEveryValue) {
  CreateLedgerTable(session.Directory(), "Source");
  auto source = Open("Source");
  for (const TLedgerRow& row : LedgerSamples()) AppendLedgerRow(*source, row);
  // The rows are kept as text taken from the source itself, so the comparison below tests the
  // round trip and not how the samples were first stored.
  const TRows rows = RowsOf(*source);

  struct TCase {
    char Delimiter;
    const char* DateFormat;
    const char* TimeFormat;
    char DecSeparator;
    bool Headers;
  };
  // Export leaves numbers and dates unquoted, so in each case the delimiter differs from the
  // decimal separator and does not occur in the date or time format. The formats all carry zzz
  // because the samples hold milliseconds, such as 08:05:09.250, which would otherwise be lost.
  const TCase cases[] = {
      {',', "yyyy-mm-dd", "hh:mm:ss.zzz", '.', true},
      {';', "dd/mm/yyyy", "hh:mm:ss.zzz", ',', false},
      {'\t', "d.m.yyyy", "h:mm:ss.zzz", ',', true},
      {'|', "mm-dd-yyyy", "hh:mm:ss.zzz", '.', false},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(n);
    const std::string file = "ledger" + std::to_string(n) + ".txt";
    std::vector<TFieldDefinition*> fields = AllFields(*source);
    EXPECT_EQ(source->ExportTable(PathOf(file), c.Delimiter, static_cast<std::uint16_t>(fields.size()),
                                  fields.data(), c.DateFormat, c.TimeFormat, c.DecSeparator,
                                  c.Headers, false),
              3);
    // The number goes up only here, after the file name has used it, so "ledger0.txt" is imported
    // into "Dest0".
    const std::string dest = "Dest" + std::to_string(n++);
    CreateLedgerTable(session.Directory(), dest);
    auto target = Open(dest);
    std::vector<TFieldDefinition*> targetFields = AllFields(*target);
    EXPECT_EQ(target->ImportTable(PathOf(file), c.Delimiter,
                                  c.Headers ? 0 : static_cast<std::uint16_t>(targetFields.size()),
                                  c.Headers ? nullptr : targetFields.data(), c.DateFormat,
                                  c.TimeFormat, c.DecSeparator, c.Headers, false),
              3);
    EXPECT_EQ(RowsOf(*target), rows);
  }
}

// A BLOB is written as empty text and comes back NULL; the other values
// of its record come back as they were.
TEST_F(DelimitedText, BlobsAreExportedEmptyAndImportedAsNull) {
  // The memo field follows the ledger's own fields, so its position is one past their count.
  const std::uint16_t notes = kLedgerFieldCount + 1;
  CreateLedgerTable(session.Directory(), "Source", TLedgerShape{.Memo = true});
  auto source = Open("Source");
  for (const TLedgerRow& row : LedgerSamples()) {
    std::vector<std::uint8_t> record(source->RecordSize());
    source->InitRecord(record.data());
    PutLedgerRow(*source, record.data(), row);
    SetBlob(*source, record.data(), notes, Text("nota"));
    source->AppendRecord(record.data(), true, true, false, false, false);
  }
  TRows rows = RowsOf(*source);
  std::vector<TFieldDefinition*> fields = AllFields(*source);
  source->ExportTable(PathOf("memo.txt"), ';', static_cast<std::uint16_t>(fields.size()),
                      fields.data(), "yyyy-mm-dd", "hh:mm:ss.zzz", ',', false, false);
  const std::string text = ReadText(folder.File("memo.txt"));
  // The third sample has -1 in Big. The delimiter after it is followed at once by the line end: a
  // last column with empty text still gets its delimiter before it.
  EXPECT_NE(text.find(";-1;\r\n"), std::string::npos) << text;  // Big, then an empty memo

  CreateLedgerTable(session.Directory(), "Dest", TLedgerShape{.Memo = true});
  auto dest = Open("Dest");
  std::vector<TFieldDefinition*> destFields = AllFields(*dest);
  EXPECT_EQ(dest->ImportTable(PathOf("memo.txt"), ';', static_cast<std::uint16_t>(destFields.size()),
                              destFields.data(), "yyyy-mm-dd", "hh:mm:ss.zzz", ',', false, false),
            3);
  // The source rows still show their memo, which the text does not carry. "-" stands for the blank
  // memo that import leaves, because no value follows the last delimiter and InitRecord's NULL
  // stays.
  for (auto& row : rows) row.back() = "-";
  EXPECT_EQ(RowsOf(*dest), rows);
}

// The text itself: strings quoted with their quotes doubled, other values
// bare, NULLs empty, CR LF after every line; and sqlite3's CSV import of
// that file gives the same rows and values.
TEST_F(DelimitedText, Sqlite3ReadsAnExportedFileAsTheSameRows) {
  CreateLedgerTable(session.Directory(), "Source");
  auto source = Open("Source");
  for (const TLedgerRow& row : LedgerSamples()) AppendLedgerRow(*source, row);
  std::vector<TFieldDefinition*> fields = AllFields(*source);
  source->ExportTable(PathOf("ledger.csv"), ',', static_cast<std::uint16_t>(fields.size()),
                      fields.data(), "yyyy-mm-dd", "hh:mm:ss.zzz", '.', false, false);

  using TLine = std::vector<std::string>;
  // The values are the plain ones, before export adds quotes. Literals such as "Pe\xF1" "a" are
  // split because a hex escape takes every hex digit after it, and the letter a would be read as
  // part of the byte.
  const std::vector<TLine> expected = {
      {"Pe\xF1" "a, \"El Toro\" ;\xE1\xE9\xED\xF3\xFA", "ES-01",
       "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "1975-03-14", "True", "-12", "1", "7",
       "1234.5678", "19.99", "12345.6789", "ABCDEFGH", "13:45:30.000", "2024-02-29 08:05:09.250",
       "65535", "varbytes", "9007199254740993"},
      {"", "", "", "", "", "", "2", "8", "", "", "", "", "", "", "", "", ""},
      {"\xD1" "and\xFA 'single' \xBFqu\xE9?", "X", "", "1899-12-30", "False", "32767", "3", "9",
       "-0.5", "-3.25", "-5", "12", "00:00:00.000", "1999-12-31 23:59:59.999", "0", "x", "-1"},
  };
  const std::string text = ReadText(folder.File("ledger.csv"));
  const std::string start = "\"Pe\xF1" "a, \"\"El Toro\"\" ;\xE1\xE9\xED\xF3\xFA\",\"ES-01\",";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // The record of NULLs has six empty values, then 2 and 8, then nine empty ones: 17 columns and
  // 16 delimiters. A NULL string is empty text without quotes.
  EXPECT_NE(text.find("\r\n,,,,,,2,8,,,,,,,,,\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  // sqlite3 keeps the bytes of each value; hex() shows them, "|" between
  // the columns.
  const std::string db = folder.File("check.sqlite");
  // The columns get no declared type, so sqlite3 does not turn text such as 19.99 into numbers and
  // hex() shows the bytes of the file.
  std::string columns, hexColumns;
  for (int i = 1; i <= 17; ++i) {
    columns += (i > 1 ? "," : "") + std::string("c") + std::to_string(i);
    hexColumns += (i > 1 ? "," : "") + std::string("hex(c") + std::to_string(i) + ")";
  }
  // The table is created first, so the import takes the first line as data, which fits an export
  // without headers. Ordering by rowid keeps the file's line order. Error output is joined to the
  // result, so it appears in the failure message.
  const std::string command = "sqlite3 '" + db + "' 'CREATE TABLE t(" + columns +
                              ");' '.import --csv " + folder.File("ledger.csv") +
                              " t' 'SELECT " + hexColumns + " FROM t ORDER BY rowid;' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  while (std::fgets(chunk, sizeof(chunk), pipe) != nullptr) output += chunk;
  ASSERT_EQ(pclose(pipe), 0) << "sqlite3 (Debian package sqlite3) failed: " << output;

  auto hex = [](const std::string& Text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string result;
    // The unsigned type matters for the Spanish letters: as a negative char, 0xF1 would give an
    // index outside the digits. Here it gives 15 and 1, so "F1", in upper case as sqlite3 writes
    // it.
    for (unsigned char c : Text) {
      result += kHex[c >> 4];
      result += kHex[c & 15];
    }
    return result;
  };
  std::string wanted;
  for (const TLine& line : expected) {
    // An empty value adds nothing between its bars, just as hex() of empty text does, so the
    // second row is "||||||32|38|||||||||".
    for (std::size_t i = 0; i < line.size(); ++i) wanted += (i > 0 ? "|" : "") + hex(line[i]);
    wanted += "\n";
  }
  EXPECT_EQ(output, wanted);
}

// Line ends, headers, separators, and the errors of an import; the records
// of the lines before a failing line stay in the table.
TEST_F(DelimitedText, ImportLineRulesAndErrors) {
  // The new table is closed first because Open asks for exclusive use.
  session.Close(session.Create("Keys", KeyTableParams(TKeyTableShape{})));
  auto keys = Open("Keys");

  struct TCase {
    const char* What;
    std::string Text;
    bool Headers;
    TEngineErrorCode Code;
    const char* Message;  // the start of the message
    // The records expected afterwards, also when the import fails.
    TKeys Result;
  };
  // A record is appended only when its line end is reached, so a failing line leaves nothing:
  // "c,3,x" fails at its third value and c is not stored. "a,1" before a lone CR is lost too, as
  // the LF is checked before the append. Header names match in any letter case. The text with a
  // zero byte gives its length, 5 + 7 + 5 = 17, because a plain literal would end at that byte.
  const std::vector<TCase> cases = {
      {"CR LF and LF, last line without end", "a,1\r\nb,2\nc,3", false, 0, nullptr,
       {{"a", 1}, {"b", 2}, {"c", 3}}},
      {"quotes of both kinds", "'it''s',1\r\n\"say \"\"hi\"\"\",2\r\n", false, 0, nullptr,
       {{"it's", 1}, {"say \"hi\"", 2}}},
      {"missing values keep NULL", "a\r\n,5\r\n", false, 0, nullptr, {{"a", -1}, {"", 5}}},
      {"headers naming some fields", "value\r\n7\r\n8\r\n", true, 0, nullptr, {{"", 7}, {"", 8}}},
      {"headers in another order", "Value,NAME\r\n9,z\r\n", true, 0, nullptr, {{"z", 9}}},
      {"too many values", "a,1\r\nb,2\r\nc,3,x\r\nd,4\r\n", false, TARVEL_IMPORTERROR,
       "Invalid number of fields", {{"a", 1}, {"b", 2}}},
      {"CR without LF", "a,1\rb,2\r\n", false, TARVEL_IMPORTERROR, "Expected \n", {}},
      {"value that does not convert", "a,1\r\nb,x1\r\n", false, TARVEL_IMPORTERROR,
       "Invalid expression", {{"a", 1}}},
      {"unknown header", "Name,Other\r\n", true, TARVEL_OUTOFRANGE, nullptr, {}},
      {"empty headers line", "\r\na,1\r\n", true, TARVEL_IMPORTERROR, "No fields specified", {}},
      {"zero byte inside", std::string("a,1\r\nb\0c,2\r\nd,3\r\n", 17), false, TARVEL_IMPORTERROR,
       "Invalid expression", {{"a", 1}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Records stay after a failed import, so without this each case would also see those of the
    // case before.
    keys->EmptyTable();
    // Stays -1 when the import throws, so the count is compared only for cases that succeed.
    std::int32_t imported = -1;
    const auto failure = FailureOf([&] { imported = ImportKeys(*keys, c.Text, c.Headers); });
    EXPECT_EQ(failure.first, c.Code) << failure.second;
    if (c.Message != nullptr) {
      // Only the start is compared, because the import errors may carry more text after it.
      EXPECT_EQ(failure.second.rfind(c.Message, 0), 0u) << failure.second;
    }
    if (c.Code == 0) {
      EXPECT_EQ(imported, static_cast<std::int32_t>(c.Result.size()));
    }
    EXPECT_EQ(KeysOf(*keys), c.Result);
  }

  // No fields and no headers.
  WriteText(folder.File("keys.txt"), "a,1\r\n");
  const auto none = FailureOf([&] {
    keys->ImportTable(PathOf("keys.txt"), ',', 0, nullptr, "", "", '.', false, false);
  });
  EXPECT_EQ(none.first, TARVEL_IMPORTERROR);
  EXPECT_EQ(none.second.rfind("No fields specified", 0), 0u) << none.second;
  const auto noExport = FailureOf([&] {
    keys->ExportTable(PathOf("out.txt"), ',', 0, nullptr, "", "", '.', false, false);
  });
  EXPECT_EQ(noExport.first, TARVEL_EXPORTERROR);
  // Compared whole, unlike the import message: export raises this text itself, before it creates
  // the file.
  EXPECT_EQ(noExport.second, "No fields specified for export data");
}

// A decimal comma with the comma as delimiter: the value in quotes.
TEST_F(DelimitedText, DecimalCommaInQuotesWithCommaDelimiter) {
  CreateLedgerTable(session.Directory(), "Ledger");
  auto ledger = Open("Ledger");
  // Without the quotes the line would split into five values, 1, 3, 5, -1234 and 5678, for three
  // named columns. The date and time formats can be empty since no such column is imported.
  WriteText(folder.File("comma.txt"), "Number,Ratio,Amount\r\n1,\"3,5\",\"-1234,5678\"\r\n");
  EXPECT_EQ(ledger->ImportTable(PathOf("comma.txt"), ',', 0, nullptr, "", "", ',', true, false), 1);
  std::vector<std::uint8_t> record(ledger->RecordSize());
  ledger->SetToBegin();
  ASSERT_EQ(ledger->GetNextRecord(record.data()), 0);
  TLedgerRow expected;
  expected.Number = 1;
  expected.HasRatio = true, expected.Ratio = 3.5;
  // The amount is held as a whole number of ten-thousandths: -1234.5678 is -12345678.
  expected.HasAmount = true, expected.Amount = -12345678;
  std::vector<std::uint8_t> wanted(ledger->RecordSize());
  // Starts from the same blank record as import does, so fields the header does not name compare
  // equal as NULL.
  ledger->InitRecord(wanted.data());
  PutLedgerRow(*ledger, wanted.data(), expected);
  std::vector<std::string> got = RowOf(*ledger, record.data());
  std::vector<std::string> want = RowOf(*ledger, wanted.data());
  got[lCounter - 1] = want[lCounter - 1] = "";  // numbered on append
  EXPECT_EQ(got, want);
}

// Files larger than the read buffer: lines that cross a chunk boundary are
// read whole; a line longer than the buffer is refused.
TEST_F(DelimitedText, LinesAcrossChunksAndALineLongerThanTheBuffer) {
  session.Close(session.Create("Keys", KeyTableParams(TKeyTableShape{})));
  auto keys = Open("Keys");
  std::string text;
  const std::int32_t lines = 12000;
  // The value fixes the name, 998 going with "n1", so a line cut or joined wrongly at a chunk
  // boundary shows as a mismatch. Every third line ends with LF alone, which moves the boundary
  // against the line ends.
  for (std::int32_t i = 1; i <= lines; ++i)
    text += "\"n" + std::to_string(i % 997) + "\"," + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  // More than two chunks, so the buffer is refilled at least twice.
  ASSERT_GT(text.size(), 2u * 65536u);
  EXPECT_EQ(ImportKeys(*keys, text), lines);
  std::int64_t sum = 0;
  std::int32_t count = 0;
  for (const auto& [name, value] : KeysOf(*keys)) {
    EXPECT_EQ(name, "n" + std::to_string(value % 997));
    sum += value;
    ++count;
  }
  // Count and sum together show lost or repeated lines whatever order the records are read in.
  EXPECT_EQ(count, lines);
  EXPECT_EQ(sum, static_cast<std::int64_t>(lines) * (lines + 1) / 2);

  // A file of exactly one chunk, its last line without an end.
  keys->EmptyTable();
  std::string chunk;
  while (chunk.size() < 65535) chunk += "a,1\r\n";
  ASSERT_EQ(chunk.size(), 65535u);
  // 13107 lines of 5 bytes make 65535, and "b" fills the chunk to 65536. The first read is full
  // and yet the last, and "b" ends at the end of the text: 13107 + 1 records.
  EXPECT_EQ(ImportKeys(*keys, chunk + "b"), 13108);

  keys->EmptyTable();
  // After "a,1" the rest moves to the front and the buffer is filled again, but 70000 letters
  // still hold no line end within 65536 bytes. The import stops there, so "b,3" is never reached.
  const std::string longLine = "a,1\r\n" + std::string(70000, 'x') + ",2\r\nb,3\r\n";
  EXPECT_EQ(FailureOf([&] { ImportKeys(*keys, longLine); }).first, TARVEL_IMPORTERROR);
  EXPECT_EQ(KeysOf(*keys), (TKeys{{"a", 1}}));
}

}  // namespace
}  // namespace tarvel
