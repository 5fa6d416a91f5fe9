// Full-text search: the word tests behind TEXTSEARCH and text occurrences,
// reached through the expression language with the cursor as the field's
// source, and the full-text index kept in step with random appends,
// modifications and deletions (checked key by key against a brute-force
// split of every record's words).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/DataEngine.h"
#include "engine/base/KeyEncoding.h"
#include "engine/base/LocaleCompare.h"
#include "engine/base/LocaleStringList.h"
#include "engine/base/TextIndex.h"
#include "engine/cursor/DataCursor.h"
#include "engine/cursor/DataCursorBlobs_testutil.h"
#include "engine/expr/FunctionEval_testutil.h"

namespace tarvel {
namespace {

using testutil::bfName;
using testutil::bfNotes;
using testutil::TBlobTable;
using testutil::TBlobTableShape;

using TTextKey = std::array<std::uint8_t, kTextIndexKeySize>;

// Rebuilds the key of MakeTextKey independently, byte for byte, so that the index can be searched
// for exact keys. A change of the key layout has to be made in both places.
TTextKey TextKey(std::uint16_t Field, const std::string& Word, std::int32_t RecordID,
                 std::int32_t LocaleID) {
  TTextKey key{};
  key[0] = 1;
  WordToKey(Field, key.data() + 1);
  std::memcpy(key.data() + 3, Word.data(), std::min<std::size_t>(Word.size(), 60));
  LocaleUpperCase(LocaleID, reinterpret_cast<char*>(key.data() + 3), 61);
  IntegerToKey(RecordID, key.data() + 64);
  return key;
}

// The words of Text under the table's defaults, stop words removed.
std::vector<std::string> BruteWords(const std::string& Text, std::int32_t LocaleID) {
  // The split itself is the engine's own; what is independent of the cursor is the handling of
  // stop words and keys. Both lists get the locale before they are filled, so that a stop word is
  // recognized as the locale compares it.
  TLocaleStringList words;
  words.SetLocaleID(LocaleID);
  GetDataEngine().BuildWordList("Blobs", "", Text.data(), static_cast<std::int32_t>(Text.size()),
                                words, DefaultTextIndexSpaceChars(),
                                DefaultTextIndexIncludeChars(), false, false);
  TLocaleStringList stop;
  stop.SetLocaleID(LocaleID);
  for (const char* word : kDefaultTextIndexStopWords) stop.Add(word);
  std::vector<std::string> result;
  for (std::int32_t i = 0; i < words.Count(); ++i)
    if (stop.IndexOf(words[i]) < 0) result.push_back(words[i]);
  return result;
}

// Compares under the locale instead of byte by byte, so a stop word written in another case is
// still recognized.
bool IsStopWord(const std::string& Word, std::int32_t LocaleID) {
  for (const char* stop : kDefaultTextIndexStopWords)
    if (LocaleCompareStr(LocaleID, stop, Word.c_str(), true, 0) == 0) return true;
  return false;
}

// What TEXTSEARCH must answer for one search word, by brute force.
bool BruteSearch(const std::string& Word, const std::vector<std::string>& Words,
                 std::int32_t LocaleID) {
  // The word must not be empty, since back() is called on it at once.
  if (Word.back() == '*') {
    const std::string prefix = Word.substr(0, Word.size() - 1);
    for (const std::string& w : Words)
      if (LocaleCompareStr(LocaleID, w.c_str(), prefix.c_str(), true,
                           static_cast<std::uint16_t>(prefix.size())) == 0)
        return true;
    return false;
  }
  // This has to come before the scan: BruteWords has already removed the stop words, so looking
  // for one in Words would always fail.
  if (IsStopWord(Word, LocaleID)) return true;
  for (const std::string& w : Words)
    if (LocaleCompareStr(LocaleID, w.c_str(), Word.c_str(), true, 0) == 0) return true;
  return false;
}

// The cast goes by way of TDataCursorServices to pick that part of the cursor as the expression
// source. The compiler adjusts the address as the class layout requires, which a reinterpreting
// cast would not do.
TExpObject* SourceOf(TDataCursor& Cursor) {
  return static_cast<TExpObject*>(static_cast<TDataCursorServices*>(&Cursor));
}

// Evaluates each case twice over the same row, once with TEXTSEARCH and once with TEXTOCCURS,
// since the two treat partly matching and empty searches differently.
TEST(DataCursorTextSearch, WordTestsThroughTheExpressionLanguage) {
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  struct TCase {
    const char* Search;
    const char* Value;
    bool Found;
    std::int32_t Occurs;
  };
  // The two results are independent. "gato perro" in "gato" is not found, because perro is
  // missing, yet it counts 1 for gato. An empty search has no word that could fail, so it is found
  // with a count of 0. "CA*" in an empty value finds no word to match.
  const TCase cases[] = {
      {"gato", "El gato y el GATO, gato.", true, 3},
      {"perro", "El gato", false, 0},
      {"the", "nothing here", true, 0},          // a stop word alone finds all
      {"gato perro", "perro-gato", true, 2},     // every word must be there
      {"gato perro", "gato", false, 1},
      {"ca*", "Casa, caballo y coche", true, 2}, // prefix
      {"CA*", "", false, 0},
      {"", "cualquier cosa", true, 0},
      {"o'brien", "OBrien llamo", true, 1},      // dropped character joins the halves
  };
  for (const TCase& c : cases) {
    testing::TRow row;
    row.Source = SourceOf(*cursor);
    row.Str("Notes", c.Value);
    // A quote inside a string literal has to be doubled, so o'brien is written as 'o''brien' in
    // the expression. Otherwise the literal would end after the o.
    const std::string escaped = [&] {
      std::string s;
      for (char ch : std::string(c.Search)) {
        s += ch;
        if (ch == '\'') s += '\'';
      }
      return "'" + s + "'";
    }();
    testing::TTree search = testing::ParseVerified("TEXTSEARCH(" + escaped + " IN Notes)");
    ASSERT_TRUE(search) << c.Search;
    // The logical result is read as a 16-bit number and compared with zero, so the check does not
    // depend on which nonzero value stands for true.
    EXPECT_EQ(testing::ValueAs<std::int16_t>(testing::EvaluateRow(search, row)) != 0, c.Found)
        << c.Search << " in " << c.Value;
    testing::TTree occurs = testing::ParseVerified("TEXTOCCURS(" + escaped + " IN Notes)");
    EXPECT_EQ(testing::ValueAs<std::int32_t>(testing::EvaluateRow(occurs, row)), c.Occurs)
        << c.Search << " in " << c.Value;
  }
}

// ---- the index under random edits ------------------------------------------------------------

const std::vector<std::string> kVocabulary = {
    "casa", "Casa", "CASADO", "cama", "caballo", "perro", "gato", "the", "and", "of", "mesa",
    "silla", "r\xEDo", "R\xCDO", "a\xF1o", "2026", "x_1", "ventana", "puerta", "libro", "luz",
    "sol", "mar", "monta\xF1" "a", "verde", "azul", "rojo"};
// Single characters, a double blank and a line break are mixed, so the splitter also meets runs of
// separators.
const std::vector<std::string> kSeparators = {" ", ", ", ". ", "-", "  ", "\r\n", "/"};

// Joins random words without ever cutting one: the text ends before the word that would pass
// MaxLength. With a limit of 39 and 36 bytes so far, ", casa" would make 42, so the 36 bytes are
// returned. Zero words give an empty text.
std::string RandomText(std::mt19937& Random, std::size_t Words, std::size_t MaxLength) {
  std::string text;
  for (std::size_t i = 0; i < Words; ++i) {
    std::string next = kVocabulary[Random() % kVocabulary.size()];
    if (!text.empty()) next = kSeparators[Random() % kSeparators.size()] + next;
    if (text.size() + next.size() > MaxLength) break;
    text += next;
  }
  return text;
}

// What a record should hold. A Name without a value stands for null; Notes has no such state, so
// an absent memo and an empty one are both the empty string.
struct TModelRecord {
  std::optional<std::string> Name;
  std::string Notes;
};

std::string NotesOf(TDataCursor& Cursor, std::uint8_t* Record) {
  const testutil::TBytes bytes = testutil::GetBlobBytes(Cursor, Record, bfNotes);
  return std::string(bytes.begin(), bytes.end());
}

// Reads every record; checks values and the full-text keys against the
// model, and TEXTSEARCH on each record against the brute-force words.
void CheckAgainstModel(TDataCursor& Cursor, const std::map<std::int32_t, TModelRecord>& Model,
                       std::int32_t LocaleID, bool Searches) {
  std::vector<std::uint8_t> record(Cursor.RecordSize());
  // Collected while reading the records and compared with the index afterwards. Being a set, it
  // holds a key once even if two words lead to the same bytes, so its size can be compared with
  // the number of keys in the index.
  std::set<TTextKey> expected;
  // Name words and memo words by Id, kept for the searches further down.
  std::map<std::int32_t, std::pair<std::vector<std::string>, std::vector<std::string>>> words;
  Cursor.SetToBegin();
  std::size_t seen = 0;
  while (Cursor.GetNextRecord(record.data()) == 0) {
    const std::int32_t id = testutil::IdOf(Cursor, record.data());
    const auto it = Model.find(id);
    ASSERT_NE(it, Model.end()) << id;
    ++seen;
    char name[64] = {};
    bool blank = false;
    Cursor.GetField(bfName, record.data(), name, blank);
    ASSERT_EQ(blank, !it->second.Name.has_value()) << id;
    if (!blank) { ASSERT_EQ(std::string(name), *it->second.Name) << id; }
    ASSERT_EQ(NotesOf(Cursor, record.data()), it->second.Notes) << id;
    // Keys carry the record ID kept in the record, not the value of the Id field, so it is read
    // from the record itself.
    const std::int32_t recordID = TDataCursor::GetRecordID(record.data());
    auto& [nameWords, noteWords] = words[id];
    if (it->second.Name) nameWords = BruteWords(*it->second.Name, LocaleID);
    noteWords = BruteWords(it->second.Notes, LocaleID);
    for (const std::string& w : nameWords) expected.insert(TextKey(bfName, w, recordID, LocaleID));
    for (const std::string& w : noteWords) expected.insert(TextKey(bfNotes, w, recordID, LocaleID));
  }
  // Together with the lookup in the loop this shows that no record is missing; the loop alone
  // would just notice records that should not be there.
  ASSERT_EQ(seen, Model.size());

  // The records were read in the cursor's own index order, and the caller goes on using that
  // order, so the position is put back after the key checks.
  const std::uint8_t saved = Cursor.IndexPos();
  Cursor.InternalSetIndexPos(kTextIndexPos);
  // The count and the lookups belong together. Equal numbers alone could hide a wrong key, and
  // finding all expected keys alone could hide leftovers; both together mean the index holds
  // exactly the expected set.
  EXPECT_EQ(Cursor.CheckIndexTree(), static_cast<std::int32_t>(expected.size()));
  std::size_t missing = 0;
  for (const TTextKey& key : expected)
    if (!Cursor.FindKey(key.data())) ++missing;
  EXPECT_EQ(missing, 0u);
  Cursor.InternalSetIndexPos(saved);
  // The checks during the edits stop here. The searches, which go through the whole model for each
  // search text, run at the end of the edits.
  if (!Searches) return;

  // Two plain prefixes, a stop word and a prefix with an accented letter, added to the words of
  // the vocabulary.
  std::vector<std::string> searches = {"ca*", "mar*", "the", "r\xEDo*"};
  for (const std::string& w : kVocabulary) searches.push_back(w);
  for (const std::string& search : searches) {
    testing::TTree notes = testing::ParseVerified("TEXTSEARCH('" + search + "' IN Notes)");
    ASSERT_TRUE(notes);
    for (const auto& [id, model] : Model) {
      testing::TRow row;
      // The cursor is the source of the field, so the function uses the cursor's own word test;
      // just the value comes from the model.
      row.Source = SourceOf(Cursor);
      row.Str("Notes", model.Notes);
      const bool found = testing::ValueAs<std::int16_t>(testing::EvaluateRow(notes, row)) != 0;
      ASSERT_EQ(found, BruteSearch(search, words[id].second, LocaleID))
          << search << " in " << model.Notes;
    }
    // The same search as a filter, which the optimizer serves from the
    // full-text index, finds the same records (a stop word alone, every one).
    std::set<std::int32_t> brute;
    for (const auto& [id, model] : Model)
      if (BruteSearch(search, words[id].second, LocaleID)) brute.insert(id);
    TFilter* filter = nullptr;
    Cursor.AddFilter(nullptr, "TEXTSEARCH('" + search + "' IN Notes)", nullptr, true, nullptr,
                     false, true, false, false, filter);
    Cursor.ActivateFilter(filter);
    std::set<std::int32_t> filtered;
    // Reading starts again from the beginning once the filter is active, because the cursor may
    // stand anywhere after the previous search.
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(record.data()) == 0)
      filtered.insert(testutil::IdOf(Cursor, record.data()));
    // The filter must go before the next search text, or its condition would also limit the
    // records found by the following filters.
    Cursor.DropFilter(filter, false);
    EXPECT_EQ(filtered, brute) << search;
  }
}

// TARVEL_TEXT_EDITS raises the count for longer runs.
int EditCount(int Default) {
  // A missing variable, a text that is not a number, zero and negative numbers all give the
  // default, since atoi returns 0 for text without a leading number.
  const char* text = std::getenv("TARVEL_TEXT_EDITS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : Default;
}

// Locale 0 (byte order) and a Spanish locale, where accented and plain
// letters collate alike.
class DataCursorTextIndex : public ::testing::TestWithParam<std::int32_t> {};

// Applies each random edit to the table and to a plain map, then compares the two. The engine's
// seed is fixed, so a failing sequence can be repeated with the same edit count.
TEST_P(DataCursorTextIndex, RandomEditsKeepTheIndexEqualToTheWords) {
  const std::int32_t locale = GetParam();
  TBlobTableShape shape;
  shape.Compression = 6;
  // Small blocks beside memos of up to 2000 bytes let a memo stretch over several blocks, so the
  // indexed text has to be put together from more than one.
  shape.BlockSize = 128;
  shape.LocaleID = locale;
  TBlobTable table(shape);
  auto cursor = table.Open();
  std::mt19937 random(2026);
  std::map<std::int32_t, TModelRecord> model;
  std::vector<std::uint8_t> record(cursor->RecordSize());
  std::int32_t nextId = 1;
  const int edits = EditCount(locale == 0 ? 2000 : 1000);
  for (int step = 0; step < edits; ++step) {
    // Out of ten draws, 0 to 3 append, 4 to 7 modify and 8 or 9 delete, so the table grows on
    // average. An empty model forces an append, because there is no record to pick and the modulo
    // by model.size() below would divide by zero.
    const unsigned kind = model.empty() ? 0 : random() % 10;
    if (kind < 4) {
      TModelRecord next;
      // About one record in four gets no name, so null strings go through the index as well.
      if (random() % 4 != 0) next.Name = RandomText(random, 1 + random() % 5, 39);
      next.Notes = RandomText(random, random() % 40, 2000);
      const std::int32_t id = nextId++;
      testutil::AppendBlobRecord(*cursor, id, next.Name.value_or(""), testutil::Text(next.Notes));
      // The append call passes an empty string both for no name and for an empty one, so the model
      // has to treat the two as the same.
      if (next.Name && next.Name->empty()) next.Name.reset();
      model[id] = next;
      continue;
    }
    // Ids ascend with the record IDs the primary index orders by, so the
    // model's order is the index order.
    auto it = model.begin();
    const std::int32_t ordinal = static_cast<std::int32_t>(random() % model.size());
    std::advance(it, ordinal);
    // Record numbers count from 1 and the model's ordinals from 0: the first map entry is record
    // 1. The Id check below catches any drift between the two orders.
    ASSERT_TRUE(cursor->SetToRecordNumber(ordinal + 1));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), false), 0);
    ASSERT_EQ(testutil::IdOf(*cursor, record.data()), it->first);
    if (kind < 8) {
      ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
      TModelRecord& changed = it->second;
      // 0 changes the name alone, 1 the memo alone, 2 and 3 change both. This covers edits where
      // one indexed field stays as it was.
      const unsigned what = random() % 4;
      if (what != 1) {
        changed.Name = random() % 5 == 0 ? std::nullopt
                                         : std::optional(RandomText(random, random() % 5, 39));
        // RandomText may be asked for zero words here, and the empty result is stored as null like
        // in the append above.
        if (changed.Name && changed.Name->empty()) changed.Name.reset();
        cursor->PutField(bfName, record.data(), changed.Name ? changed.Name->c_str() : nullptr,
                         false, false);
      }
      if (what != 0) {
        if (random() % 2 == 0 && !changed.Notes.empty()) {
          // Append words to the memo in place.
          const std::string more = " " + RandomText(random, 1 + random() % 4, 200);
          // OpenBlob reports the length of the memo in size, and writing at that offset appends. A
          // memo of 20 bytes gets the new words from offset 20, so the model is extended in the
          // same way.
          std::int32_t size = 0;
          cursor->OpenBlob(bfNotes, record.data(), 2, false, true, size, false);
          cursor->PutBlob(bfNotes, record.data(), size, more.data(),
                          static_cast<std::int32_t>(more.size()), false);
          changed.Notes += more;
        } else {
          changed.Notes = RandomText(random, random() % 40, 2000);
          testutil::SetBlob(*cursor, record.data(), bfNotes, testutil::Text(changed.Notes));
        }
      }
      cursor->ModifyRecord(record.data(), true, true, false);
    } else {
      cursor->DeleteRecord(record.data(), true);
      model.erase(it);
    }
    // With 2000 steps this checks after the 1000th and the 2000th. An error is then noticed closer
    // to the edit that caused it.
    if (step % 1000 == 999) CheckAgainstModel(*cursor, model, locale, false);
  }
  CheckAgainstModel(*cursor, model, locale, true);
}

