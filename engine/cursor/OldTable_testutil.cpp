/*
 * Builds the data, BLOB and index files of an old table as three byte images in memory and writes
 * them out at the end. Version selects the layout: field sizes, definition sizes, the form of BLOB
 * references and the index header differ between versions. The BLOB blocks are laid out before the
 * records, because each record stores where its memo's first block lies. Numbers go in at fixed
 * offsets through Put, in the byte order of the machine.
 */
#include "engine/cursor/OldTable_testutil.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/base/BCD.h"

namespace tarvel::testutil {

namespace {

using TBytesV = std::vector<std::uint8_t>;

template <typename T>
void Put(TBytesV& Bytes, std::size_t Offset, T Value) {
  // The image grows with zeros when the value would pass its end, so an offset too large lengthens
  // a fixed-size part instead of failing.
  if (Bytes.size() < Offset + sizeof(T)) Bytes.resize(Offset + sizeof(T));
  std::memcpy(Bytes.data() + Offset, &Value, sizeof(T));
}

// Writes one length byte and then the characters, without a terminating zero. The length must fit
// that byte, so Text may have at most 255 characters.
void PutText(TBytesV& Bytes, std::size_t Offset, const std::string& Text) {
  if (Bytes.size() < Offset + 1 + Text.size()) Bytes.resize(Offset + 1 + Text.size());
  Bytes[Offset] = static_cast<std::uint8_t>(Text.size());
  std::memcpy(Bytes.data() + Offset + 1, Text.data(), Text.size());
}

void WriteFile(const std::string& Path, const TBytesV& Bytes) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + Path);
  std::fwrite(Bytes.data(), 1, Bytes.size(), f);
  std::fclose(f);
}

}  // namespace

