#pragma once
// TDataTraceRecord: one trace event of a remote session, handed to the
// session's trace callback. Packed, 1,567 bytes; short texts are a length
// byte and at most 255 characters (longer texts are cut).
//
//   Offset Width Field                  Meaning
//   0      8     DateTime               when the event ended
//   8      1     EventType              TTraceEventType
//   9      4     ElapsedTime            milliseconds the event took
//   13     1     RemoteEncryption       IsEncrypted
//   14     1     RemoteCompression      Compression
//   15     256   RemoteHost
//   271    256   RemoteAddress
//   527    4     RemotePort
//   531    256   RemoteService
//   787    256   RemoteUser
//   1043   2     RemoteRequestID        teRequest only
//   1045   256   RemoteRequestName      teRequest only
//   1301   4     RemoteRequestSize      teRequest only: total frame size
//   1305   2     RemoteReplyResultID    teReply only
//   1307   256   RemoteReplyResultName  teReply only
//   1563   4     RemoteReplySize        teReply only: total size after inflating

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvel {

enum TTraceEventType : std::uint8_t {
  teConnect = 0,
  teReconnect = 1,
  teDisconnect = 2,
  teRequest = 3,
  teReply = 4,
};

#pragma pack(push, 1)
struct TDataTraceRecord {
  double DateTime;
  std::uint8_t EventType;
  std::uint32_t ElapsedTime;
  std::uint8_t RemoteEncryption;
  std::uint8_t RemoteCompression;
  std::uint8_t RemoteHost[256];
  std::uint8_t RemoteAddress[256];
  std::int32_t RemotePort;
  std::uint8_t RemoteService[256];
  std::uint8_t RemoteUser[256];
  std::uint16_t RemoteRequestID;
  std::uint8_t RemoteRequestName[256];
  std::int32_t RemoteRequestSize;
  std::uint16_t RemoteReplyResultID;
  std::uint8_t RemoteReplyResultName[256];
  std::int32_t RemoteReplySize;
};
#pragma pack(pop)
static_assert(sizeof(TDataTraceRecord) == 1567);
static_assert(offsetof(TDataTraceRecord, RemoteReplySize) == 1563);

// Stores Text as a short text (cut to 255 characters).
void SetShortText(std::uint8_t (&Field)[256], const std::string& Text);
std::string GetShortText(const std::uint8_t (&Field)[256]);

}  // namespace tarvel
