#include "app/shell/data/DemoCompany_testutil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/shell/data/DataModuleSupport.h"
#include "app/shell/data/DemoCompany.h"
#include "app/shell/data/DemoParametersLayout.h"
#include "app/shell/data/DemoRecords.h"
#include "app/shell/data/TableLayouts.h"
#include "engine/components/TarvelEngineInstance.h"
#include "engine/components/TarvelTable.h"
#include "platform/os/FileOps.h"
#include "platform/os/FileSystem.h"
#include "platform/os/PathText.h"
#include "platform/os/ProcessMutex.h"

namespace tarvel::shell::testing {
namespace {

// A text that changes whenever the registry does.
std::string RegistryStamp() {
  // The demo's master data (DemoRecords.h): its layouts and a version for
  // the rest of what it writes.
  std::string text = "demo-records-9" + DemoParametersLayoutText();
  for (const auto& [number, master] : DemoLayoutForms())
    if (const TTableLayout* l = FindTableLayout(master)) text += DemoLayoutText(number, *l);
  for (const TTableLayout& l : TableLayouts()) {
    text += l.BaseName + "/" + std::to_string(static_cast<int>(l.Folder)) + (l.Installed ? "i" : "-");
    for (const TFieldLayout& f : l.Fields)
      text += f.Name + ":" + std::to_string(static_cast<int>(f.Type)) + ":" + std::to_string(f.Size) +
              (f.Required ? "r" : "") + ",";
    for (const TIndexLayout& i : l.Indexes) text += i.Name + "=" + i.Fields + std::to_string(i.Options) + ";";
  }
  text += "bank-reports-1";  // the reconciled month of the bank reports
  return std::to_string(std::hash<std::string>{}(text));
}

// The demo company, made once for every test program of this build and
// registry: made in a folder of its own, then renamed into place; a
// program that loses the race uses the winner's.
const std::string& Template() {
  static const std::string path =
      SharedTestTemplate("demo-company-" + RegistryStamp(), [](const std::filesystem::path& work) {
        MakeDemoCompany(work.string());
      }).string();
  return path;
}

// The template with Count clients, made like the template itself.
std::string ClientsTemplate(int Count) {
  static std::map<int, std::string> made;
  auto found = made.find(Count);
  if (found != made.end()) return found->second;
  return made[Count] = SharedTestTemplate(DemoCompanyTemplateName() + "-clients-" + std::to_string(Count), [Count](const std::filesystem::path& work) {
                         std::filesystem::copy(Template(), work, std::filesystem::copy_options::recursive);
                         FillDemoClients(work.string(), Count);
                       }).string();
}

// Names the build of the running test program: the program file's size,
// change time and file number, which a new link changes. The templates a
// test program's own code makes (SetUpPrepared) carry it, since the
// sources stamp leaves the tests' files out.
std::string ProgramBuildText() {
  struct stat st {};
  if (::stat("/proc/self/exe", &st) != 0) return "p" + std::to_string(::getpid());  // shared with nobody
  return std::to_string(std::hash<std::string>{}(std::to_string(st.st_size) + "/" + std::to_string(st.st_ino) +
                                                 "/" + std::to_string(st.st_mtim.tv_sec) + "." +
                                                 std::to_string(st.st_mtim.tv_nsec)));
}

// Removes, beside the folder Work that makes a prepared company (named
// Prefix + a build text + Rest + "-work-" + process), the ones other builds
// of the program made for the same suite (Prefix + digits + Rest): a test
// program relinked after a change of its own code leaves its old ones
// behind, which the sources stamp does not clear.
void RemoveOtherBuilds(const std::filesystem::path& Work, const std::string& Prefix, const std::string& Build) {
  const std::string made = Work.filename().string();
  const std::size_t end = made.rfind("-work-");
  if (end == std::string::npos || end < Prefix.size() + Build.size()) return;
  const std::string rest = made.substr(Prefix.size() + Build.size(), end - Prefix.size() - Build.size());
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(Work.parent_path(), failed)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= Prefix.size() + rest.size() || !name.starts_with(Prefix) || !name.ends_with(rest)) continue;
    const std::string build = name.substr(Prefix.size(), name.size() - Prefix.size() - rest.size());
    if (build != Build && std::all_of(build.begin(), build.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      std::filesystem::remove_all(entry.path(), failed);
  }
}

}  // namespace

std::filesystem::path SharedTestTemplate(const std::string& Name,
                                         const std::function<void(const std::filesystem::path& Work)>& Make) {
  const char* root = std::getenv("TARVEL_TEST_TMP");
  const std::filesystem::path base = root != nullptr && *root ? root : "/tmp";
  // The build writes the stamp of the sources there (cmake/TestTemplateStamp.cmake).
  // Its first line; past any faults a test injects through the file-system seam.
  std::string stamp;
  std::vector<std::uint8_t> bytes;
  if (os::ReadWholeFile((base / "sources.stamp").string(), bytes, os::DefaultFileSystem()))
    stamp.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\n'));
  const std::filesystem::path final = base / (stamp.empty() ? Name : Name + "-s" + stamp);
  if (std::filesystem::exists(final)) return final;
  std::filesystem::create_directories(base);
  // One maker at a time: the programs that start together on a new build
  // (ctest runs them side by side) wait for the first instead of each making
  // the same folder. The lock is named after the folder's path, so other
  // build trees never wait for this one; the kernel drops it when its holder
  // dies, and the folder appears only by the rename below, so a dead maker
  // leaves no half folder to the next. Without the lock, each makes its own.
  os::TProcessMutex maker("tarvel-test-template-" + std::to_string(std::hash<std::string>{}(final.string())));
  if (maker.Acquire() && std::filesystem::exists(final)) return final;
  const std::filesystem::path work = final.string() + "-work-" + std::to_string(::getpid());
  std::filesystem::remove_all(work);
  try {
    Make(work);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    throw;
  }
  GetEngineInstance()->SetActive(false);
  std::filesystem::remove(work / "k7Server.lck");
  std::error_code failed;
  std::filesystem::rename(work, final, failed);
  if (failed) std::filesystem::remove_all(work);
  return final;
}

std::string DemoCompanyTemplateName() { return std::filesystem::path(Template()).filename().string(); }

void RunDemoWriters(const std::vector<TDemoWriter>& Writers) {
  for (const TDemoWriter& w : Writers) {
    const TTableLayout* layout = FindTableLayout(w.BaseName);
    if (layout == nullptr) throw std::invalid_argument("no table layout for the demo writer of " + w.BaseName);
    TTarvelTable t(nullptr);
    if (layout->Folder == TTableFolder::History)
      OpenHistoryTable(&t, w.BaseName);
    else
      OpenDataTable(&t, w.BaseName);
    w.Write(t, *layout);
    t.Close();
  }
}

void DemoCompanyFixture::UseDemoClients(int Count) {
  GetEngineInstance()->SetActive(false);
  const std::filesystem::path from = std::filesystem::path(ClientsTemplate(Count)) / "Empre001" / "Data";
  for (const auto& entry : std::filesystem::directory_iterator(from)) {
    const std::string name = entry.path().filename().string();
    if (!os::SameNameIgnoringCase(name.substr(0, 10), "Sclientes.")) continue;
    std::filesystem::copy_file(entry.path(), std::filesystem::path(folder.Path()) / "Empre001" / "Data" / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

void DemoCompanyFixture::SetUp() {
  FSavedFolders = FolderSettings();
  FSavedData = DataSettings();
  FSavedCommon = CommonSettings();
  FSavedSession = SessionSettings();
  std::filesystem::copy(FStartFrom.empty() ? std::filesystem::path(Template()) : FStartFrom, folder.Path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(folder / "k7Server.lck");
  os::PathTextFromNative(folder.Path(), FBase);
  FBase += "\\";
  FolderSettings().DirectorioBase = FBase;
  FolderSettings().DirectorioPrograma = FBase;
}

void DemoCompanyFixture::SetUpPrepared(TPreparedCompany& Prepared, const std::function<void()>& SetUpFixture,
                                       const std::function<void()>& Prepare, const std::function<void()>& Finish) {
  namespace fs = std::filesystem;
  struct TNotShared {};
  if (Prepared.Folder.empty()) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string suite = !Prepared.Name.empty() ? Prepared.Name : test != nullptr ? test->test_suite_name() : "suite";
    for (char& c : suite)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    const std::string prefix = DemoCompanyTemplateName() + "-prepared-", build = ProgramBuildText();
    try {
      Prepared.Folder = SharedTestTemplate(
          prefix + build + "-" + suite,
          [&](const fs::path& Work) {
            RemoveOtherBuilds(Work, prefix, build);
            FStartFrom.clear();
            SetUpFixture();
            if (HasFatalFailure()) throw TNotShared{};
            Prepare();
            TearDown();
            if (HasFailure()) throw TNotShared{};
            fs::copy(folder.Path(), Work, fs::copy_options::recursive);
            for (const auto& entry : fs::directory_iterator(folder.Path())) fs::remove_all(entry.path());
          });
    } catch (const TNotShared&) {
      FAIL() << "the company's preparation failed; it is not shared";
    }
  }
  FStartFrom = Prepared.Folder;
  SetUpFixture();
  if (Finish && !HasFatalFailure()) Finish();
}

void DemoCompanyFixture::TearDown() {
  GetEngineInstance()->SetActive(false);
  FolderSettings() = FSavedFolders;
  DataSettings() = FSavedData;
  CommonSettings() = FSavedCommon;
  SessionSettings() = FSavedSession;
}

std::string DemoCompanyFixture::Native(const std::string& PathText) const {
  return os::NativePath(FBase + PathText);
}

}  // namespace tarvel::shell::testing