INSTANTIATE_TEST_SUITE_P(Locales, DataCursorTextIndex, ::testing::Values(0, 3082),
                         [](const auto& Info) {
                           // The names become part of the test names, where GoogleTest accepts
                           // letters and digits but no blanks or signs.
                           return Info.param == 0 ? std::string("Bytes") : std::string("Spanish");
                         });

// A modification that gives the record another ID moves every word's key to
// the new ID, whether the memo changed or not.
TEST(DataCursorTextSearch, NewRecordIDMovesTheKeys) {
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  // The test sets the record IDs itself with PutRecordID, so the cursor must not assign its own on
  // append.
  cursor->SetSuppressRecordIDs(true);
  std::vector<std::uint8_t> record(cursor->RecordSize());
  // The two rounds take different paths in UpdateTextIndexKeys. An unchanged memo has no dirty
  // buffer and is opened through the old record; a changed one is compared through its dirty
  // buffer.
  for (bool changeMemo : {false, true}) {
    SCOPED_TRACE(changeMemo ? "memo changed" : "memo unchanged");
    const std::int32_t id = changeMemo ? 2 : 1;
    cursor->InitRecord(record.data());
    cursor->PutField(testutil::bfId, record.data(), &id, false, false);
    cursor->PutField(bfName, record.data(), "luz verde", false, false);
    testutil::SetBlob(*cursor, record.data(), bfNotes, testutil::Text("mar azul y sol"));
    // The rounds use the IDs 100 and 200, which become 101 and 201, so the keys of one round
    // cannot be mistaken for those of the other.
    TDataCursor::PutRecordID(100 * id, record.data());
    cursor->AppendRecord(record.data(), true, true, false, false, false);

    ASSERT_TRUE(testutil::FindById(*cursor, id, record.data()));
    ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
    const std::int32_t oldID = TDataCursor::GetRecordID(record.data());
    const std::int32_t newID = oldID + 1;
    TDataCursor::PutRecordID(newID, record.data());
    std::string notes = "mar azul y sol";
    if (changeMemo) {
      notes = "mar rojo y sol";
      testutil::SetBlob(*cursor, record.data(), bfNotes, testutil::Text(notes));
    }
    cursor->ModifyRecord(record.data(), true, true, false);

    cursor->InternalSetIndexPos(kTextIndexPos);
    // The name is not edited at all, so its keys move solely because of the new ID. Both sides are
    // checked: gone under the old ID and present under the new one.
    for (const std::string& w : BruteWords("luz verde", 0)) {
      EXPECT_FALSE(cursor->FindKey(TextKey(bfName, w, oldID, 0).data())) << w;
      EXPECT_TRUE(cursor->FindKey(TextKey(bfName, w, newID, 0).data())) << w;
    }
    // The original text is used here even if the memo was changed, because those are the words
    // that had keys under the old ID.
    for (const std::string& w : BruteWords("mar azul y sol", 0))
      EXPECT_FALSE(cursor->FindKey(TextKey(bfNotes, w, oldID, 0).data())) << w;
    for (const std::string& w : BruteWords(notes, 0))
      EXPECT_TRUE(cursor->FindKey(TextKey(bfNotes, w, newID, 0).data())) << w;
    // Back to the primary order before the next round appends and looks up its record.
    cursor->InternalSetIndexPos(0);
  }
  cursor->InternalSetIndexPos(kTextIndexPos);
  // Two records, each: luz, verde, mar, y, sol and one of azul / rojo.
  EXPECT_EQ(cursor->CheckIndexTree(), 2 * 6);
}

}  // namespace
}  // namespace tarvel

