#include "engine/files/CommitJournal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/base/DataEngine.h"
#include "engine/base/ErrorCodes.h"
#include "engine/files/BufferedFile.h"
#include "engine/files/TransferBytes.h"
#include "platform/os/FileOps.h"
#include "platform/os/OSFile.h"
#include "platform/os/PathText.h"

namespace tarvel {

const char* const TCommitJournal::kJournalExtension = ".jnl";

namespace {

constexpr char kMagic[4] = {'T', 'J', 'N', 'L'};
constexpr std::uint32_t kVersion = 1;
constexpr std::int64_t kStateOffset = 8;
constexpr std::uint32_t kStateComplete = 1;
// Offsets of the fixed part.
constexpr std::size_t kFixedSize = 20;

void PutBytes(TTransferBytes& Out, const void* Data, std::size_t Size) {
  const std::size_t at = Out.size();
  Out.resize(at + Size);
  std::memcpy(Out.data() + at, Data, Size);
}

template <typename T>
void PutValue(TTransferBytes& Out, T Value) {
  PutBytes(Out, &Value, sizeof(Value));
}

void PutText(TTransferBytes& Out, const std::string& Text) {
  PutValue(Out, static_cast<std::uint16_t>(Text.size()));
  PutBytes(Out, Text.data(), Text.size());
}

// A name without folder is all the journal keeps: no "/" or "\", not "." or
// "..", so that a damaged journal can name no file outside its folder.
bool PlainName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." &&
         Name.find_first_of("/\\") == std::string::npos && Name.find('\0') == std::string::npos;
}

std::string NativeFolder(const std::string& NativePath) {
  const auto slash = NativePath.rfind('/');
  if (slash == std::string::npos) return ".";
  return NativePath.substr(0, slash);
}

std::string NativeBaseName(const std::string& NativePath) {
  const auto slash = NativePath.rfind('/');
  return slash == std::string::npos ? NativePath : NativePath.substr(slash + 1);
}

[[noreturn]] void RaiseWriteError(const std::string& ErrorName) {
  GetDataEngine().RaiseError(TARVEL_WRITEERR, ErrorName);
}

// Reads a journal front to back through a window of a bounded size (the
// journal of a huge commit can be larger than the memory at hand). Every
// read is checked against the journal's size: a value or a run of bytes
// that does not fit makes the journal "not whole". A read of the file that
// fails is told apart (Failed), since such a journal may well be whole.
class TJournalStream {
 public:
  TJournalStream(os::TOSFile& File, std::int64_t Size, std::size_t Piece)
      : FFile(File), FSize(Size), FPiece(std::max<std::size_t>(Piece, 64)) {}

  template <typename T>
  bool Value(T& Into) {
    if (!Fill(sizeof(T))) return false;
    std::memcpy(&Into, FWindow.data() + FAt, sizeof(T));
    FAt += sizeof(T);
    return true;
  }
  bool Text(std::string& Into) {
    std::uint16_t size = 0;
    if (!Value(size) || !Fill(size)) return false;
    Into.assign(reinterpret_cast<const char*>(FWindow.data() + FAt), size);
    FAt += size;
    return true;
  }
  // Passes over the next Size bytes.
  bool Skip(std::int64_t Size) {
    if (Size < 0 || Size > FSize - Offset()) return false;
    const std::int64_t buffered = static_cast<std::int64_t>(FWindow.size() - FAt);
    if (Size <= buffered) {
      FAt += static_cast<std::size_t>(Size);
      return true;
    }
    FWindowStart += static_cast<std::int64_t>(FWindow.size()) + (Size - buffered);
    FWindow.clear();
    FAt = 0;
    return true;
  }
  // Hands the next Size bytes to Sink a piece at a time (the bytes, their
  // count, and their distance from the first); false when they do not fit,
  // cannot be read, or Sink answers false (then SinkFailed is set).
  template <typename TSink>
  bool Bytes(std::int64_t Size, TSink&& Sink) {
    if (Size < 0 || Size > FSize - Offset()) return false;
    for (std::int64_t done = 0; done < Size;) {
      if (FAt == FWindow.size() && !Fill(1)) return false;
      const auto n = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(FWindow.size() - FAt), Size - done));
      if (!Sink(FWindow.data() + FAt, n, done)) {
        FSinkFailed = true;
        return false;
      }
      FAt += n;
      done += static_cast<std::int64_t>(n);
    }
    return true;
  }
  std::int64_t Offset() const { return FWindowStart + static_cast<std::int64_t>(FAt); }
  bool AtEnd() const { return Offset() == FSize; }
  bool ReadFailed() const { return FReadFailed; }
  bool SinkFailed() const { return FSinkFailed; }

 private:
  // Makes Need bytes available at FAt; false when the journal ends first
  // or the read fails.
  bool Fill(std::size_t Need) {
    if (FWindow.size() - FAt >= Need) return true;
    if (static_cast<std::int64_t>(Need) > FSize - Offset()) return false;
    // What is left of the window moves to its front; the rest is read.
    FWindowStart += static_cast<std::int64_t>(FAt);
    FWindow.erase(FWindow.begin(), FWindow.begin() + static_cast<std::ptrdiff_t>(FAt));
    FAt = 0;
    const std::size_t kept = FWindow.size();
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(std::max(FPiece, Need)),
        FSize - FWindowStart));
    FWindow.resize(want);
    const std::int64_t count = static_cast<std::int64_t>(want - kept);
    const std::int64_t read =
        FFile.Read(FWindow.data() + kept, count, FWindowStart + static_cast<std::int64_t>(kept));
    if (read != count) {
      FReadFailed = true;
      FWindow.resize(kept + static_cast<std::size_t>(std::max<std::int64_t>(read, 0)));
      return false;
    }
    return true;
  }

  os::TOSFile& FFile;
  const std::int64_t FSize;
  const std::size_t FPiece;
  std::vector<std::uint8_t> FWindow;
  std::size_t FAt = 0;
  std::int64_t FWindowStart = 0;  // offset of FWindow[0] in the journal
  bool FReadFailed = false;
  bool FSinkFailed = false;
};

