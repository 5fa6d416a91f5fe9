#pragma once
// The blocks that many data requests and replies share, as the server
// writes and reads them (TServerThread::Pack... / Unpack..., defined in
// ServerDataBlocks.cpp), and the client versions that change them.
//
// Every item below is one length-prefixed value of the frame body
// (RemoteFrame.h); integers little-endian, Booleans one byte 0 or 1.
// Embedded in the protocol: do not change.
//
// Position block (request; the client's view of its cursor):
//   bookmark        BookmarkSize   exactly the cursor's bookmark size
//   WasBOF          1
//   WasEOF          1
// Applied with TDataCursor::VerifyBookmarkPosition: only when the server
// cursor is not synchronised (ServerSynched false, after a read-ahead)
// does it move to the client's bookmark and take the client's BOF/EOF.
//
// Cursor info block (reply):
//   RecordNumber         4   TDataCursor::RecordNumber (sequence number)
//   PhysicalRecordNumber 4
//   RecordCount          4   within range and filters
//   PhysicalRecordsUsed  4
//   LastAutoIncID        4
//   LastUpdated          8   double: the header's stored value plus
//                            kLastUpdatedBias (TDataCursor::LastUpdated)
//   TotalRecordCount     4   the table's record count
//   bookmark             BookmarkSize
//   BOF                  1
//   EOF                  1
//
// Static table info block (reply of the first open of a table in a
// session):
//   ReadOnly        1    the table's read-only state when the user holds
//                        insert, update or delete on the database; else 1
//   MarkedReadOnly  1
//   data header     512  TDataHeader
//   password        string  clients >= kVersionTablePassword only; the
//                        table password only when this session gave it
//                        (ADDPASSWORD), else empty
//   field defs      768 x FieldCount  physical positions 1..FieldCount
//                        (FieldCount of the data header)
//   index header    512  TIndexHeader
//   index defs      768 x (IndexCount + 1)  positions 0..IndexCount
//   text index def  768  position 31
//   BLOB header     512  TBlobHeader (always sent)
//
// Result set info block (reply):
//   cursor handle 4, table name string, Exclusive 1, Temporary 1,
//   ResultSet 1, SourceTable 1
//
// Result set fields block (reply):
//   FieldCount 2, then per field 1..FieldCount its definition (768) and,
//   when ExpressionField is set, its tree as a token buffer.
//
// Token buffer: size 4, then the packed tree (ExpPacking.h). Clients of
// kVersionOldTokenTypes or older number the token kinds the old way; the
// copy on the wire is renumbered, the server's trees never are.

#include "engine/base/EngineTypes.h"

namespace tarvel {

// Clients up to this version number token kinds the old way.
constexpr Currency kVersionOldTokenTypes = 40500;
// From this version STARTTRANS carries a table list.
constexpr Currency kVersionTransactionTables = 40600;
// From this version the static table info carries the table password.
constexpr Currency kVersionTablePassword = 41600;

}  // namespace tarvel