namespace tarvel {
namespace {

// A caller's memo left open across two posts: the second post compares
// with what the first one stored, so the words of the first post leave the
// index and none is added twice.
TEST(DataCursorTextSearch, MemoKeptOpenAcrossPostsKeepsItsWordsInStep) {
  // The steps matter: open the memo, post, read the record again, put the open memo's handle back,
  // post again, and free the memo at the end.
  TBlobTable table(TBlobTableShape{});
  auto cursor = table.Open();
  testutil::AppendBlobRecord(*cursor, 1, "", testutil::Text("casa mesa"));
  std::vector<std::uint8_t> record(cursor->RecordSize());
  ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  std::int32_t size = 0;
  cursor->OpenBlob(bfNotes, record.data(), 2, false, false, size, false);
  // The value in the memo field while it is open is the handle, remembered here because reading
  // the record again overwrites the field.
  const std::int32_t handle = testutil::BlobFieldValue(*cursor, record.data(), bfNotes);
  auto write = [&](const std::string& Text) {
    // Emptying the memo first keeps a shorter text from leaving the end of a longer one. Writing
    // "sol luz" over "casa mesa" without it would give "sol luzsa".
    cursor->TruncateBlob(bfNotes, record.data(), 0, false);
    cursor->PutBlob(bfNotes, record.data(), 0, Text.data(), static_cast<std::int32_t>(Text.size()),
                    false);
    cursor->ModifyRecord(record.data(), true, true, false);
  };
  write("sol luz");
  // The post has left the caller's memo open, and it is the one buffer the cursor holds.
  ASSERT_EQ(cursor->BlobBuffers().size(), 1u);
  ASSERT_TRUE(testutil::FindById(*cursor, 1, record.data()));
  ASSERT_EQ(cursor->GetCurrentRecord(record.data(), true), 0);
  // Ties the freshly read record to the memo that is still open, so that the second write goes to
  // the same buffer.
  cursor->PutField(bfNotes, record.data(), &handle, false, false);
  write("luz mar");
  cursor->FreeBlob(bfNotes, record.data(), false, false);

  const std::int32_t id = TDataCursor::GetRecordID(record.data());
  cursor->InternalSetIndexPos(kTextIndexPos);
  // The memo ends as "luz mar" and the name is empty, so two keys remain. casa and mesa left with
  // the first post; the second removed sol, kept luz and added mar. A second luz, or a sol left
  // behind, would raise the count.
  EXPECT_EQ(cursor->CheckIndexTree(), 2);
  EXPECT_TRUE(cursor->FindKey(TextKey(bfNotes, "luz", id, 0).data()));
  EXPECT_TRUE(cursor->FindKey(TextKey(bfNotes, "mar", id, 0).data()));
}

}  // namespace
}  // namespace tarvel