std::size_t FRecoveryPiece = std::size_t{4} << 20;
std::int64_t FJoinedGap = TCommitJournal::kJoinedGap;
std::int32_t FLongestJoinedWrite = TCommitJournal::kLongestJoinedWrite;
std::atomic<TCommitJournal::TStepHook> FStepHook{nullptr};

void CallStepHook(TCommitJournal::TMakeStep Step) {
  if (const TCommitJournal::TStepHook hook = FStepHook.load(std::memory_order_relaxed)) hook(Step);
}

struct TDecodedFile {
  std::string Name;
  std::uint8_t Flags = 0;
  std::int64_t OriginalSize = 0;
  std::uint32_t RangeCount = 0;
};

// Reads the fixed part and the names of a journal. False when they are not
// whole (see TJournalStream::ReadFailed).
bool DecodeHead(TJournalStream& Reader, std::int64_t Size, bool& Complete,
                std::vector<std::string>& Names, std::uint32_t& FileCount) {
  Complete = false;
  char magic[4];
  std::uint32_t version = 0, state = 0, nameCount = 0;
  std::int64_t total = 0;
  if (!Reader.Value(magic) || std::memcmp(magic, kMagic, sizeof(kMagic)) != 0 ||
      !Reader.Value(version) || version != kVersion || !Reader.Value(state) ||
      !Reader.Value(total) || total != Size || !Reader.Value(nameCount) || nameCount > 4096)
    return false;
  for (std::uint32_t i = 0; i < nameCount; ++i) {
    std::string name;
    if (!Reader.Text(name) || !PlainName(name)) return false;
    Names.push_back(std::move(name));
  }
  if (!Reader.Value(FileCount) || FileCount > 3 * 4096) return false;
  Complete = state == kStateComplete;
  return true;
}

// Reads the description of one file.
bool DecodeFile(TJournalStream& Reader, TDecodedFile& File) {
  return Reader.Text(File.Name) && PlainName(File.Name) && Reader.Value(File.Flags) &&
         Reader.Value(File.OriginalSize) && File.OriginalSize >= 0 &&
         Reader.Value(File.RangeCount);
}

// Reads the place of one range, checked against its file.
bool DecodeRange(TJournalStream& Reader, const TDecodedFile& File, std::int64_t& Position,
                 std::uint32_t& Length) {
  return Reader.Value(Position) && Reader.Value(Length) && Position >= 0 &&
         Position <= File.OriginalSize && Length <= File.OriginalSize - Position;
}

// Checks a journal whole, front to back, holding none of its before-images;
// false when it is not whole. Complete tells the state.
bool Validate(TJournalStream& Reader, std::int64_t Size, bool& Complete,
              std::vector<std::string>& Names) {
  std::uint32_t fileCount = 0;
  bool complete = false;
  if (!DecodeHead(Reader, Size, complete, Names, fileCount)) return false;
  for (std::uint32_t i = 0; i < fileCount; ++i) {
    TDecodedFile file;
    if (!DecodeFile(Reader, file)) return false;
    for (std::uint32_t r = 0; r < file.RangeCount; ++r) {
      std::int64_t position = 0;
      std::uint32_t length = 0;
      if (!DecodeRange(Reader, file, position, length) || !Reader.Skip(length)) return false;
    }
  }
  if (!Reader.AtEnd()) return false;
  Complete = complete;
  return true;
}

}  // namespace

TCommitJournal::~TCommitJournal() { Detach(); }

void TCommitJournal::Join(TBufferedFile* File, const std::string& FileNative,
                          const std::string& JournalNative, bool DataFile) {
  if (EntryOf(File) != nullptr) return;
  TFileEntry entry;
  entry.File = File;
  entry.FileNative = FileNative;
  entry.JournalName = JournalNative;
  entry.StampFirst = DataFile;
  FFiles.push_back(std::move(entry));
  File->SetJournal(this);
}

bool TCommitJournal::Empty() const {
  for (const TFileEntry& entry : FFiles)
    if (entry.SizeKnown) return false;
  return true;
}

TCommitJournal::TFileEntry* TCommitJournal::EntryOf(TBufferedFile* File) {
  for (TFileEntry& entry : FFiles)
    if (entry.File == File) return &entry;
  return nullptr;
}

const TCommitJournal::TFileEntry* TCommitJournal::EntryOf(TBufferedFile* File) const {
  for (const TFileEntry& entry : FFiles)
    if (entry.File == File) return &entry;
  return nullptr;
}

void TCommitJournal::Detach() {
  for (TFileEntry& entry : FFiles)
    if (entry.File->Journal() == this) entry.File->SetJournal(nullptr);
}

void TCommitJournal::Abandon() {
  Detach();
  CutAppends();
  FFiles.clear();
}