void TOldTable::Write(const std::string& NativeFolder) const {
  const bool v012 = Version <= 2;
  const std::int32_t defSize = v012 ? 265 : 768;
  // Old field layout: flag + value each.
  const std::int32_t stringSize = 11;
  const std::int32_t bcdSize = Version <= 4 ? 8 : 34;
  const std::int32_t blobSize = Version == 3 || v012 ? 4 : 8;
  // Each field takes one flag byte before its value, and the first starts at 9, after the record's
  // own header. In version 4 (sizes 11, 8 and 8) the offsets are 9, 21, 30 and 39, and the record
  // length is 39 + 1 + 8 + 3 = 51.
  const std::int32_t offsets[4] = {9, 9 + 1 + stringSize, 9 + 2 + stringSize + bcdSize,
                                   9 + 3 + stringSize + bcdSize + blobSize};
  const std::int32_t recordLength = offsets[3] + 1 + blobSize + 3;
  TBytesV data(127, 0);
  Put<std::int32_t>(data, 0, 77);
  Put<std::int32_t>(data, 4, kBlock);
  data[8] = Version;
  Put<std::int32_t>(data, 9, 0);
  Put<std::int32_t>(data, 13, Records + 1);
  Put<std::int32_t>(data, 17, Records);
  Put<std::uint16_t>(data, 21, static_cast<std::uint16_t>(recordLength));
  Put<std::uint16_t>(data, 23, 4);
  Put<std::uint16_t>(data, 25, 2);
  PutText(data, 35, "vieja");
  // Kept above the signatures given to the memos below: with 5 records this is 10, and the last
  // memo has (5 - 1) * 2 + 1 = 9.
  Put<std::int32_t>(data, 112, Version >= 4 ? 2 * Records : 0);
  struct F { const char* Name; std::uint8_t Type; std::uint8_t Length; std::uint8_t Decimals; };
  const F fields[4] = {{"recordid", dtString, 10, 0}, {"Amount", dtBCD, 0, 2},
                       {"Memo", dtBlob, 0, 0}, {"Pic", dtBlob, 0, 0}};
  for (std::int32_t i = 0; i < 4; ++i) {
    TBytesV d(static_cast<std::size_t>(defSize), 0);
    Put<std::uint16_t>(d, 0, static_cast<std::uint16_t>(i + 1));
    PutText(d, 2, fields[i].Name);
    d[84] = fields[i].Type;
    d[85] = i == 2 ? 1 : 0;  // a memo sub type
    d[86] = fields[i].Length;
    d[87] = fields[i].Decimals;
    Put<std::uint16_t>(d, v012 ? 88 : 90, static_cast<std::uint16_t>(offsets[i]));
    if (i == 1) PutText(d, (v012 ? 92 : 94) + 102, Version <= 4 ? "1.5" : "1.5");
    // Each definition must have exactly defSize bytes, since the records follow the four of them:
    // at 127 + 4 * 265 = 1187 up to version 2, at 127 + 4 * 768 = 3199 later.
    d.resize(static_cast<std::size_t>(defSize));
    data.insert(data.end(), d.begin(), d.end());
  }
  // BLOB file: one or two blocks per memo, none for Pic.
  TBytesV blob(512, 0);
  std::int32_t blocks = 0;
  // Up to version 4 a block is referred to by its byte offset in the file (block 2 is 512 + 100 =
  // 612), in version 5 by its number. Blocks count from 1, which leaves 0 free to mean no block.
  auto offsetOf = [&](std::int32_t Block) { return Version <= 4 ? 512 + (Block - 1) * kBlock : Block; };
  std::vector<std::int32_t> firstBlock(static_cast<std::size_t>(Records + 1), 0);
  for (std::int32_t n = 1; n <= Records; ++n) {
    const std::string memo = Memo(n);
    const std::int32_t capacity = kBlock - 18;
    // Rounded up to whole blocks of 100 - 18 = 82 bytes of content. The memo of record 3 has 111
    // bytes: (111 + 81) / 82 = 2 blocks, holding 82 and 29.
    const std::int32_t count = (static_cast<std::int32_t>(memo.size()) + capacity - 1) / capacity;
    firstBlock[n] = blocks + 1;
    for (std::int32_t c = 0; c < count; ++c) {
      const std::int32_t number = ++blocks;
      TBytesV b(static_cast<std::size_t>(kBlock), 0);
      // The blocks of a memo are linked both ways, with 0 before the first and after the last.
      // They are numbered in a row, so the neighbours are number - 1 and number + 1.
      Put<std::int32_t>(b, 0, c == 0 ? 0 : offsetOf(number - 1));
      Put<std::int32_t>(b, 4, c + 1 < count ? offsetOf(number + 1) : 0);
      const std::int32_t length = std::min<std::int32_t>(capacity, static_cast<std::int32_t>(memo.size()) - c * capacity);
      Put<std::uint16_t>(b, 8, static_cast<std::uint16_t>(length));
      // Signature: the one the upgrade gives (versions 0-3) or the
      // record's own (4, 5).
      Put<std::int32_t>(b, 10, c == 0 ? (n - 1) * 2 + 1 : 0);
      // The first block alone carries the length of the whole memo; the field at 8 holds the part
      // in this block.
      Put<std::int32_t>(b, 14, c == 0 ? static_cast<std::int32_t>(memo.size()) : 0);
      std::memcpy(b.data() + 18, memo.data() + c * capacity, static_cast<std::size_t>(length));
      blob.insert(blob.end(), b.begin(), b.end());
    }
  }
  Put<std::int32_t>(blob, 0, 5);
  blob[8] = Version;
  Put<std::int32_t>(blob, 9, 0);
  // The place after the last block, in the same form as the references: with 3 blocks it is 812 up
  // to version 4 and 4 in version 5.
  Put<std::int32_t>(blob, 13, Version <= 4 ? 512 + blocks * kBlock : blocks + 1);
  for (std::int32_t n = 1; n <= Records; ++n) {
    TBytesV r(static_cast<std::size_t>(recordLength), 0);
    r[0] = 0;
    Put<std::int32_t>(r, 1, n);
    Put<std::int32_t>(r, 5, n);
    r[offsets[0]] = 1;
    std::memcpy(r.data() + offsets[0] + 1, Name(n).c_str(), Name(n).size());
    r[offsets[1]] = 1;
    if (Version <= 4) {
      // Amount holds four decimals, and dividing by 100 leaves two. The last decimal digit of the
      // stored number then tells the count of decimals: 1.25 is 12500, becomes 125 and is stored
      // as 1252.
      Put<std::int64_t>(r, offsets[1] + 1, Amount(n) / 100 * 10 + 2);  // n.nn with 2 decimals
    } else {
      TBCDValue bcd{};
      CurrToBCDValue(2, bcd, Amount(n));
      std::memcpy(r.data() + offsets[1] + 1, &bcd, 34);
    }
    r[offsets[2]] = 1;
    // Only Memo gets a flag and a reference; the bytes of Pic stay zero.
    Put<std::int32_t>(r, offsets[2] + 1, offsetOf(firstBlock[n]));
    if (Version >= 4) Put<std::int32_t>(r, offsets[2] + 5, (n - 1) * 2 + 1);
    data.insert(data.end(), r.begin(), r.end());
  }
  // Index file.
  const std::int32_t indexHeader = v012 ? 2560 : 4096;
  TBytesV index(static_cast<std::size_t>(indexHeader), 0);
  Put<std::int32_t>(index, 0, 9);
  index[13] = 1;
  const std::size_t defBytes = v012 ? 76 : 120;
  auto indexDef = [&](std::int32_t Pos, const char* IndexName, std::uint16_t KeySize, bool Unique,
                      std::uint16_t Field) {
    // Definitions follow one another from byte 14, so position 1 starts at 90 up to version 2 and
    // at 134 later.
    const std::size_t at = 14 + static_cast<std::size_t>(Pos) * defBytes;
    PutText(index, at, IndexName);
    if (v012) index[at + 31] = static_cast<std::uint8_t>(KeySize);
    else Put<std::uint16_t>(index, at + 31, KeySize);
    index[at + (v012 ? 34 : 35)] = Unique ? 1 : 0;
    index[at + (v012 ? 35 : 37)] = 1;
    Put<std::uint16_t>(index, at + (v012 ? 36 : 54), Field);
  };
  // Up to version 2 the primary index is an unnamed definition at position 0; the later layouts
  // get no definition there, only the byte set in the other branch.
  if (v012) indexDef(0, "", 12, true, 1);
  else index[3978] = 1;
  indexDef(1, "ByAmount", 40, false, 2);
  index.resize(static_cast<std::size_t>(indexHeader) + 4096, 0);  // one old page, unused
  WriteFile(NativeFolder + "/Old.dat", data);
  WriteFile(NativeFolder + "/Old.idx", index);
  WriteFile(NativeFolder + "/Old.blb", blob);
}

}  // namespace tarvel::testutil
