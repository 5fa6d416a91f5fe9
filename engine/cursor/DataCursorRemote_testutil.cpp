/*
 * Builds the replies a fake server gives to remote cursor tests from a real table, so that sizes
 * and definitions agree with what the engine itself writes. The constructor creates the table in a
 * local folder, opens it with a local cursor and keeps its definitions as raw bytes in Static.
 * OpenReply then joins that block, a fresh set of position values and the index position.
 */
#include "engine/cursor/DataCursorRemote_testutil.h"

#include "engine/cursor/DataCursorKeys_testutil.h"

namespace tarvel::testutil {

using testing::TFakeRemoteSession;

TServedKeysTable::TServedKeysTable() {
  TSessionOnFolder maker(folder);
  TKeyTableShape keyTable;
  keyTable.ValueIndex = true;
  maker.Close(maker.Create("Keys", KeyTableParams(keyTable)));
  TDataCursor cursor(&maker.Directory(), false);
  cursor.SetTableName("Keys");
  cursor.OpenCursor(false, false);
  std::string password;
  TDataHeader data{};
  cursor.GetDataHeader(data, password);
  TIndexHeader index{};
  cursor.GetIndexHeader(index);
  Static.push_back(TFakeRemoteSession::Byte(0));
  Static.push_back(TFakeRemoteSession::Byte(0));
  // Each structure is copied whole into its own string, so the block outlives the cursor. Two flag
  // bytes and this header come first, which puts the first field definition at entry 3.
  Static.emplace_back(reinterpret_cast<const char*>(&data), sizeof(data));
  for (std::uint16_t pos = 1; pos <= cursor.PhysicalFieldCount(); ++pos)
    Static.emplace_back(reinterpret_cast<const char*>(cursor.DataTable()->GetFieldDefinitionByPos(pos)),
                        sizeof(TFieldDefinition));
  Static.emplace_back(reinterpret_cast<const char*>(&index), sizeof(index));
  for (std::uint8_t pos : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}, kTextIndexPos})
    Static.emplace_back(reinterpret_cast<const char*>(&cursor.GetIndexDefinition(pos)),
                        sizeof(TIndexDefinition));
  Static.emplace_back(std::string(sizeof(TBlobHeader), '\0'));
  RecordSize = cursor.RecordSize();
  FieldCount = cursor.FieldCount();
  // The bookmark size follows the active index, so each index is selected before its size is read.
  UseIndex(cursor, 1);
  NameKeySize = cursor.BookmarkSize();
  UseIndex(cursor, 2);
  KeySize = cursor.BookmarkSize();
  cursor.CloseCursor(true);
}

std::vector<std::string> TServedKeysTable::CursorInfo(std::int32_t Count, std::int32_t BookmarkSize,
                                                      bool BOF, bool EOF_) const {
  const double lastUpdated = 0;
  // Tests overwrite these ten values by position: 0 is the record number, 7 the bookmark, 8 and 9
  // the BOF and EOF flags.
  return {TFakeRemoteSession::Int32(1), TFakeRemoteSession::Int32(0),
          TFakeRemoteSession::Int32(Count), TFakeRemoteSession::Int32(Count),
          TFakeRemoteSession::Int32(0),
          std::string(reinterpret_cast<const char*>(&lastUpdated), 8),
          TFakeRemoteSession::Int32(Count), std::string(static_cast<std::size_t>(BookmarkSize), '\0'),
          TFakeRemoteSession::Byte(BOF ? 1 : 0), TFakeRemoteSession::Byte(EOF_ ? 1 : 0)};
}

std::vector<std::string> TServedKeysTable::OpenReply(std::int32_t Count, std::uint8_t IndexPos) const {
  // Works on a copy, so Static stays unchanged for later replies.
  std::vector<std::string> reply = Static;
  for (const std::string& value : CursorInfo(Count, KeySize)) reply.push_back(value);
  reply.push_back(TFakeRemoteSession::Byte(IndexPos));
  return reply;
}

}  // namespace tarvel::testutil