void TCommitJournal::CaptureWrite(TBufferedFile* File, std::int64_t Position,
                                  const std::uint8_t* Buffer, std::int32_t NumBytes,
                                  TTransferBytes* Run) {
  TFileEntry* entry = EntryOf(File);
  if (entry == nullptr || NumBytes <= 0) return;
  if (!entry->SizeKnown) {
    entry->OriginalSize = File->SizeOnDisk();
    entry->SizeKnown = true;
  }
  if (!entry->Cut && Position + NumBytes > entry->OriginalSize) {
    // Bytes past the file's original end overwrite nothing. They are held
    // like the others up to a bound; past it they are written at once (a
    // rollback cuts them off with the original size; until a header counts
    // them they are unused space), so that a commit that mostly appends
    // holds no copy of them.
    const std::int64_t below = std::max<std::int64_t>(entry->OriginalSize - Position, 0);
    const std::int64_t beyond = NumBytes - below;
    if (!entry->DirectAppends && FHeldAppendBytes + beyond > FMaxHeldAppendBytes)
      WriteHeldAppends(*entry);
    if (entry->DirectAppends) {
      WriteDirect(File, Position + below, Buffer + below, static_cast<std::int32_t>(beyond));
      if (below == 0) return;
      NumBytes = static_cast<std::int32_t>(below);
    } else {
      FHeldAppendBytes += beyond;
      if (below > 0) {
        // Held as two operations, so that the part past the end can be
        // written at once later.
        TOperation part;
        part.Position = Position;
        Hold(File, part, Buffer, static_cast<std::int32_t>(below));
        entry->Operations.push_back(std::move(part));
        Position += below;
        Buffer += below;
        NumBytes = static_cast<std::int32_t>(beyond);
      }
    }
  }
  TOperation op;
  op.Position = Position;
  Hold(File, op, Buffer, NumBytes, Run);
  entry->Operations.push_back(std::move(op));
}

void TCommitJournal::Hold(TBufferedFile* File, TOperation& Op, const std::uint8_t* Buffer,
                          std::int32_t NumBytes, TTransferBytes* Run) {
  Op.Length = NumBytes;
  if (FHeldBytes + NumBytes <= FMaxHeldBytes) {
    if (Run != nullptr && Run->data() == Buffer &&
        Run->size() == static_cast<std::size_t>(NumBytes)) {
      // A run of blocks assembled for this write alone: its bytes are
      // kept as they are.
      Op.Bytes.swap(*Run);
      Run->clear();
    } else {
      Op.Bytes.resize(static_cast<std::size_t>(NumBytes));
      if (NumBytes > 0) std::memcpy(Op.Bytes.data(), Buffer, static_cast<std::size_t>(NumBytes));
    }
    FHeldBytes += NumBytes;
    return;
  }
  if (!FStore) {
    auto store = std::make_unique<os::TOSFile>();
    if (!os::CreateAnonymousFile(*store)) File->RaiseFileError(TARVEL_WRITEERR);
    FStore = std::move(store);
  }
  if (FStore->Write(Buffer, NumBytes, FStoreSize) != NumBytes)
    File->RaiseFileError(TARVEL_WRITEERR);
  Op.StoreOffset = FStoreSize;
  FStoreSize += NumBytes;
}

const std::uint8_t* TCommitJournal::BytesOf(const TOperation& Op,
                                            std::vector<std::uint8_t>& Scratch) const {
  if (Op.StoreOffset < 0) return Op.Bytes.data();
  Scratch.resize(static_cast<std::size_t>(Op.Length));
  if (Op.Length > 0 && FStore->Read(Scratch.data(), Op.Length, Op.StoreOffset) != Op.Length)
    return nullptr;
  return Scratch.data();
}

void TCommitJournal::WriteDirect(TBufferedFile* File, std::int64_t Position,
                                  const std::uint8_t* Buffer, std::int32_t NumBytes) {
  struct TRejoin {
    TBufferedFile* File;
    TCommitJournal* Journal;
    ~TRejoin() { File->SetJournal(Journal); }
  } rejoin{File, this};
  File->SetJournal(nullptr);
  File->WriteFileBlocks(Position, Buffer, NumBytes);
}

void TCommitJournal::WriteHeldAppends(TFileEntry& Entry) {
  std::vector<TOperation> kept;
  std::vector<std::uint8_t> scratch;
  for (TOperation& op : Entry.Operations) {
    if (!op.Truncate && op.Position >= Entry.OriginalSize) {
      const std::uint8_t* bytes = BytesOf(op, scratch);
      if (bytes == nullptr) Entry.File->RaiseFileError(TARVEL_READERR);
      WriteDirect(Entry.File, op.Position, bytes, op.Length);
      FHeldAppendBytes -= op.Length;
      if (op.StoreOffset < 0) FHeldBytes -= op.Length;
    } else {
      kept.push_back(std::move(op));
    }
  }
  Entry.Operations = std::move(kept);
  Entry.DirectAppends = true;
}

void TCommitJournal::CaptureTruncate(TBufferedFile* File, std::int64_t Position) {
  TFileEntry* entry = EntryOf(File);
  if (entry == nullptr) return;
  if (!entry->SizeKnown) {
    entry->OriginalSize = File->SizeOnDisk();
    entry->SizeKnown = true;
  }
  entry->Cut = true;
  TOperation op;
  op.Position = Position;
  op.Truncate = true;
  entry->Operations.push_back(std::move(op));
}

