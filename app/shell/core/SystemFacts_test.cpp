/*
 * Checks the text lines of the system information window by feeding hand-made facts to the line
 * builders and comparing the results with exact Spanish strings. Memory, processor and drive
 * records are filled by hand, so those expectations do not depend on the machine; only the last
 * drive check reads the real mount table. The number texts depend on the shared format settings,
 * which the fixture switches to Spanish for each test and puts back afterwards.
 */
#include "app/shell/core/SystemFacts.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/shell/core/ShellSettings.h"
#include "platform/os/FormatSettings.h"

namespace tarvel::shell {
namespace {

class SystemFactsTest : public ::testing::Test {
 protected:
  // The copy has to be taken before the assignment, because GetFormatSettings gives access to the
  // shared settings themselves and the old values would be lost.
  void SetUp() override {
    FSaved = GetFormatSettings();
    GetFormatSettings() = SpanishFormatSettings();
  }
  void TearDown() override { GetFormatSettings() = FSaved; }
  TFormatSettings FSaved;
};

// Use is (8 - 2) / 8 = 75 %. The halves 1.5 and 0.5 give 2 and 1, so a half goes up and not to the
// even number. Some figures are padded to eight characters and others are not, so spaces count in
// the comparison.
TEST_F(SystemFactsTest, MemoryLinesInKilobytes) {
  TMemoryFacts m;
  m.PhysicalTotal = 8ULL << 30;          // 8,388,608 KB
  m.PhysicalAvailable = 2ULL << 30;      // 75 % in use
  m.PageTotal = 1536;                    // 1.5 KB: rounds to 2
  m.PageAvailable = 512;                 // 0.5 KB: rounds to 1
  m.VirtualTotal = 123456789ULL * 1024;
  m.VirtualAvailable = 1024;
  m.ProgramUsed = 1000 * 1024;
  m.ProgramAvailable = 0;
  const std::vector<std::string> expected = {
      "Memoria en uso/75%",
      "Memoria fisica total/8.388.608 Kbytes.",
      "Memoria fisica disponible/2.097.152 Kbytes.",
      "Total páginas de memoria/       2 Kbytes",
      "Total páginas disponibles de memoria/       1 Kytes.",
      "Total memoria virtual/123.456.789 Kytes.",
      "Total memoria virtual disponible/       1 Kbytes.",
      "Total memoria utilizada por la Aplicación/   1.000 Kbytes.",
      "Total memoria disponible/       0 Kbytes.",
  };
  EXPECT_EQ(MemoryLines(m), expected);
}

TEST_F(SystemFactsTest, OperatingSystemProcessorAndEnvironment) {
  EXPECT_EQ(OperatingSystemLines("6.1.0-18-amd64", "Linux"),
            (std::vector<std::string>{"Versión sistema operativo/6.1", "Revisión No./0", "Plataforma/Linux"}));
  // The revision is the third number alone; the ".1" after 153 is dropped.
  EXPECT_EQ(OperatingSystemLines("5.15.153.1-microsoft", "Linux")[1], "Revisión No./153");
  TProcessorFacts p;
  p.PageSize = 4096;
  p.MinAddress = 0x10000;
  p.MaxAddress = 0x7FFFFFFFEFFF;
  p.Processors = 2;
  p.Granularity = 65536;
  p.Level = 6;
  const auto lines = ProcessorLines(p);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Arquitectura del procesador/Intel");
  EXPECT_EQ(lines[1], "Tamaño de página/       4 Kbytes.");
  // Leading zeros are matched loosely, so the test does not fix the width of the address.
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("Dirección Mínima de la aplicación/\\$0*10000")));
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("Dirección Máxima de la aplicación/\\$0*7FFFFFFFEFFF")));
  EXPECT_EQ(lines[4], "Cantidad de procesadores/2");
  EXPECT_EQ(lines[5], "Asignación Glanular/      64 KBytes");
  EXPECT_EQ(lines[6], "Nivel del procesador/Pentium Pro");
  // A family without a name in the list is shown as its number.
  p.Level = 25;
  EXPECT_EQ(ProcessorLines(p)[6], "Nivel del procesador/25");
  p.Level = 3;
  EXPECT_EQ(ProcessorLines(p)[6], "Nivel del procesador/80386");
  EXPECT_EQ(EnvironmentLines({"PATH=/bin", "OPTS=a=1=2", "EMPTY="}),
            (std::vector<std::string>{"PATH//bin", "OPTS/a=1=2", "EMPTY/"}));
}

TEST_F(SystemFactsTest, DriveLines) {
  TDriveFacts fixed;
  fixed.Root = "/";
  fixed.Kind = TDriveKind::Fixed;
  fixed.SpaceKnown = true;
  fixed.SectorsPerCluster = 8;
  fixed.BytesPerSector = 512;
  fixed.TotalClusters = 2621440;  // 10,240 MB
  fixed.FreeClusters = 655360;    // 2,560 MB free: 75 % used
  TDriveFacts net;
  net.Root = "/mnt/red";
  net.Kind = TDriveKind::Network;
  const std::vector<std::string> expected = {
      "\\ Unidad de disco fija/",
      "    Sectores por cluster/8",
      "    Bytes por sectores/512 Bytes.",
      "    Clustes libres/655.360",
      "    Total de clusters/2.621.440",
      "    Espacio ocupado unidad/7.680,00 MBytes    75%",
      "    Total espacio disponible/2.560,00 MBytes    25%",
      "    Capacidad de la Unidad  /10.240,00 MBytes.",
      "\\mnt\\red Unidad de Red./",  // no space figures: the type line alone
  };
  // A cluster is 8 x 512 = 4,096 bytes, so 2,621,440 clusters make 10,240 MB and the used part is
  // 10,240 - 2,560 = 7,680 MB.
  EXPECT_EQ(DriveLines({fixed, net}), expected);
  EXPECT_EQ(DriveKindOf("tmpfs", false), TDriveKind::RamDisk);
  EXPECT_EQ(DriveKindOf("ext4", true), TDriveKind::Removable);
  EXPECT_EQ(DriveKindOf("iso9660", false), TDriveKind::CdRom);
  EXPECT_EQ(DriveKindOf("proc", false), std::nullopt);
  // This machine: at least the root, with its figures.
  const auto drives = ReadDriveFacts();
  // Stops the test here on an empty list, since drives[0] would then be undefined.
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].Root, "/");
}

}  // namespace
}  // namespace tarvel::shell
