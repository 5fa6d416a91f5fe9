/*
 * Turns the data-folder writes of a void into a line-based text and back, and keeps that text in a
 * file of the data folder. Encode and Decode mirror each other through the escape, number and key
 * helpers, so a change to one side needs the same change on the other. TVoidMarker writes the text
 * under a name built from the operation number and holds the file until Remove. LeftVoidMarkers
 * goes the other way: it lists the folder, opens each marker it can get hold of and decodes it.
 */
#include "app/records/core/VoidMarker.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "app/shell/core/ShellSettings.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel::records {

namespace {

// VoidMarkerPath builds names from this prefix and the extension, and LeftVoidMarkers finds them
// by the same two; changing either leaves markers already on disk unfound.
constexpr const char* kVoidMarkerPrefix = "AnulacionPendiente";
constexpr const char* kVoidMarkerExtension = ".MRK";
// Decode compares the whole line, so a marker with another first line is refused.
constexpr const char* kVoidMarkerFirstLine = "TARVEL-ANULACION 1";

// Trailing slashes go because the callers add their own before the file name; a folder that is
// just "/" keeps it.
std::string VoidMarkerFolder() {
  const shell::TFolderSettings& f = shell::FolderSettings();
  std::string folder = os::NativePath(f.DirectorioBase + f.DirectorioDatos);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Tab and line break separate the fields and entries of the marker, so neither may stand raw
// inside a value. The backslash is doubled so that a text that already holds a backslash and a t
// doesn't read back as a tab.
std::string VoidMarkerEscape(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string VoidMarkerUnescape(const std::string& Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (Text[i] != '\\' || i + 1 == Text.size()) {
      out += Text[i];
      continue;
    }
    const char c = Text[++i];
    // Any character but t and n stands for itself, which is also how a doubled backslash becomes a
    // single one.
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

// to_chars without a precision gives the shortest text that reads back as exactly the same double,
// whatever the locale: 0.1 is written as 0.1. That fits well within the 64 bytes.
std::string VoidMarkerNumber(double Value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, Value);
  return std::string(buffer, r.ptr);
}

// The number must take up the whole text: empty text and "12x" are refused. Value may be changed
// even then ("12x" leaves 12), so it counts only when the result is true.
bool VoidMarkerParse(const std::string& Text, double& Value) {
  const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return r.ec == std::errc() && r.ptr == Text.data() + Text.size();
}

// For whole numbers "1.5" is refused at the point, and a number beyond 32 bits as out of range.
bool VoidMarkerParse(const std::string& Text, std::int32_t& Value) {
  const auto r = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return r.ec == std::errc() && r.ptr == Text.data() + Text.size();
}

// Empty parts are kept, so n tabs always give n + 1 parts. An entry on the primary index depends
// on it: its third part is empty, but the later ones keep their places.
std::vector<std::string> VoidMarkerSplit(const std::string& Line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = Line.find('\t', start);
    parts.push_back(Line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return parts;
    start = tab + 1;
  }
}

// The leading letter keeps the type: the text "9" becomes S9 and the integer 9 becomes I9, so they
// differ both in the file and in SameVoidRedoRow.
std::string VoidMarkerKeyText(const data::TVariant& Value) {
  return Value.IsString() ? "S" + VoidMarkerEscape(Value.AsString()) : "I" + std::to_string(Value.AsInteger());
}

// Before and After are left out, being what Record merges. The key sizes are compared first, so
// the loop can index both keys.
bool SameVoidRedoRow(const TVoidRedoEntry& A, const TVoidRedoEntry& B) {
  if (A.Table != B.Table || A.Suffixed != B.Suffixed || A.Index != B.Index || A.RowField != B.RowField ||
      A.RowValue != B.RowValue || A.Field != B.Field || A.Key.size() != B.Key.size())
    return false;
  for (std::size_t i = 0; i < A.Key.size(); ++i)
    if (VoidMarkerKeyText(A.Key[i]) != VoidMarkerKeyText(B.Key[i])) return false;
  return true;
}

// Takes the reason from errno, so it must be called right after the step that failed.
[[noreturn]] void VoidMarkerFailed(const std::string& What) {
  throw std::runtime_error("No se pudo escribir la marca de anulación " + What + ": " + std::strerror(errno));
}

}  // namespace

// A repeated field keeps its first place in the list as well as its first Before. One that returns
// to its starting value stays as an entry with equal values.
void TVoidRedo::Record(const TVoidRedoEntry& Entry) {
  for (TVoidRedoEntry& e : FEntries)
    if (SameVoidRedoRow(e, Entry)) {
      e.After = Entry.After;
      return;
    }
  FEntries.push_back(Entry);
}

std::string TVoidRedo::Encode(std::int32_t OperationNumber) const {
  std::string out = std::string(kVoidMarkerFirstLine) + "\n" + std::to_string(OperationNumber) + "\n";
  for (const TVoidRedoEntry& e : FEntries) {
    // Each entry is nine fixed parts plus its keys. The key count comes before the keys, so Decode
    // knows where the fixed parts go on.
    out += VoidMarkerEscape(e.Table) + "\t" + (e.Suffixed ? "1" : "0") + "\t" + VoidMarkerEscape(e.Index) + "\t" +
           std::to_string(e.Key.size());
    for (const data::TVariant& k : e.Key) out += "\t" + VoidMarkerKeyText(k);
    out += "\t" + VoidMarkerEscape(e.RowField) + "\t" + std::to_string(e.RowValue) + "\t" +
           VoidMarkerEscape(e.Field) + "\t" + VoidMarkerNumber(e.Before) + "\t" + VoidMarkerNumber(e.After) + "\n";
  }
  return out + "FIN\n";
}

// Use Redo and OperationNumber only when the result is true: a refusal halfway leaves the entries
// read so far in Redo.
bool TVoidRedo::Decode(const std::string& Text, std::int32_t& OperationNumber, TVoidRedo& Redo) {
  std::istringstream in(Text);
  std::string line;
  if (!std::getline(in, line) || line != kVoidMarkerFirstLine) return false;
  if (!std::getline(in, line) || !VoidMarkerParse(line, OperationNumber)) return false;
  Redo.FEntries.clear();
  while (std::getline(in, line)) {
    // Only this closing line makes a marker whole; text after it is not looked at.
    if (line == "FIN") return true;
    const std::vector<std::string> p = VoidMarkerSplit(line);
    std::int32_t keys = 0;
    // The negative count is refused before the cast, which would turn it into a huge size. With
    // two keys a line must have 11 parts.
    if (p.size() < 4 || !VoidMarkerParse(p[3], keys) || keys < 0 || p.size() != 9 + static_cast<std::size_t>(keys))
      return false;
    TVoidRedoEntry e;
    e.Table = VoidMarkerUnescape(p[0]);
    e.Suffixed = p[1] == "1";
    e.Index = VoidMarkerUnescape(p[2]);
    for (std::int32_t i = 0; i < keys; ++i) {
      const std::string& k = p[4 + i];
      // Even an empty text key is written as S, so an empty part can't be a key.
      if (k.empty()) return false;
      std::int32_t n = 0;
      if (k[0] == 'S') e.Key.emplace_back(VoidMarkerUnescape(k.substr(1)));
      else if (k[0] == 'I' && VoidMarkerParse(k.substr(1), n)) e.Key.emplace_back(static_cast<int>(n));
      else return false;
    }
    // First part after the keys: with two keys it is 6, so the row field is part 6, its value 7,
    // the field 8, and before and after 9 and 10.
    const std::size_t at = 4 + keys;
    e.RowField = VoidMarkerUnescape(p[at]);
    e.Field = VoidMarkerUnescape(p[at + 2]);
    if (!VoidMarkerParse(p[at + 1], e.RowValue) || !VoidMarkerParse(p[at + 3], e.Before) ||
        !VoidMarkerParse(p[at + 4], e.After))
      return false;
    Redo.FEntries.push_back(std::move(e));
  }
  return false;  // cut short
}

std::string VoidMarkerPath(std::int32_t OperationNumber) {
  return VoidMarkerFolder() + "/" + kVoidMarkerPrefix + std::to_string(OperationNumber) + kVoidMarkerExtension;
}

// ---- the marker of a running void ----

struct TVoidMarker::TState {
  os::TOSFile File;
  std::string Path;
};

// Defaulted here and not in the header, because unique_ptr needs the complete TState to destroy
// it.
TVoidMarker::TVoidMarker() = default;
TVoidMarker::~TVoidMarker() = default;

void TVoidMarker::Write(std::int32_t OperationNumber, const TVoidRedo& Redo) {
  auto state = std::make_unique<TState>();
  state->Path = VoidMarkerPath(OperationNumber);
  if (os::FileExists(state->Path)) {
    // left by a void that never committed (this document still has the
    // status a void needs): it goes, unless a living void holds it
    os::TOSFile stale;
    if (!stale.Open(state->Path, false, true, false) || !os::DeleteFile(state->Path)) VoidMarkerFailed(state->Path);
  }
  const std::string text = Redo.Encode(OperationNumber);
  // made without a name, written and flushed, then named: the name never
  // shows a marker cut short
  if (!state->File.CreateUnnamed(VoidMarkerFolder()) ||
      state->File.Write(text.data(), static_cast<std::int64_t>(text.size()), 0) !=
          static_cast<std::int64_t>(text.size()) ||
      !state->File.Sync() || !state->File.LinkTo(state->Path))
    VoidMarkerFailed(state->Path);
  // Taken over only once the file has its name: if a step above throws, FState stays as it was.
  FState = std::move(state);
}

void TVoidMarker::Remove() {
  if (!FState) return;
  // Deleted while still held, so no other session can take it up in between. If this throws,
  // FState stays and Remove can be tried again.
  if (!os::DeleteFile(FState->Path))
    throw std::runtime_error("No se pudo borrar la marca de anulación " + FState->Path + ": " + std::strerror(errno));
  FState.reset();
}

// ---- markers left behind ----

struct TLeftVoidMarker::TState {
  os::TOSFile File;
  std::string Path;
};

TLeftVoidMarker::TLeftVoidMarker() = default;
TLeftVoidMarker::~TLeftVoidMarker() = default;
// The moved-from marker is left without state, so its Remove does nothing.
TLeftVoidMarker::TLeftVoidMarker(TLeftVoidMarker&&) noexcept = default;

void TLeftVoidMarker::Remove() {
  if (!FState) return;
  if (!os::DeleteFile(FState->Path))
    throw std::runtime_error("No se pudo borrar la marca de anulación " + FState->Path + ": " + std::strerror(errno));
  FState.reset();
}

// Each marker returned stays held for as long as its element lives, so the caller must drop the
// result before anyone else can open them. A folder that can't be listed gives an empty result.
std::vector<TLeftVoidMarker> LeftVoidMarkers() {
  std::vector<TLeftVoidMarker> found;
  std::vector<std::string> names;
  const std::string folder = VoidMarkerFolder();
  if (!os::ListFolderNames(folder, names)) return found;
  const std::string prefix = kVoidMarkerPrefix, extension = kVoidMarkerExtension;
  for (const std::string& name : names) {
    // The length test comes first: it keeps the subtraction below from wrapping and demands at
    // least one character between prefix and extension.
    if (name.size() <= prefix.size() + extension.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    TLeftVoidMarker m;
    m.FState = std::make_unique<TLeftVoidMarker::TState>();
    m.FState->Path = folder + "/" + name;
    // refused while the void that wrote it is alive
    if (!m.FState->File.Open(m.FState->Path, false, true, false)) continue;
    const std::int64_t size = m.FState->File.Size();
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    // A failed read says nothing about the content, so the file is passed over. An empty file is
    // returned, but as not valid.
    if (size > 0 && m.FState->File.Read(text.data(), size, 0) != size) continue;
    // The operation number comes from the text, not from the file name.
    m.FValid = TVoidRedo::Decode(text, m.FNumber, m.FRedo);
    found.push_back(std::move(m));
  }
  return found;
}

}  // namespace tarvel::records