void TCommitJournal::CaptureFlush(TBufferedFile* File) {
  if (TFileEntry* entry = EntryOf(File)) entry->FlushAsked = true;
}

std::int32_t TCommitJournal::OverlayRead(TBufferedFile* File, std::int64_t Position,
                                         std::uint8_t* Buffer, std::int32_t NumBytes,
                                         std::int32_t BytesRead) const {
  const TFileEntry* entry = EntryOf(File);
  if (entry == nullptr) return BytesRead;
  std::int64_t valid = BytesRead;
  const std::int64_t end = Position + NumBytes;
  std::vector<std::uint8_t> scratch;
  for (const TOperation& op : entry->Operations) {
    if (op.Truncate) {
      valid = std::min(valid, std::max<std::int64_t>(op.Position - Position, 0));
      continue;
    }
    const std::int64_t opEnd = op.Position + op.Length;
    const std::int64_t from = std::max(op.Position, Position);
    const std::int64_t to = std::min(opEnd, end);
    if (from >= to) continue;
    // Bytes between the valid end and this write read as zeros, as a
    // file extended by the write would give them.
    if (from - Position > valid)
      std::memset(Buffer + valid, 0, static_cast<std::size_t>(from - Position - valid));
    const std::uint8_t* bytes = BytesOf(op, scratch);
    if (bytes == nullptr) entry->File->RaiseFileError(TARVEL_READERR);
    std::memcpy(Buffer + (from - Position), bytes + (from - op.Position),
                static_cast<std::size_t>(to - from));
    valid = std::max(valid, to - Position);
  }
  return static_cast<std::int32_t>(valid);
}

void TCommitJournal::ListBeforeImages() {
  for (TFileEntry& entry : FFiles) {
    entry.BeforeImages.clear();
    // A file with only appends is still named, so that a rollback cuts
    // them off.
    if (!entry.SizeKnown) continue;
    // The ranges each operation overwrites inside the original size,
    // sorted and merged.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    for (const TOperation& op : entry.Operations) {
      const std::int64_t from = op.Position;
      const std::int64_t to =
          op.Truncate ? entry.OriginalSize
                      : std::min(entry.OriginalSize, op.Position + op.Length);
      if (from < to) ranges.emplace_back(from, to);
    }
    std::sort(ranges.begin(), ranges.end());
    for (const auto& r : ranges) {
      // A range's length is written in 4 bytes: a longer one is split.
      constexpr std::int64_t kLongest = std::int64_t{1} << 30;
      if (!entry.BeforeImages.empty()) {
        TRange& last = entry.BeforeImages.back();
        const std::int64_t lastEnd = last.Position + last.Length;
        // A range at the start (a data file's header, put back last by a
        // recovery) takes in nothing beyond what overlaps or touches it.
        const std::int64_t gap = last.Position == 0 ? 0 : FJoinedGap;
        if (r.first <= lastEnd + gap) {
          if (r.second <= lastEnd) continue;
          const std::int64_t grown = r.second - last.Position;
          if (grown <= kLongest) {
            last.Length = static_cast<std::int32_t>(grown);
            continue;
          }
          last.Length = static_cast<std::int32_t>(kLongest);
          for (std::int64_t at = last.Position + kLongest; at < r.second; at += kLongest)
            entry.BeforeImages.push_back(
                TRange{at, static_cast<std::int32_t>(std::min(kLongest, r.second - at)), 0});
          continue;
        }
      }
      for (std::int64_t at = r.first; at < r.second; at += kLongest)
        entry.BeforeImages.push_back(
            TRange{at, static_cast<std::int32_t>(std::min(kLongest, r.second - at)), 0});
    }
  }
}

namespace {

// Reads of File without its shared view while it lives.
class TNoViewReads {
 public:
  explicit TNoViewReads(TBufferedFile& File) : FFile(File), FWas(File.ViewReads()) {
    FFile.SetViewReads(false);
  }
  ~TNoViewReads() { FFile.SetViewReads(FWas); }
  TNoViewReads(const TNoViewReads&) = delete;
  TNoViewReads& operator=(const TNoViewReads&) = delete;

 private:
  TBufferedFile& FFile;
  bool FWas;
};

}  // namespace

