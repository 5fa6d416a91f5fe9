/*
 * Checks the report selection rules against tables of inputs and expected results, without a
 * window, a printer or a library. The first two tests call the name, path, mode, layout and key
 * functions directly. The last one runs RunSelectedReport on hooks from TRunLog, which append what
 * happens to a list of texts; comparing the whole list checks the order of the steps and that no
 * other step was recorded.
 */
#include "app/reports/core/ReportSelection.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel::reports {
namespace {

TEST(ReportSelectionTest, ExportNamesAndTargets) {
  struct {
    std::string Path;
    int Format;
    std::string Expected;
  } names[] = {
      {"Empre001\\Reports\\Ventas", 0, "Empre001\\Reports\\Ventas.TXT"},
      {"Empre001\\Reports\\Ventas", 1, "Empre001\\Reports\\Ventas.Doc"},
      {"Empre001\\Reports\\Ventas", 2, "Empre001\\Reports\\Ventas.Xml"},
      {"Empre001\\Reports\\Ventas", 3, "Empre001\\Reports\\Ventas.Html"},
      {"Empre001\\Reports\\Ventas", 4, "Empre001\\Reports\\Ventas.Pdf"},
      {"Empre001\\Tmp\\Ventas.MTF", 5, "Empre001\\Tmp\\Ventas.MTF"},
      {"Empre001\\Tmp\\Ventas", 5, "Empre001\\Tmp\\Ventas"},
      {"Empre001\\Reports\\Ventas", 6, "Empre001\\Reports\\Ventas.TXT"},
      {"Empre001\\Reports\\Ventas.csv", 4, "Empre001\\Reports\\Ventas.csv"},
      // a dot in a folder is no extension
      {"Empre.001\\Reports\\Ventas", 4, "Empre.001\\Reports\\Ventas.Pdf"},
  };
  // Format 5 appears twice: a name with .MTF stays, and one without it gets nothing added, because
  // .MTF comes from ExportTargetPath.
  for (const auto& c : names) EXPECT_EQ(ExportFileName(c.Path, c.Format), c.Expected) << c.Path << " " << c.Format;

  struct {
    std::string Typed, Part;
  } parts[] = {{"Ventas", "Ventas"}, {"  Ventas ", "Ventas"}, {"..\\otra\\Ventas", "Ventas"},
               {"/tmp/Ventas", "Ventas"}, {"carpeta\\", ""}};
  // The blanks are trimmed after the cut at the last separator, and a text ending in a separator
  // leaves an empty name.
  for (const auto& c : parts) EXPECT_EQ(ExportNamePart(c.Typed), c.Part) << c.Typed;

  EXPECT_EQ(ExportTargetPath(5, "Ventas", "Empre001\\Tmp\\", "Empre001\\Reports\\"), "Empre001\\Tmp\\Ventas.MTF");
  for (int format : {0, 1, 2, 3, 4, 6})
    EXPECT_EQ(ExportTargetPath(format, "Ventas", "Empre001\\Tmp\\", "Empre001\\Reports\\"), "Empre001\\Reports\\Ventas");

  const std::vector<std::string> items = {"Ascii", "Documento", "Excel", "Html", "Pdf", "k7 Visor", "Texto - Solo Datos"};
  // The stored and the computed modes must agree by index; format 4 gives mode 6 in both places.
  for (int i = 0; i < kExportFormatCount; ++i) {
    EXPECT_EQ(ExportFormats()[i].Item, items[i]);
    EXPECT_EQ(ExportFormats()[i].Mode, 2 + i);
    EXPECT_EQ(OutputModeOf(2, i), 2 + i);
  }
  // Format 3 is passed to show that preview and printer ignore it; with Tag 2 it would give 5.
  EXPECT_EQ(OutputModeOf(0, 3), 0);
  EXPECT_EQ(OutputModeOf(1, 3), 1);
  EXPECT_EQ(OutputModeOf(3, 3), -1);
}

TEST(ReportSelectionTest, AddressListFileAndButtonsAndKeys) {
  EXPECT_EQ(EmailListFileName("Metrics\\", 1, "7"), "Metrics\\EmailList0017.k7");
  EXPECT_EQ(EmailListFileName("Metrics\\", 12, "25"), "Metrics\\EmailList01225.k7");
  struct {
    int Panel, Accept, Cancel, AcceptLeft, CancelLeft;
  } places[] = {
      {330, 95, 95, 67, 165},   // free 135: 67 (toward zero)
      {330, 96, 95, 67, 166},   // free 134
      {100, 95, 95, -47, 51},   // narrower than the buttons: -94 / 2
      {102, 95, 95, -46, 52},   // -93 / 2 rounds toward zero
  };
  // The cancel position follows from the accept one, also when that is negative: -47 + 95 + 3 =
  // 51.
  for (const auto& c : places) {
    const TExportButtonsPlace p = CentreExportButtons(c.Panel, c.Accept, c.Cancel);
    EXPECT_EQ(p.AcceptLeft, c.AcceptLeft) << c.Panel;
    EXPECT_EQ(p.CancelLeft, c.CancelLeft) << c.Panel;
  }
  for (char32_t k : {U'\b', U'A', U'Z', U'a', U'z'}) EXPECT_TRUE(LettersOnlyKey(k)) << static_cast<int>(k);
  // "@" and "[" are the characters right before "A" and right after "Z", so a bound that is off by
  // one shows here.
  for (char32_t k : {U'0', U' ', U'.', U'\\', U'ñ', U'@', U'_', U'['}) EXPECT_FALSE(LettersOnlyKey(k)) << static_cast<int>(k);
}

// The run's order, seen through its hooks.
struct TRunLog {
  int Printers = 1;
  bool Extra = true;
  bool Panel = true;
  bool Throw = false;
  std::vector<std::string> Events;
  // The hooks capture this, so the log must outlive them, and they read its fields when called,
  // not when built. PrinterInstalled and PanelEnabled record nothing.
  TReportRunHooks Hooks() {
    TReportRunHooks h;
    h.PrinterInstalled = [this] { return Printers > 0; };
    h.StandardMessage = [this](int n) { Events.push_back("message " + std::to_string(n)); };
    h.ExtraChecks = [this] {
      Events.push_back("checks");
      return Extra;
    };
    h.PanelEnabled = [this] { return Panel; };
    h.SetPanelEnabled = [this](bool on) {
      Panel = on;
      Events.push_back(on ? "enable" : "disable");
    };
    h.RunLibrary = [this](const std::string& library, const std::function<void(std::uint8_t*)>& fill, std::int32_t report,
                          std::int32_t mode, std::int32_t flag) {
      // The block starts zeroed, so "fill 7" in the event proves that the request's Fill arrived
      // and was called.
      std::uint8_t block[4] = {};
      fill(block);
      Events.push_back(library + " " + std::to_string(report) + " " + std::to_string(mode) + " " +
                       std::to_string(flag) + " fill " + std::to_string(block[0]) + " panel " + (Panel ? "on" : "off"));
      // Thrown after the event is logged, so the failing case still lists the run before "enable".
      if (Throw) throw std::runtime_error("K7DLL01.DLL No puede ser Cargado");
    };
    return h;
  }
};

TEST(ReportSelectionTest, TheRunChecksDisablesRunsAndEnablesAgain) {
  TReportRunRequest request;
  request.Library = "K7DLL01.DLL";
  request.Report = 1;
  request.Flag = 1;
  request.Format = 4;
  request.Fill = [](std::uint8_t* b) { b[0] = 7; };
  struct {
    const char* Name;
    int Printers;
    bool Extra, Panel;
    int Tag;
    bool Throw;
    std::vector<std::string> Events;
  } cases[] = {
      {"preview", 1, true, true, 0, false, {"checks", "disable", "K7DLL01.DLL 1 0 1 fill 7 panel off", "enable"}},
      {"printer", 1, true, true, 1, false, {"checks", "disable", "K7DLL01.DLL 1 1 1 fill 7 panel off", "enable"}},
      {"export", 1, true, true, 2, false, {"checks", "disable", "K7DLL01.DLL 1 6 1 fill 7 panel off", "enable"}},
      {"no printer", 0, true, true, 0, false, {"message 93"}},
      {"no printer, export", 0, true, true, 2, false, {"message 93"}},
      {"window's check fails", 1, false, true, 0, false, {"checks"}},
      {"a run in progress", 1, true, false, 0, false, {"checks"}},
      {"unknown Tag", 1, true, true, 7, false, {"checks", "disable", "enable"}},
      {"library missing", 1, true, true, 0, true, {"checks", "disable", "K7DLL01.DLL 1 0 1 fill 7 panel off", "enable"}},
  };
  // Each case gets a fresh log, while the request is shared and changes only in its Tag: Format
  // stays 4, so Tag 2 runs mode 6 and Tag 0 runs mode 0.
  for (const auto& c : cases) {
    TRunLog log;
    log.Printers = c.Printers;
    log.Extra = c.Extra;
    log.Panel = c.Panel;
    log.Throw = c.Throw;
    request.Tag = c.Tag;
    if (c.Throw)
      EXPECT_THROW(RunSelectedReport(request, log.Hooks()), std::runtime_error) << c.Name;
    else
      RunSelectedReport(request, log.Hooks());
    EXPECT_EQ(log.Events, c.Events) << c.Name;
    // The panel must end as it began: enabled again after a run, and still disabled when another
    // run already held it.
    EXPECT_EQ(log.Panel, c.Panel) << c.Name;
  }
}

}  // namespace
}  // namespace tarvel::reports
