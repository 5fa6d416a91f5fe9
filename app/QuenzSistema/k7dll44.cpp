// The suite's mail library, as this installation ships it. Its one entry
// point, EnviarXEmail, takes the path of a request file (a length-prefixed
// string of at most 255 bytes; see app/shell/core/EmailDispatch.h for the
// file's layout), makes a MIME message of it, puts the message in its
// outbox folder and returns 0. Then it hands every message of the outbox to
// the SMTP relay; a message the relay does not take stays in the outbox and
// goes with the next call. No mail account or password is kept here: the
// relay (normally the machine's own mail system) holds the account.
//
// Settings (environment):
//   TARVEL_SMTP_RELAY   host:port of the relay, default "localhost:25"
//   TARVEL_MAIL_SENDER  the sender's address, default <login>@<host name>
//   TARVEL_MAIL_OUTBOX  the outbox folder, default
//                       $XDG_DATA_HOME/tarvel/correo-salida
//
// Codes: 0 the message is in the outbox; 1 the request file cannot be
// read; 2 the request is malformed (fewer than three lines, a control
// character in a line, an address that is not plain); 3 no recipient;
// 4 the attachment cannot be read; 5 the outbox cannot be written.

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/PathText.h"
#include "platform/os/SystemInfo.h"

namespace {

enum : std::uint16_t { kQueued = 0, kNoRequest = 1, kMalformed = 2, kNoRecipient = 3, kNoAttachment = 4, kNoOutbox = 5 };

std::string Setting(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

std::string LoginName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
  return "tarvel";
}

std::string OutboxFolder() {
  std::string data = Setting("XDG_DATA_HOME", "");
  if (data.empty()) data = Setting("HOME", "/tmp") + "/.local/share";
  return Setting("TARVEL_MAIL_OUTBOX", data + "/tarvel/correo-salida");
}

bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

bool HasControl(const std::string& line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 || u == 127;
  });
}

// An address the message's headers and the relay take as it stands.
bool PlainAddress(const std::string& a) {
  const auto at = a.find('@');
  if (at == std::string::npos || at == 0 || at + 1 == a.size()) return false;
  return std::all_of(a.begin(), a.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && !std::strchr("<>(),;:\\\"[]", c);
  });
}

std::string Base64(const std::string& in, std::size_t lineLength) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t column = 0;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    std::uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out += k[(n >> 18) & 63];
    out += k[(n >> 12) & 63];
    out += i + 1 < in.size() ? k[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? k[n & 63] : '=';
    column += 4;
    if (lineLength && column >= lineLength && i + 3 < in.size()) {
      out += "\r\n";
      column = 0;
    }
  }
  return out;
}

// A header value: plain when it is printable ASCII, else encoded words of
// the UTF-8 text (each short enough for one header line).
std::string HeaderValue(const std::string& utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 32 && c < 127; }) && utf8.size() < 900)
    return utf8;
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    std::size_t end = std::min(utf8.size(), i + 45);
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;  // whole characters
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(utf8.substr(i, end - i), 0) + "?=";
    i = end;
  }
  return out;
}

std::string DateHeader(std::time_t now) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  ::gmtime_r(&now, &t);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday], t.tm_mday,
                months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Sender() { return Setting("TARVEL_MAIL_SENDER", LoginName() + "@" + tarvel::os::ComputerName()); }

// ---- the outbox ----
//
// Each message is one file "<seconds>-<GUID>.eml" holding the message as
// sent, made under a temporary name and renamed, so that the delivery never
// reads half a message. Its envelope recipients are the addresses of its
// "To:" header.

std::vector<std::string> EnvelopeRecipients(const std::string& message) {
  std::vector<std::string> to;
  std::size_t start = message.rfind("\r\nTo: ", message.find("\r\n\r\n"));
  if (start == std::string::npos) return to;
  start += 6;
  std::string value;
  for (std::size_t i = start; i < message.size(); ++i) {
    if (message.compare(i, 2, "\r\n") == 0) {
      if (i + 2 < message.size() && message[i + 2] == ' ') {
        i += 1;
        continue;
      }
      break;
    }
    value += message[i];
  }
  std::stringstream s(value);
  for (std::string a; std::getline(s, a, ',');) {
    a.erase(std::remove(a.begin(), a.end(), ' '), a.end());
    if (!a.empty()) to.push_back(a);
  }
  return to;
}