bool TCommitJournal::WriteJournal(os::TOSFile& Journal, std::int64_t& Length) {
  // Pieces of about kPiece bytes go to the journal, in order.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  // The before-images are read into the room they take, not zeroed first.
  TTransferBytes out;
  std::int64_t written = 0;
  auto emit = [&]() {
    const auto n = static_cast<std::int64_t>(out.size());
    if (n > 0 && Journal.Write(out.data(), n, written) != n) return false;
    written += n;
    out.clear();
    return true;
  };
  std::int64_t total = static_cast<std::int64_t>(kFixedSize) + 4;
  for (const std::string& name : FNames) total += 2 + static_cast<std::int64_t>(NativeBaseName(name).size());
  total += 4;
  for (const TFileEntry& entry : FFiles) {
    if (!entry.SizeKnown) continue;
    total += 2 + static_cast<std::int64_t>(NativeBaseName(entry.FileNative).size()) + 1 + 8 + 4;
    for (const TRange& range : entry.BeforeImages) total += 8 + 4 + range.Length;
  }
  // Room for the whole journal (or its first piece) at once, not grown a
  // value at a time.
  out.resize(static_cast<std::size_t>(
      std::min<std::int64_t>(total, static_cast<std::int64_t>(kPiece) + 4096)));
  out.clear();
  PutBytes(out, kMagic, sizeof(kMagic));
  PutValue(out, kVersion);
  PutValue(out, std::uint32_t{0});
  PutValue(out, total);
  static_assert(kFixedSize == 20);
  PutValue(out, static_cast<std::uint32_t>(FNames.size()));
  for (const std::string& name : FNames) PutText(out, NativeBaseName(name));
  std::uint32_t files = 0;
  for (const TFileEntry& entry : FFiles)
    if (entry.SizeKnown) ++files;
  PutValue(out, files);
  for (TFileEntry& entry : FFiles) {
    if (!entry.SizeKnown) continue;
    // The before-images are a few ranges per commit, mostly pages that
    // this process wrote in the commit before: read, they cost a system
    // call each; taken from the file's shared view, a fault for every page
    // the view maps again.
    TNoViewReads reads(*entry.File);
    PutText(out, NativeBaseName(entry.FileNative));
    PutValue(out, static_cast<std::uint8_t>(entry.StampFirst ? 1 : 0));
    PutValue(out, entry.OriginalSize);
    PutValue(out, static_cast<std::uint32_t>(entry.BeforeImages.size()));
    for (TRange& range : entry.BeforeImages) {
      PutValue(out, range.Position);
      PutValue(out, static_cast<std::uint32_t>(range.Length));
      range.JournalOffset = written + static_cast<std::int64_t>(out.size());
      for (std::int64_t done = 0; done < range.Length;) {
        const std::int64_t room = static_cast<std::int64_t>(kPiece) -
                                  static_cast<std::int64_t>(out.size());
        const auto n = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::max<std::int64_t>(room, 4096), range.Length - done));
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n));
        if (entry.File->ReadFileBlocks(range.Position + done, out.data() + at, n) != n)
          entry.File->RaiseFileError(TARVEL_READERR);
        done += n;
        if (out.size() >= kPiece && !emit()) return false;
      }
      if (out.size() >= kPiece && !emit()) return false;
    }
  }
  if (!emit()) return false;
  Length = total;
  return written == total;
}

