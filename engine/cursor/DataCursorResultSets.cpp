// TDataCursor: what a remote cursor standing for a server's query result
// reads from the reply that describes the result (the prepare reply of a
// SELECT): the result cursor's handle, table name and flags, and, for a
// live result that maps its columns, the result's field definitions with
// the packed expressions of its computed fields.

#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/ErrorCodes.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"
#include "engine/database/DataSession.h"
#include "engine/expr/ExpPacking.h"

namespace tarvel {

namespace {

// Servers up to this version number token kinds the old way.
constexpr Currency kVersionOldTokenNumbering = 40500;

[[noreturn]] void RaiseBadReply() { GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST); }

}  // namespace

void TDataCursor::UnpackResultSetInfo() {
  auto take = [this](void* Buffer, std::int32_t Size) {
    if (Unpack(Buffer, Size) != Size) RaiseBadReply();
  };
  std::int32_t remoteID = 0;
  take(&remoteID, 4);
  std::string tableName;
  UnpackReplyString(tableName);
  std::uint8_t exclusive = 0, temporary = 0, resultSet = 0, sourceTable = 0;
  take(&exclusive, 1);
  take(&temporary, 1);
  take(&resultSet, 1);
  take(&sourceTable, 1);
  FRemoteID = remoteID;
  SetTableName(tableName);
  FExclusive = exclusive != 0;
  FTemporary = temporary != 0;
  FResultSet = resultSet != 0;
  FSourceTable = sourceTable != 0;
}

void TDataCursor::UnpackResultSetFields() {
  std::uint16_t count = 0;
  if (Unpack(&count, 2) != 2) RaiseBadReply();
  // Each definition is a value of its own: a count larger than the reply
  // could hold is damage, refused before anything is allocated.
  const TDataSession* session = DataSession();
  const std::int32_t replySize = session != nullptr ? session->ReceiveBufferSize() : 0;
  if (count == 0 || (replySize > 0 && std::int64_t{count} * sizeof(TFieldDefinition) > replySize))
    RaiseBadReply();
  const bool oldNumbering = RemoteEngineVersion() <= kVersionOldTokenNumbering;
  std::vector<TFieldDefinition> definitions(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    TFieldDefinition& definition = definitions[i];
    if (Unpack(&definition, sizeof(TFieldDefinition)) != sizeof(TFieldDefinition)) RaiseBadReply();
    definition.ExpressionTokens = 0;
    if (definition.ExpressionField == 0) continue;
    std::int32_t size = 0;
    if (Unpack(&size, 4) != 4 || size <= 0 || (replySize > 0 && size > replySize)) RaiseBadReply();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    if (Unpack(buffer.data(), size) != size) RaiseBadReply();
    TExpToken* tokens = nullptr;
    CopyExpTokensFromBuffer(buffer, tokens, oldNumbering);
    if (tokens == nullptr) RaiseBadReply();
    // The cursor holds the tree from here on and frees it when it closes.
    definition.ExpressionTokens = AddFieldExpression(tokens);
  }
  SetFieldMapping(count, definitions.data());
}

void TDataCursor::UnpackResultSetCursorInfo() {
  UnpackCursorInfo();
  std::uint8_t indexPos = 0;
  if (Unpack(&indexPos, 1) != 1) RaiseBadReply();
  InternalSetIndexPos(indexPos);
}

}  // namespace tarvel