struct TUpload {
  const std::string* Data;
  std::size_t Offset = 0;
};

std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* u = static_cast<TUpload*>(user);
  const std::size_t n = std::min(size * count, u->Data->size() - u->Offset);
  std::memcpy(buffer, u->Data->data() + u->Offset, n);
  u->Offset += n;
  return n;
}

bool Deliver(const std::string& message) {
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  const std::string url = "smtp://" + Setting("TARVEL_SMTP_RELAY", "localhost:25");
  const std::string from = "<" + Sender() + ">";
  curl_slist* rcpt = nullptr;
  for (const std::string& a : EnvelopeRecipients(message)) rcpt = curl_slist_append(rcpt, ("<" + a + ">").c_str());
  TUpload upload{&message};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 60000L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode result = rcpt ? curl_easy_perform(curl) : CURLE_LOGIN_DENIED;
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  return result == CURLE_OK;
}

void DeliverOutbox(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".eml") == 0) names.push_back(n);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string message;
    if (!ReadWhole(folder + "/" + n, message)) continue;
    if (Deliver(message)) ::unlink((folder + "/" + n).c_str());
  }
}

std::uint16_t Queue(const std::string& requestPath) {
  std::string request;
  if (!ReadWhole(requestPath, request)) return kNoRequest;
  std::vector<std::string> lines = SplitLines(request);
  if (lines.size() < 3) return kMalformed;
  for (std::string& line : lines) {
    if (HasControl(line)) return kMalformed;
    line = tarvel::os::Cp1252ToUtf8(line);
  }
  std::vector<std::string> to;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    if (!PlainAddress(lines[i])) return kMalformed;
    to.push_back(lines[i]);
  }
  if (to.empty()) return kNoRecipient;
  const std::string sender = Sender();
  if (!PlainAddress(sender)) return kMalformed;
  std::string attachment;
  if (!ReadWhole(tarvel::os::NativePathFromUtf8(lines[0]), attachment)) return kNoAttachment;

  const std::time_t now = std::time(nullptr);
  std::string guid = tarvel::os::NewGUIDText();
  guid = guid.substr(1, guid.size() - 2);
  const std::string id = std::to_string(now) + "-" + guid;
  const std::string boundary = "=_tarvel_" + id;
  std::string m;
  m += "From: " + sender + "\r\n";
  m += "To: ";
  for (std::size_t i = 0; i < to.size(); ++i) m += (i ? ",\r\n " : "") + to[i];
  m += "\r\nSubject: " + HeaderValue(lines[1]) + "\r\n";
  m += "Date: " + DateHeader(now) + "\r\n";
  m += "Message-ID: <" + id + "@" + tarvel::os::ComputerName() + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  m += Base64(lines[2] + "\r\n", 76) + "\r\n";
  const std::string name = HeaderValue(FileNameOf(lines[0]));
  m += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
       "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"" + name +
       "\"\r\n\r\n";
  m += Base64(attachment, 76) + "\r\n";
  m += "--" + boundary + "--\r\n";

  const std::string folder = OutboxFolder();
  if (!MakeFolders(folder)) return kNoOutbox;
  const std::string temp = folder + "/" + id + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << m;
    if (!out.flush()) {
      ::unlink(temp.c_str());
      return kNoOutbox;
    }
  }
  if (::rename(temp.c_str(), (folder + "/" + id + ".eml").c_str()) != 0) {
    ::unlink(temp.c_str());
    return kNoOutbox;
  }
  return kQueued;
}

}  // namespace

// Path: a length byte and that many bytes of the request file's path.
extern "C" __attribute__((visibility("default"))) std::uint16_t EnviarXEmail(const unsigned char* Path) {
  if (!Path) return kNoRequest;
  const std::string path(reinterpret_cast<const char*>(Path + 1), Path[0]);
  const std::uint16_t code = Queue(path);
  DeliverOutbox(OutboxFolder());
  return code;
}