void TCommitJournal::WriteOperations(TFileEntry& Entry, os::TOSFile& Journal,
                                     std::vector<std::uint8_t>& Scratch,
                                     const TOperation* Written) {
  auto bytesOf = [&](const TOperation& Op) {
    const std::uint8_t* bytes = BytesOf(Op, Scratch);
    if (bytes == nullptr) Entry.File->RaiseFileError(TARVEL_READERR);
    return bytes;
  };
  auto writeOne = [&](const TOperation& Op) {
    if (Op.Truncate)
      Entry.File->TruncateFileAt(Op.Position);
    else
      Entry.File->WriteFileBlocks(Op.Position, bytesOf(Op), Op.Length);
  };
  // The range each operation inside the original size lies in (-1: past
  // the size). A cut changes what the writes after it mean for the bytes
  // it removed, and an operation outside every range cannot be laid over
  // one: then every operation goes on its own, in order.
  const std::vector<TRange>& ranges = Entry.BeforeImages;
  const std::vector<TOperation>& ops = Entry.Operations;
  std::vector<std::pair<std::int64_t, std::size_t>> order;  // (range, operation)
  order.reserve(ops.size());
  bool joined = Entry.SizeKnown;
  for (std::size_t i = 0; joined && i < ops.size(); ++i) {
    const TOperation& op = ops[i];
    if (op.Truncate) {
      joined = false;
    } else if (op.Position >= Entry.OriginalSize) {
      order.emplace_back(-1, i);
    } else {
      auto it = std::upper_bound(
          ranges.begin(), ranges.end(), op.Position,
          [](std::int64_t Position, const TRange& Range) { return Position < Range.Position; });
      if (it == ranges.begin() || op.Position + op.Length > (it - 1)->Position + (it - 1)->Length)
        joined = false;
      else
        order.emplace_back(it - 1 - ranges.begin(), i);
    }
  }
  if (!joined) {
    for (const TOperation& op : ops) writeOne(op);
    return;
  }
  // By range, each range's operations in their order; those past the size
  // (range -1) first, in their order.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  // Each range goes in pieces of at most FLongestJoinedWrite bytes (one
  // piece for most), in ascending order: a piece is its before-image with
  // the operations that reach into it laid over it in their order (the
  // pieces do not overlap, so each ends as the operations one after the
  // other would leave it). A piece no operation reaches is not written; an
  // operation that covers a piece whole hides its before-image and the
  // operations before it, and when it is the piece's last it is written as
  // it stands (or not at all when it is Written, whose bytes the file
  // holds already). Operations that cover a piece together (pages
  // rewritten side by side) hide its before-image too: it is not read.
  // Written whole: by its before-image or by the operations that cover it.
  TTransferBytes image;
  std::vector<std::pair<std::int64_t, std::size_t>> reach;  // (piece, operation)
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;  // parts of a piece covered
  auto coveredTogether = [&](std::size_t At, std::size_t End, std::int64_t Start,
                             std::int64_t Length) {
    spans.clear();
    for (std::size_t k = At; k < End; ++k) {
      const TOperation& op = ops[order[reach[k].second].second];
      spans.emplace_back(std::max(op.Position, Start),
                         std::min(op.Position + op.Length, Start + Length));
    }
    std::sort(spans.begin(), spans.end());
    std::int64_t reached = Start;
    for (const auto& span : spans) {
      if (span.first > reached) return false;
      reached = std::max(reached, span.second);
    }
    return reached >= Start + Length;
  };
  auto writeRange = [&](const TRange& Range, std::size_t From, std::size_t To) {
    const std::int64_t pieceBytes = FLongestJoinedWrite;
    reach.clear();
    for (std::size_t k = From; k < To; ++k) {
      const TOperation& op = ops[order[k].second];
      const std::int64_t first = (op.Position - Range.Position) / pieceBytes;
      const std::int64_t last = (op.Position + op.Length - 1 - Range.Position) / pieceBytes;
      for (std::int64_t piece = first; piece <= last; ++piece) reach.emplace_back(piece, k);
    }
    std::stable_sort(reach.begin(), reach.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    for (std::size_t at = 0; at < reach.size();) {
      const std::int64_t piece = reach[at].first;
      std::size_t end = at;
      while (end < reach.size() && reach[end].first == piece) ++end;
      const std::int64_t start = Range.Position + piece * pieceBytes;
      const auto length =
          static_cast<std::int32_t>(std::min(pieceBytes, Range.Position + Range.Length - start));
      std::size_t from = end;  // the last operation that covers the piece
      for (std::size_t k = at; k < end; ++k) {
        const TOperation& op = ops[order[reach[k].second].second];
        if (op.Position <= start && op.Position + op.Length >= start + length) from = k;
      }
      if (from + 1 == end) {
        const TOperation& op = ops[order[reach[from].second].second];
        if (&op != Written)
          Entry.File->WriteFileBlocks(start, bytesOf(op) + (start - op.Position), length);
        at = end;
        continue;
      }
      image.resize(static_cast<std::size_t>(length));
      if (from == end) {
        from = at;
        if (!coveredTogether(at, end, start, length) &&
            Journal.Read(image.data(), length, Range.JournalOffset + (start - Range.Position)) !=
                length)
          Entry.File->RaiseFileError(TARVEL_READERR);
      }
      for (std::size_t k = from; k < end; ++k) {
        const TOperation& op = ops[order[reach[k].second].second];
        const std::int64_t opFrom = std::max(op.Position, start);
        const std::int64_t opTo = std::min(op.Position + op.Length, start + length);
        std::memcpy(image.data() + (opFrom - start), bytesOf(op) + (opFrom - op.Position),
                    static_cast<std::size_t>(opTo - opFrom));
      }
      Entry.File->WriteFileBlocks(start, image.data(), length);
      at = end;
    }
  };
  for (std::size_t at = 0; at < order.size();) {
    const std::int64_t r = order[at].first;
    std::size_t end = at;
    while (end < order.size() && order[end].first == r) ++end;
    if (r < 0) {
      for (std::size_t k = at; k < end; ++k) writeOne(ops[order[k].second]);
    } else {
      writeRange(ranges[static_cast<std::size_t>(r)], at, end);
    }
    at = end;
  }
}

void TCommitJournal::CutAppends() {
  for (TFileEntry& entry : FFiles) {
    if (!entry.SizeKnown) continue;
    try {
      entry.File->TruncateFileAt(entry.OriginalSize);
    } catch (...) {
      // Unused space past the end the header counts: harmless.
    }
  }
}

bool TCommitJournal::PutBack(os::TOSFile& Journal) {
  bool ok = true;
  constexpr std::int32_t kPiece = 1 << 20;
  std::vector<std::uint8_t> bytes;
  for (TFileEntry& entry : FFiles) {
    if (!entry.SizeKnown) continue;
    try {
      for (const TRange& range : entry.BeforeImages) {
        for (std::int32_t done = 0; done < range.Length;) {
          const std::int32_t n = std::min(kPiece, range.Length - done);
          bytes.resize(static_cast<std::size_t>(n));
          if (Journal.Read(bytes.data(), n, range.JournalOffset + done) != n) {
            ok = false;
            break;
          }
          entry.File->WriteFileBlocks(range.Position + done, bytes.data(), n);
          done += n;
        }
      }
      entry.File->TruncateFileAt(entry.OriginalSize);
    } catch (...) {
      ok = false;
    }
  }
  return ok;
}

void TKeptJournal::Drop() {
  if (!FFile.IsOpen()) return;
  if (FFile.LockRange(os::kShareLockByte, 1))
    for (const std::string& name : FNames) os::DeleteHeldFile(name, FFile);
  FFile.Close();
  FNames.clear();
  FSize = 0;
}

bool TKeptJournal::Reclaim(const std::vector<std::string>& Names) {
  bool held = FFile.LockRange(os::kShareLockByte, 1);
  // A name that no longer names it: the owner of its tables recovered it
  // meanwhile (it changed nothing), and the name may be another journal's.
  for (const std::string& name : FNames)
    if (held && !FFile.Names(name)) held = false;
  if (held && Names == FNames) return true;
  if (held) {
    Drop();
  } else {
    FFile.Close();
    FNames.clear();
    FSize = 0;
  }
  return false;
}

void TCommitJournal::Commit(const std::string& ErrorName, TKeptJournal* Kept, bool Keep) {
  Detach();
  // A size known from an earlier commit holds only until this one writes;
  // it is known again below when this one is done and keeps its
  // transaction.
  for (TFileEntry& entry : FFiles) entry.File->SetKnownSizeOnDisk(-1);
  if (Empty()) {
    FFiles.clear();
    return;
  }
  FNames.clear();
  for (const TFileEntry& entry : FFiles) {
    if (entry.SizeKnown &&
        std::find(FNames.begin(), FNames.end(), entry.JournalName) == FNames.end())
      FNames.push_back(entry.JournalName);
  }
  ListBeforeImages();

  // Step 1: the journal, held by this process before it has any name, then
  // named (a journal a commit left under a name is recovered first, before
  // any before-image is read: the locks the caller holds keep other writers
  // of these tables away), then written.
  const std::vector<std::string>& natives = FNames;
  os::TOSFile journal;
  // The names taken so far. Each names this journal until it is deleted
  // here: no other process deletes the name of a journal it does not hold,
  // and no name is ever taken over.
  std::size_t named = 0;
  // The size of a kept journal written over (its tail past this commit's
  // journal is cut before it is marked complete).
  std::int64_t keptSize = -1;
  if (Kept != nullptr && !Kept->Empty()) {
    if (Kept->Reclaim(natives)) {
      journal = std::move(Kept->FFile);
      keptSize = Kept->FSize;
      named = natives.size();
    }
    Kept->FNames.clear();
    Kept->FSize = 0;
  }
  auto dropNames = [&] {
    for (std::size_t i = 0; i < named; ++i) os::DeleteFile(natives[i]);
  };
  auto failStep1 = [&] {
    if (journal.IsOpen()) {
      journal.SetSize(0);
      dropNames();
    }
    CutAppends();
  };
  if (keptSize < 0) {
    if (natives.empty() || !journal.CreateUnnamed(NativeFolder(natives[0]))) {
      failStep1();
      RaiseWriteError(ErrorName);
    }
    CallStepHook(TMakeStep::Held);
    for (const std::string& native : natives) {
      if (!TakeName(journal, native)) {
        failStep1();
        RaiseWriteError(ErrorName);
      }
      ++named;
      CallStepHook(TMakeStep::Named);
    }
  }
  bool journalWritten = false;
  std::int64_t length = 0;
  try {
    journalWritten = WriteJournal(journal, length);
  } catch (...) {
    failStep1();
    throw;
  }
  // A recovery takes a journal whose length differs from the one it states
  // as damaged: the tail of a longer kept one goes first.
  if (journalWritten && keptSize > length) journalWritten = journal.SetSize(length);
  if (!journalWritten) {
    failStep1();
    RaiseWriteError(ErrorName);
  }
  CallStepHook(TMakeStep::Written);
  // Step 2.
  const std::uint32_t complete = kStateComplete;
  if (journal.Write(&complete, sizeof(complete), kStateOffset) != sizeof(complete)) {
    failStep1();
    RaiseWriteError(ErrorName);
  }
  CallStepHook(TMakeStep::Complete);
  // Step 3. Each table's data header, with its new change stamp, goes
  // first (written again in its place below): before anything else changes
  // in place, so that a reader that finds the stamp unmoved knows there is
  // nothing to roll back and need not look for this journal.
  try {
    std::vector<std::uint8_t> scratch;
    auto bytesOf = [&](TFileEntry& Entry, const TOperation& Op) {
      const std::uint8_t* bytes = BytesOf(Op, scratch);
      if (bytes == nullptr) Entry.File->RaiseFileError(TARVEL_READERR);
      return bytes;
    };
    std::vector<const TOperation*> headers(FFiles.size(), nullptr);
    for (std::size_t f = 0; f < FFiles.size(); ++f) {
      TFileEntry& entry = FFiles[f];
      if (!entry.StampFirst) continue;
      const TOperation* header = nullptr;
      for (const TOperation& op : entry.Operations)
        if (!op.Truncate && op.Position == 0 && op.Length > 0) header = &op;
      if (header != nullptr)
        entry.File->WriteFileBlocks(header->Position, bytesOf(entry, *header), header->Length);
      headers[f] = header;
    }
    for (std::size_t f = 0; f < FFiles.size(); ++f) {
      TFileEntry& entry = FFiles[f];
      WriteOperations(entry, journal, scratch, headers[f]);
      if (entry.FlushAsked) entry.File->Flush();
    }
  } catch (...) {
    // The files go back to what they were; the journal stays (hot) when
    // they cannot, and is released for the next process to roll back.
    if (PutBack(journal) && journal.SetSize(0)) dropNames();
    FFiles.clear();
    throw;
  }
  // Step 4: the state goes back to "being written" first, which no
  // recovery rolls back, so that every name is done with at once (a write
  // rather than a cut: ext4 writes a file cut to nothing back to the disk
  // when it is closed). Should that fail, the journal is emptied; the
  // names go in any case: the commit is done.
  // Kept, it stays under its names, released: readers meanwhile find a
  // journal that changed nothing, and the next commit holds it again.
  // Kept, the transaction goes on holding its tables: each file's size as
  // this commit left it stays known to it until the next commit (appends
  // made at once are no longer among the operations: such a file's size
  // is left to be asked).
  if (Keep) {
    for (TFileEntry& entry : FFiles) {
      if (!entry.SizeKnown || entry.DirectAppends) continue;
      std::int64_t size = entry.OriginalSize;
      for (const TOperation& op : entry.Operations)
        size = op.Truncate ? op.Position : std::max(size, op.Position + op.Length);
      entry.File->SetKnownSizeOnDisk(size);
    }
  }
  const std::uint32_t writing = 0;
  const bool marked = journal.Write(&writing, sizeof(writing), kStateOffset) == sizeof(writing);
  if (!marked) journal.SetSize(0);
  FFiles.clear();
  if (Keep && Kept != nullptr && marked && journal.UnlockRange(os::kShareLockByte, 1)) {
    Kept->FFile = std::move(journal);
    Kept->FNames = natives;
    Kept->FSize = length;
    return;
  }
  dropNames();
}

TCommitJournal::TRecovery TCommitJournal::Recover(const std::string& JournalName, bool Owner) {
  return RecoverNative(os::NativePath(JournalName), Owner);
}

void TCommitJournal::SetRecoveryPiece(std::size_t Bytes) { FRecoveryPiece = Bytes; }

void TCommitJournal::SetJoinedGap(std::int64_t Bytes) { FJoinedGap = Bytes; }

void TCommitJournal::SetLongestJoinedWrite(std::int32_t Bytes) { FLongestJoinedWrite = Bytes; }

void TCommitJournal::SetStepHook(TStepHook Hook) { FStepHook = Hook; }

bool TCommitJournal::TakeName(os::TOSFile& Journal, const std::string& Native) {
  // A recovery another process runs on a journal under the name is waited
  // for, up to a second.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    if (Journal.LinkTo(Native)) return true;
    if (errno != EEXIST || std::chrono::steady_clock::now() > deadline) return false;
    switch (RecoverNative(Native, true)) {
      case TRecovery::None:
      case TRecovery::Dropped:
      case TRecovery::RolledBack:
        break;
      case TRecovery::Busy:
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        break;
      case TRecovery::Left:
      case TRecovery::Failed:
        return false;
    }
  }
}

