// TDataCursor: the request mechanics of a remote cursor and the cursor
// information the server sends after most operations.
//
// Every step forwards to the cursor's directory, which forwards to its
// session (the request/reply seam the directory's own remote operations
// use). The local reply copy and the result-set unpacking come with the
// remote cursor work.

#include <cstring>

#include "engine/base/ErrorCodes.h"
#include "engine/base/TextRoutines.h"
#include "engine/cursor/DataCursor.h"
#include "engine/database/DataDirectory.h"

namespace tarvel {

void TDataCursor::StartRemoteRequest() { FDataDirectory->StartRemoteRequest(); }
void TDataCursor::EndRemoteRequest() { FDataDirectory->EndRemoteRequest(); }
void TDataCursor::CheckForConnection() { FDataDirectory->CheckForConnection(); }
void TDataCursor::SetRequestCode(std::uint16_t Code) { FDataDirectory->SetRequestCode(Code); }
void TDataCursor::BeginPack() { FDataDirectory->BeginPack(); }
void TDataCursor::Pack(const void* Buffer, std::int32_t Size) { FDataDirectory->Pack(Buffer, Size); }
void TDataCursor::PackString(const std::string& Text) { FDataDirectory->PackString(Text); }
void TDataCursor::EndPack() { FDataDirectory->EndPack(); }
void TDataCursor::CheckForException() { FDataDirectory->CheckForException(); }

void TDataCursor::SendReceive() {
  FDataDirectory->SendReceive();
  if (TDataSession* session = DataSession()) FLastRequestHeader = session->LastRequestHeader();
}

std::int32_t TDataCursor::Unpack(void* Buffer, std::int32_t BufferSize) {
  return FDataDirectory->Unpack(Buffer, BufferSize);
}

void TDataCursor::UnpackReplyString(std::string& Text) { FDataDirectory->UnpackString(Text); }

void TDataCursor::PackPositionBlock() {
  Pack(&FRemoteID, 4);
  std::array<std::uint8_t, kMaxBookmarkBufferSize> bookmark{};
  GetBookmark(bookmark.data());
  Pack(bookmark.data(), BookmarkSize());
  std::uint8_t flag = FBOF ? 1 : 0;
  Pack(&flag, 1);
  flag = FEOF ? 1 : 0;
  Pack(&flag, 1);
}

// Each value must arrive whole: a short parameter is an invalid reply.
void TDataCursor::UnpackCursorInfo() {
  auto take = [this](void* Buffer, std::int32_t Size) {
    if (Unpack(Buffer, Size) != Size) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  };
  take(&FSequenceNumber, 4);
  take(&FCurRecordNumber, 4);
  take(&FRecordCount, 4);
  if (FDataTable != nullptr) FDataTable->UnpackVariableTableInfo();
  FBookmarkBuffer.fill(0);
  // The bookmark's length is the server's; more than the buffer holds is
  // refused (Unpack never copies past the buffer).
  const std::int32_t length = Unpack(FBookmarkBuffer.data(), kMaxBookmarkBufferSize);
  if (length < 0 || length > kMaxBookmarkBufferSize)
    GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  std::uint8_t flag = 0;
  take(&flag, 1);
  FBOF = flag != 0;
  take(&flag, 1);
  FEOF = flag != 0;
}

void TDataCursor::PackTextIndexParams(const TLocaleStringList* StopWords,
                                      const TCharSet& SpaceChars, const TCharSet& IncludeChars) {
  std::int32_t count = StopWords != nullptr ? StopWords->Count() : -1;
  Pack(&count, 4);
  for (std::int32_t i = 0; i < count; ++i) PackString(StopWords->Strings(i));
  PackString(CharSetToStr(SpaceChars));
  PackString(CharSetToStr(IncludeChars));
}

void TDataCursor::UnpackTextIndexParams() {
  std::int32_t count = 0;
  if (Unpack(&count, 4) != 4 || count < 0) GetDataEngine().RaiseError(TARVEL_REMOTEINVREQUEST);
  FTextStopWords.Clear();
  FTextStopWords.SetLocaleID(FLocaleID);
  for (std::int32_t i = 0; i < count; ++i) {
    std::string word;
    UnpackReplyString(word);
    FTextStopWords.Add(word);
  }
  std::string text;
  UnpackReplyString(text);
  FTextSpaceChars = StrToCharSet(text);
  UnpackReplyString(text);
  FTextIncludeChars = StrToCharSet(text);
}

}  // namespace tarvel
