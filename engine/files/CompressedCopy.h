#pragma once
// Compressed file copies: the format that TDataEngine::CopyToFile,
// CopyFromFile, CopyToHandle, CopyFromHandle and SkipFromHandle write and
// read (members of the engine object, implemented in CompressedCopy.cpp).
//
// A copy made with compression level 1..9:
//
//   offset  size  content
//   0       16    marker: MD5 digest (TMD5Digest) of kCompressedCopyMarkerText
//   16      1     the compression level used (1..9; 0, see below)
//   17      ...   chunks, up to the end of the copy
//
//   chunk:  4     n, signed 32-bit little-endian, 0 < n <= kCopyReadBufferSize
//           n     one complete zlib stream (RFC 1950) of at most
//                 kCopyChunkSize source bytes
//
// No chunk marks the end: a copy in a file ends at the end of the file, a
// copy inside a container ends after the source size that the container
// records beside it. A copy made with level 0 is the source bytes unchanged
// (no marker, no level byte); readers tell the two apart by the first 16
// bytes. A level-0 copy of a source whose first 16 bytes are the marker is
// written in the compressed form instead, with level byte 0 and stored
// (zlib level 0) chunks, so that it reads back unchanged.
//
// A copy inside a container is read only up to its recorded source size:
// no chunk count is read once the size is reached, so the bytes after the
// copy (the container's next entry) are never taken for a chunk. An empty
// plain copy holds no bytes, so a reader takes a compressed copy right
// after it for its own; containers use one level for all their copies.
//
// Readers refuse, with the decompression error (TARVEL_UNCOMPRESS), a chunk
// count that is negative or above kCopyReadBufferSize, a chunk or count cut
// short by the end of the data, and (in a container) chunks that inflate to
// more or fewer bytes than the recorded source size, or a chunk that inflates
// to more than kCopyChunkSize bytes. Failed reads and
// writes of the files raise TARVEL_READERR / TARVEL_WRITEERR with the file's
// name.
//
// Threads: a copy holds the file section of every base file it touches for
// its whole duration; the progress callback runs on the copying thread.

#include <cstdint>

#include "engine/base/EngineTypes.h"

namespace tarvel {

// Embedded in every compressed copy and backup: do not change.
constexpr const char* kCompressedCopyMarkerText = "Tarvel ISAM compressed file copy";
constexpr std::int32_t kCompressedCopyHeaderSize = 17;
// Source bytes per chunk (the writer's read size).
constexpr std::int32_t kCopyChunkSize = 65536;
// The readers' buffer: the largest chunk count a reader accepts.
constexpr std::int32_t kCopyReadBufferSize = 131072;

// The marker digest: MD5 of kCompressedCopyMarkerText.
const TMD5Digest& CompressedCopyMarker();

}  // namespace tarvel