TCommitJournal::TRecovery TCommitJournal::RecoverNative(const std::string& native, bool Owner) {
  if (!os::FileExists(native)) return TRecovery::None;
  os::TOSFile journal;
  if (!journal.Open(native, false, true, false))
    return errno == ENOENT ? TRecovery::None : TRecovery::Busy;
  // Held now. Its writer is gone or done with it; when the name no longer
  // names it, the name is gone or another commit's journal has it.
  if (!journal.Names(native)) return errno == ENOENT ? TRecovery::None : TRecovery::Busy;
  const std::int64_t size = journal.Size();
  if (size < 0) return TRecovery::Failed;
  // First the whole journal is checked, a piece at a time: nothing is put
  // back from one that is not whole.
  bool complete = false;
  std::vector<std::string> names;
  {
    TJournalStream reader(journal, size, FRecoveryPiece);
    const bool whole = Validate(reader, size, complete, names);
    if (!whole && reader.ReadFailed()) return TRecovery::Failed;
    if (!whole || !complete) {
      // Stopped before it was complete, or after it was emptied: no file
      // holds a write of it that counts. Only the owner of its tables
      // deletes it.
      if (!Owner) return TRecovery::Left;
      os::DeleteHeldFile(native, journal);
      return TRecovery::Dropped;
    }
  }
  const std::string folder = NativeFolder(native);
  // Then once more, putting the before-images back as they come. Everything
  // but the data files' headers first: a reader that finds a table's change
  // stamp back where it was finds the rest back too.
  struct THeaderImage {
    std::size_t File;
    std::int64_t JournalOffset;
    std::uint32_t Length;
  };
  std::vector<THeaderImage> headers;
  TJournalStream reader(journal, size, FRecoveryPiece);
  std::uint32_t fileCount = 0;
  names.clear();
  if (!DecodeHead(reader, size, complete, names, fileCount)) return TRecovery::Failed;
  std::vector<os::TOSFile> targets(fileCount);
  for (std::uint32_t f = 0; f < fileCount; ++f) {
    TDecodedFile file;
    if (!DecodeFile(reader, file)) return TRecovery::Failed;
    os::TOSFile& target = targets[f];
    if (!target.Open(folder + "/" + file.Name, false, false, false)) return TRecovery::Failed;
    for (std::uint32_t r = 0; r < file.RangeCount; ++r) {
      std::int64_t position = 0;
      std::uint32_t length = 0;
      if (!DecodeRange(reader, file, position, length)) return TRecovery::Failed;
      if ((file.Flags & 1) != 0 && position == 0) {
        headers.push_back(THeaderImage{f, reader.Offset(), length});
        if (!reader.Skip(length)) return TRecovery::Failed;
        continue;
      }
      if (!reader.Bytes(length, [&](const std::uint8_t* Bytes, std::size_t Count,
                                    std::int64_t Done) {
            const auto n = static_cast<std::int64_t>(Count);
            return target.Write(Bytes, n, position + Done) == n;
          }))
        return TRecovery::Failed;
    }
    if (!target.SetSize(file.OriginalSize)) return TRecovery::Failed;
  }
  for (const THeaderImage& header : headers) {
    TJournalStream image(journal, header.JournalOffset + header.Length, FRecoveryPiece);
    if (!image.Skip(header.JournalOffset) ||
        !image.Bytes(header.Length, [&](const std::uint8_t* Bytes, std::size_t Count,
                                        std::int64_t Done) {
          const auto n = static_cast<std::int64_t>(Count);
          return targets[header.File].Write(Bytes, n, Done) == n;
        }))
      return TRecovery::Failed;
  }
  if (!journal.SetSize(0)) return TRecovery::Failed;
  for (const std::string& name : names) os::DeleteHeldFile(folder + "/" + name, journal);
  os::DeleteHeldFile(native, journal);
  return TRecovery::RolledBack;
}

}  // namespace tarvel
