/*
 * Checks the block's byte layout by writing through TRegDllData and looking at the raw bytes
 * underneath, then reading the values back. Text conversion and cutting, byte order and the limits
 * at the block's end are covered.
 */
#include "platform/suite/RegDllData.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvel::suite {
namespace {

// The 0xAB fill shows which bytes a write left alone. bytes must be declared before block, since
// members are initialised in that order and block takes its address.
struct RegDllDataTest : ::testing::Test {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kRegDllDataSize, 0xAB);
  TRegDllData block{bytes.data()};
};

TEST_F(RegDllDataTest, TextSlotIsLengthByteAndWindows1252) {
  block.WriteText(4615, "Compañía €");
  // The text is 14 bytes in UTF-8 but 10 in Windows-1252, so the length must be counted after the
  // conversion.
  EXPECT_EQ(bytes[4615], 10);
  EXPECT_EQ(bytes[4615 + 6], 0xF1);   // ñ
  EXPECT_EQ(bytes[4615 + 7], 0xED);   // í
  EXPECT_EQ(bytes[4615 + 10], 0x80);  // €
  EXPECT_EQ(bytes[4615 + 11], 0xAB);  // the rest of the slot untouched
  EXPECT_EQ(block.ReadText(4615), "Compañía €");
}

TEST_F(RegDllDataTest, LongTextIsCutAt255) {
  block.WriteText(768, std::string(300, 'x'));
  EXPECT_EQ(bytes[768], 255);
  EXPECT_EQ(bytes[768 + 255], 'x');
  EXPECT_EQ(bytes[768 + 256], 0xAB);  // the next slot keeps its value
}

TEST_F(RegDllDataTest, TextWithoutWindows1252FormIsRefusedAndSlotKept) {
  EXPECT_THROW(block.WriteText(0, "日本"), ERegDllDataText);
  EXPECT_EQ(bytes[0], 0xAB);
}

TEST_F(RegDllDataTest, NumbersAreLittleEndian) {
  block.WriteInt32(7433, 0x01020304);
  EXPECT_EQ(bytes[7433], 4);
  EXPECT_EQ(bytes[7436], 1);
  EXPECT_EQ(block.ReadInt32(7433), 0x01020304);
  block.WriteInt32(7437, -2);
  EXPECT_EQ(block.ReadInt32(7437), -2);
  block.WriteInt16(9236, 0x0102);
  EXPECT_EQ(bytes[9236], 2);
  EXPECT_EQ(bytes[9237], 1);
  EXPECT_EQ(block.ReadInt16(9236), 0x0102);
  block.WriteInt16(9238, -3);
  EXPECT_EQ(block.ReadInt16(9238), -3);
}

TEST_F(RegDllDataTest, OffsetsPastTheBlockAreRefused) {
  // Each offset leaves too little room: 255 bytes for a 256-byte slot, 3 for a 32-bit number.
  // SIZE_MAX - 1 plus 256 would wrap to 254 and pass a check that adds.
  struct Case {
    std::size_t offset;
    int kind;  // 0 text, 1 byte, 2 int32, 3 int16
  } cases[] = {{kRegDllDataSize - 255, 0}, {kRegDllDataSize, 1}, {kRegDllDataSize - 3, 2}, {SIZE_MAX - 1, 0},
               {kRegDllDataSize - 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    if (c.kind == 0) { EXPECT_THROW(block.WriteText(c.offset, "a"), std::out_of_range); }
    if (c.kind == 1) { EXPECT_THROW(block.WriteByte(c.offset, 1), std::out_of_range); }
    if (c.kind == 2) { EXPECT_THROW(block.WriteInt32(c.offset, 1), std::out_of_range); }
    if (c.kind == 3) { EXPECT_THROW(block.WriteInt16(c.offset, 1), std::out_of_range); }
  }
  block.WriteText(kRegDllDataSize - 256, "fin");  // the last slot fits
  // Lies in the last four bytes of the same slot, beyond the length byte and "fin", so the text
  // still reads back.
  block.WriteInt32(kRegDllDataSize - 4, 7);
  EXPECT_EQ(block.ReadText(kRegDllDataSize - 256), "fin");
}

}  // namespace
}  // namespace tarvel::suite
