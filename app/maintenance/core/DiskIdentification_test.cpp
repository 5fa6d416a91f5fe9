/*
 * Checks the identification record at two levels: the bytes made by encoding, and the file as
 * written, read and marked in a temporary folder. The layout test compares literal byte values,
 * because a round trip alone would still pass if encoder and decoder moved a field together. The
 * file tests cover absent, short and differently spelled files and a folder in the file's place.
 */
#include "app/maintenance/core/DiskIdentification.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "app/maintenance/core/BackupDisks_testutil.h"
#include "app/shell/core/Exceptions.h"
#include "platform/os/TestFolder_testutil.h"

namespace tarvel::maintenance {
namespace {

TEST(DiskIdentification, RecordLayout) {
  RegIdentificacionDisco reg;
  reg.Identidad = "14/12/2026 año";
  reg.NumeroDisco = 3;
  reg.UltimoDisco = true;
  reg.NumeroArchivos = 80;
  reg.TotalBytes = 0x01020304;
  reg.NumeroCorrida = 2147483646;
  const auto bytes = EncodeIdentificacion(reg);
  ASSERT_EQ(bytes.size(), 280u);
  EXPECT_EQ(bytes[0], 14);  // "año" is three characters in Windows-1252
  // Byte 0 is the length, so character n sits at byte n: ten for the date, a space, then "a" at 12
  // and "ñ" at 13. In UTF-8 the text would take 15 bytes, not 14.
  EXPECT_EQ(bytes[13], 0xF1);
  EXPECT_EQ((std::vector<int>(bytes.begin() + 256, bytes.begin() + 261)), (std::vector<int>{3, 0, 0, 0, 1}));
  // Low byte first: 0x01020304 is stored as 4, 3, 2, 1 and 2,147,483,646 (0x7FFFFFFE) as FE FF FF
  // 7F. The last four zeros are the unused field.
  EXPECT_EQ((std::vector<int>(bytes.begin() + 264, bytes.begin() + 280)),
            (std::vector<int>{80, 0, 0, 0, 4, 3, 2, 1, 0xFE, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}));
  const RegIdentificacionDisco back = DecodeIdentificacion(bytes);
  EXPECT_EQ(back.Identidad, reg.Identidad);
  EXPECT_EQ(back.NumeroDisco, 3);
  EXPECT_TRUE(back.UltimoDisco);
  EXPECT_EQ(back.NumeroArchivos, 80);
  EXPECT_EQ(back.TotalBytes, 0x01020304);
  EXPECT_EQ(back.NumeroCorrida, 2147483646);
}

TEST(DiskIdentification, TotalsAboveTheRecordsRangeAreCapped) {
  RegIdentificacionDisco reg;
  reg.NumeroArchivos = 3000000000LL;
  // The low 32 bits of this value are all zero, so a plain cast would store 0 and the test would
  // notice the missing cap.
  reg.TotalBytes = 5LL << 32;
  const RegIdentificacionDisco back = DecodeIdentificacion(EncodeIdentificacion(reg));
  EXPECT_EQ(back.NumeroArchivos, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(back.TotalBytes, std::numeric_limits<std::int32_t>::max());
}

TEST(DiskIdentification, IdentityKeepsItsFirst255Characters) {
  RegIdentificacionDisco reg;
  reg.Identidad = std::string(300, 'x');
  EXPECT_EQ(DecodeIdentificacion(EncodeIdentificacion(reg)).Identidad, std::string(255, 'x'));
}

TEST(DiskIdentification, AShortFileCannotBeRead) {
  os::testing::TTestFolder dir;
  const std::string folder = dir.Path() + "/";
  // An empty file and one a single byte short are the two ends of the range that must be refused.
  for (const std::size_t size : {std::size_t{0}, std::size_t{279}}) {
    dir.WriteFile("IdenW.Dis", std::string(size, '\0'));
    testing::ExpectErrorHandles([&] { ReadIdentificacion(folder); }, "No se pudo leer archivo de configuración");
  }
  // At 280 bytes the length is enough and the contents are not judged: a record of zeros reads as
  // disk number 0.
  dir.WriteFile("IdenW.Dis", std::string(280, '\0'));
  EXPECT_EQ(ReadIdentificacion(folder).NumeroDisco, 0);
}

// Reading the record only when it is there answers as the check for the
// file and the read together: no file (or a folder of its name) is none,
// any spelling of the name is the file, a short one cannot be read.
TEST(DiskIdentification, ReadingWhenThereIsARecordAnswersAsCheckAndRead) {
  os::testing::TTestFolder dir;
  const std::string folder = dir.Path() + "/";
  RegIdentificacionDisco reg;
  reg.NumeroDisco = 7;
  EXPECT_FALSE(ReadIdentificacionIfExists(folder, reg));
  // The 7 set beforehand shows that a missing file leaves the caller's record untouched.
  EXPECT_EQ(reg.NumeroDisco, 7);
  std::filesystem::create_directory(dir.Path() + "/IdenW.Dis");
  EXPECT_FALSE(ReadIdentificacionIfExists(folder, reg));
  std::filesystem::remove(dir.Path() + "/IdenW.Dis");
  RegIdentificacionDisco written;
  written.NumeroDisco = 2;
  written.NumeroCorrida = 5;
  const auto bytes = EncodeIdentificacion(written);
  // Written in capitals while the code asks for IdenW.Dis, so the record is found only if the path
  // look-up ignores case.
  dir.WriteFile("IDENW.DIS", std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(ReadIdentificacionIfExists(folder, reg));
  EXPECT_EQ(reg.NumeroDisco, 2);
  EXPECT_EQ(reg.NumeroCorrida, 5);
  dir.WriteFile("IDENW.DIS", std::string(279, '\0'));
  testing::ExpectErrorHandles([&] { ReadIdentificacionIfExists(folder, reg); },
                              "No se pudo leer archivo de configuración");
}

TEST(DiskIdentification, MarkingTheLastDiskChangesOnlyItsFlag) {
  os::testing::TTestFolder dir;
  const std::string folder = dir.Path() + "/";
  MarcarUltimoDisco(folder);  // no file: nothing
  EXPECT_FALSE(IdentificacionExists(folder));
  RegIdentificacionDisco reg;
  reg.Identidad = "x";
  reg.NumeroDisco = 2;
  reg.NumeroCorrida = 5;
  WriteIdentificacion(folder, reg);
  MarcarUltimoDisco(folder);
  reg.UltimoDisco = true;
  // Expected bytes come from the same record with only the flag changed, so comparing the whole
  // file also proves that marking left the other 279 bytes and the length alone.
  const auto expected = EncodeIdentificacion(reg);
  EXPECT_EQ(dir.ReadFile("IdenW.Dis"), std::string(expected.begin(), expected.end()));
  // A folder that does not exist cannot take the file.
  EXPECT_THROW(WriteIdentificacion(dir.Path() + "/missing/", reg), shell::ErrorHandles);
}

}  // namespace
}  // namespace tarvel::maintenance
