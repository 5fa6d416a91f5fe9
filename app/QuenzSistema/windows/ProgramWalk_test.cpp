// The program walked (ProgramWalker_testutil.h): each shard runs this test
// program again as a child process (the case ProgramWalkChild.Walks), which
// starts the program as `make run` does on a fresh copy of the demo company,
// logs in by keys and walks its share of the main menu's items and every
// window class they lead to. The shard reads the child's journal and fails
// on: the child's ending before the walk's end (the action path that was
// running is named, and the walk runs again without it), a sanitizer
// report, a check that failed, and a message box whose text is not in the
// table of expected messages below.
//
// One shard:   ctest -R 'ProgramWalk/Shard.Walks/2' -V
// One path (a single shell line):
//   TARVEL_WALK_ONLY='item:Sistema_MenuUsuarios > button:B_Info' ./tarvel_program_windows_tests --gtest_filter='ProgramWalk/Shard.Walks/0'
// (the shard then walks that path's window and its actions only; several
// paths, one a line)
// The journal of each run stays in the shard's folder under the tests'
// temporary folder when the shard fails; TARVEL_WALK_KEEP=1 keeps it always.
// The pictures of the windows go to "screens/ProgramWalk-<class>.png" of
// the test program's folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/QuenzSistema/windows/ProgramFixture_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalkRemote_testutil.h"
#include "app/QuenzSistema/windows/ProgramWalker_testutil.h"
#include "app/QuenzSistema/windows/WalkCompany_testutil.h"
#include "app/QuenzSistema/windows/WindowGeometry_testutil.h"
#include "app/reports/ui/ReportLibrary.h"
#include "app/shell/ui/ProgramStartup.h"
#include "app/shell/ui/QuenzSistemaMenuForm.h"
#include "platform/ui/ApplicationObject.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/Timer.h"

extern char** environ;

namespace tarvel::program::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kWalkShards = 4;
constexpr auto kChildLimit = std::chrono::seconds(1500);
constexpr int kMostRuns = 6;
// The screens a walk runs on: the whole walk on the first; on the second
// each window class the walk reached is opened again by its path, checked
// and pictured, without its actions.
struct TWalkScreen {
  int Width;
  int Height;
};
constexpr TWalkScreen kWalkScreen{1280, 900};
constexpr TWalkScreen kSmallScreen{1024, 768};

// The messages a walk may meet: each a refusal or notice the program gives
// by design, with its reason. Spanish texts only. Prefix: the text starts
// so (the rest names a record, a file or a number).
struct TExpectedMessage {
  const char* Text;
  bool Prefix;
  const char* Reason;
};
const std::vector<TExpectedMessage>& ExpectedMessages() {
  static const std::vector<TExpectedMessage> table = {
      // Backup and restore: their second folder is "A:\", which names no
      // folder without TARVEL_DRIVE_A; "&Iniciar" then refuses and says what
      // to set.
      {"La unidad A: no tiene carpeta asignada: indique su carpeta en la variable de entorno TARVEL_DRIVE_A", false,
       "backup and restore refuse the drive A: of their defaults while no folder is mapped to it"},
      {"Unidad no disponible", false, "the folder picker of backup and restore starts at A:, which names no folder"},
      {"K7DLL07.DLL No puede ser Cargado", false,
       "the print-format designer's library is not part of this installation: its load error"},
      {"Archivo sin información.", false, "standard message 9: a picker over a table without rows"},
      {"No existen Bancos  seleccionados.", false, "the bank history needs a chosen bank"},
      {"No es posible iniciar el proceso.", false, "the control numbers need a chosen document kind"},
      {"Proceso concluido con éxito.", true, "the price export's notice of its file, in the company's folder"},
      {"Abandonar Incluir ? ", false, "question: leaving a record being included (answered No)"},
      {"Salir sin guardar los cambios.", false,
       "question: closing the voucher template window while its template has lines (answered No)"},
      {"No existen operaciones registradas.", false,
       "standard message 0: a client without automatic charges, whose window is not shown"},
      {"Pasar al histórico los seriales procesados antes del ", true, "question: the serials history (answered No)"},
      {"El proceso de configuración de archivos altera las ", true,
       "question: the file configuration's warning (answered No)"},
      {"El campo Nombre no puede ser dejado en blanco", false, "a record saved without its name is refused"},
      {"Indique una descripción válida.", false, "a record saved without its description is refused"},
      {"Fecha inválida.", false, "an empty or unreadable date entry is refused"},
      {"La fechas de inicio y final para el período actual no son válidas.", false,
       "the period's dates are checked before a process runs over them"},
      {"No esta configurado para el manejo de seriales.", false, "the demo company keeps no serial numbers"},
      {"No esta configurado para manejo de ofertas.", false, "the demo company keeps no offers"},
      {"Esta configuración no permite manejar Matrices", false, "the demo company keeps no item matrices"},
      {"La serie no puede ser eliminada.", false, "a series in use is not deleted"},
      {"No existen teléfonos asignados para el servicio.", false, "a text message needs a telephone"},
      {"Debe indicar un texto para el mensaje.", false, "a text message needs a text"},
      {"La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  adecuadamente "
       "instalado.",
       false, "the walk prints to no device: the printer dialog is cancelled"},
      {"La exportación de Reportes muy extensos a formatos Excel o Html", true, "notice before a report's export"},
      {"El archivo ha sido creado en el directorio Empre001\\Reports\\", true,
       "a report exported into the company's reports folder"},
      {"Debe especificarse el campo de ", true,
       "the sales report filter's authorised-persons picker needs a client chosen first"},
      {"Actualizar controles de los documentos. Confirme su selección ?", false,
       "question: saving the control numbers changed in the list (answered No)"},
      {"Las cuentas no han sido especificadas para cada uno de los renglones.Debe incluir una cuenta general.", false,
       "the account detail of a voucher line accepted with an element without its account and no general account"},
      {"El costo de la transacción refleja el factor de cambio para el momento de la transacción", true,
       "the operation inquiries' notice, the first time the amounts are shown in the national currency"},
  };
  return table;
}

// Action paths the walk leaves out while a fault they meet is open, each
// with its reason (a pattern as in TARVEL_WALK_ONLY); empty when none is.
const std::map<std::string, std::string>& KnownFailures() {
  static const std::map<std::string, std::string> list = {
  };
  return list;
}

// The message an error box carries: the program-wide handler's box
// ("Se ha presentado un error ... : <program>" + line break + "Error : " +
// the message) names the running program's file, which differs between the
// program and this test program; the table holds the message after it.
std::string MessageOf(const std::string& Text) {
  static const std::string handler = "Se ha presentado un error durante la ejecución del programa : ";
  static const std::string error = "\\nError : ";
  if (Text.rfind(handler, 0) != 0) return Text;
  const std::size_t at = Text.find(error);
  return at == std::string::npos ? Text : Text.substr(at + error.size());
}

bool Expected(const std::string& Text) {
  const std::string message = MessageOf(Text);
  for (const TExpectedMessage& m : ExpectedMessages()) {
    if (m.Prefix ? message.rfind(m.Text, 0) == 0 : message == m.Text) return true;
  }
  return false;
}

std::vector<std::string> Split(const std::string& Line) {
  std::vector<std::string> fields;
  std::stringstream in(Line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

std::vector<std::string> Lines(const std::string& File) {
  std::ifstream in(File);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the child walk; its exit code, 128 + signal, or -1 after the limit.
int RunChild(const std::string& Folder, int Shard, const std::string& Journal, const std::string& SkipFile,
             const std::string& Screens, const std::string& Only, std::size_t MostSteps, TWalkScreen Screen,
             bool TargetsOnly, const TWalkRun& Run) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string v = *e;
    // GoogleTest's settings (a shard of a sharded run among them) are the
    // parent's: the child runs its one case whatever they say.
    if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("ASAN_OPTIONS=", 0) == 0 || v.rfind("TARVEL_WALK_", 0) == 0 ||
        v.rfind("UBSAN_OPTIONS=", 0) == 0 || v.rfind("GTEST_", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0)
      continue;
    env.push_back(v);
  }
  auto options = [&](const char* name) {
    const char* given = std::getenv(name);
    std::string v = std::string(name) + "=" + (given && *given ? std::string(given) + ":" : std::string());
    return v + "log_path=" + Folder + "/sanitizer";
  };
  env.push_back(options("ASAN_OPTIONS"));
  env.push_back(options("UBSAN_OPTIONS"));
  env.push_back("QT_QPA_PLATFORM=" + OffscreenPlatform(Folder, Screen.Width, Screen.Height));
  if (TargetsOnly) env.push_back("TARVEL_WALK_TARGETS=1");
  env.push_back("XDG_RUNTIME_DIR=" + Folder);
  env.push_back("TARVEL_WALK_JOURNAL=" + Journal);
  env.push_back("TARVEL_WALK_SHARD=" + std::to_string(Shard));
  env.push_back("TARVEL_WALK_SHARDS=" + std::to_string(Run.Shards));
  env.push_back("TARVEL_WALK_SKIP=" + SkipFile);
  env.push_back("TARVEL_WALK_SCREENS=" + Screens);
  if (!Only.empty()) env.push_back("TARVEL_WALK_ONLY=" + Only);
  env.push_back("TARVEL_WALK_STEPS=" + std::to_string(MostSteps));
  if (Run.Before)
    for (const std::string& e : Run.Before(Folder)) env.push_back(e);
  if (WalkOnShellDemo()) env.push_back("TARVEL_WALK_DEMO=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=" + Run.Child;
  std::string out = Folder + "/child.out";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    FILE* f = std::freopen(out.c_str(), "a", stdout);
    if (f) ::dup2(::fileno(stdout), 2);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  if (pid < 0) return -2;
  const auto end = std::chrono::steady_clock::now() + kChildLimit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// Runs the walk in a child process on Screen until it ends (a run the
// program ended goes again without the path that was running); the
// journals' lines.
std::vector<std::string> WalkRuns(const std::string& folder, int shard, const std::string& Only, std::size_t MostSteps,
                                  TWalkScreen Screen, bool TargetsOnly, const std::string& screens,
                                  const TWalkRun& Run) {
  const std::string skipFile = folder + "/skip.txt";
  const std::string tag = std::to_string(Screen.Width) + "x" + std::to_string(Screen.Height);
  std::vector<std::string> lines;
  for (int run = 0; run < kMostRuns; ++run) {
    const std::string journal = folder + "/journal-" + tag + "-" + std::to_string(run) + ".txt";
    const int code = RunChild(folder, shard, journal, skipFile, screens, Only, MostSteps, Screen, TargetsOnly, Run);
    if (Run.After) Run.After();
    const std::vector<std::string> got = Lines(journal);
    lines.insert(lines.end(), got.begin(), got.end());
    const bool ended = !got.empty() && Split(got.back()).front() == "END";
    if (ended && code == 0) break;
    if (ended) {
      ADD_FAILURE() << "the walk ended but the process returned " << code << " (see " << folder << "/child.out)";
      break;
    }
    // The path that was running when the process ended; after the walk's
    // END, the case that was.
    std::string dead;
    bool walkEnded = false;
    for (const std::string& line : got) walkEnded = walkEnded || Split(line).front() == "END";
    for (auto it = got.rbegin(); it != got.rend() && dead.empty(); ++it) {
      const auto f = Split(*it);
      if (walkEnded) {
        if (f.size() >= 3 && f[0] == "CASE") dead = f[1] + " " + f[2];
      } else if (f.size() >= 2 && (f[0] == "ACTION" || f[0] == "STEP")) {
        dead = f[1];
      }
    }
    ADD_FAILURE() << "the program ended (" << (code == -1 ? std::string("no end within the time limit") : "code " + std::to_string(code))
                  << ") during: " << (dead.empty() ? std::string("the start") : dead) << " (see " << folder << "/child.out)";
    if (dead.empty()) break;
    std::ofstream(skipFile, std::ios::app) << dead << '\n';
  }
  return lines;
}

// Fails on what the journal's lines report; the paths of the classes
// reached, in their order.
std::vector<std::string> CheckJournal(const std::vector<std::string>& lines, int shard, const std::string& tag,
                                      double seconds, const TWalkRun& Run) {
  std::size_t classes = 0, actions = 0, steps = 0, messages = 0;
  std::set<std::string> unexpected;
  std::vector<std::string> reached;
  for (const std::string& line : lines) {
    const auto f = Split(line);
    if (f.empty()) continue;
    if (f[0] == "CLASS" && f.size() >= 3) {
      ++classes;
      reached.push_back(f[2]);
      std::cout << "[ProgramWalk] " << tag << " " << f[1] << "  <-  " << f[2] << "\n";
    } else if (f[0] == "ACTION") {
      ++actions;
    } else if (f[0] == "STEP") {
      ++steps;
    } else if (f[0] == "MESSAGE" && f.size() >= 4) {
      ++messages;
      if (!Expected(f[3]) && !(Run.Expected && Run.Expected(f[3])) && unexpected.insert(f[3] + "\n  at " + f[1]).second)
        ADD_FAILURE() << "unexpected message \"" << f[3] << "\" (" << f[2] << ") at " << f[1];
    } else if (f[0] == "FAIL" && f.size() >= 3) {
      if (const std::string known = KnownGeometryFailure(f[2]); !known.empty())
        std::cout << "[ProgramWalk] " << tag << " known failure: " << f[2] << " (" << known << ")\n";
      else
        ADD_FAILURE() << "[" << tag << "] " << f[2] << " at " << f[1];
    } else if (f[0] == "LOST" || f[0] == "DENY" || f[0] == "DIALOG" || f[0] == "CYCLE" || f[0] == "NOTE" ||
               f[0] == "SKIP") {
      std::cout << "[ProgramWalk] " << line << "\n";
    }
  }
  std::cout << "[ProgramWalk] shard " << shard << " on " << tag << ": " << classes << " window classes, " << steps
            << " steps, " << actions << " actions, " << messages << " messages, " << seconds << " s\n";
  return reached;
}

}  // namespace

// On the walk's screen; then, for a run with SmallScreen, each class it
// reached once more on the small screen.
void WalkInChildren(int shard, const std::string& Only, std::size_t MostSteps, const TWalkRun& Run) {
  const char* tmp = std::getenv("TARVEL_TEST_TMP");
  std::string pattern =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/" + Run.Name + "-" + std::to_string(shard) + "-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  const std::string screens = (std::filesystem::current_path() / "screens").string();
  {
    std::ofstream skip(folder + "/skip.txt");
    for (const auto& known : KnownFailures()) skip << known.first << '\n';
  }
  for (const auto& known : KnownFailures())
    std::cout << "[ProgramWalk] left out: " << known.first << " (" << known.second << ")\n";

  auto started = std::chrono::steady_clock::now();
  const std::vector<std::string> lines = WalkRuns(folder, shard, Only, MostSteps, kWalkScreen, false, screens, Run);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::vector<std::string> reached = CheckJournal(lines, shard, "1280x900", seconds, Run);
  if (Run.Reached) {
    std::vector<std::pair<std::string, std::string>> classes;
    for (const std::string& line : lines)
      if (const auto f = Split(line); f.size() >= 3 && f[0] == "CLASS") classes.emplace_back(f[1], f[2]);
    Run.Reached(classes);
  }

  if (Run.SmallScreen && !reached.empty()) {
    std::string paths;
    for (const std::string& path : reached) paths += path + "\n";
    started = std::chrono::steady_clock::now();
    const std::vector<std::string> small =
        WalkRuns(folder, shard, paths, 0, kSmallScreen, true, screens + "/1024x768", Run);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    CheckJournal(small, shard, "1024x768", seconds, Run);
  }

  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("sanitizer", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    // The leak checker's list of suppressions used is no report.
    const std::string report = text.str();
    if (report.find("ERROR:") == std::string::npos && report.find("runtime error") == std::string::npos &&
        report.find("WARNING:") == std::string::npos)
      continue;
    ADD_FAILURE() << "sanitizer report " << entry.path().filename() << ":\n" << text.str().substr(0, 6000);
  }
  if (!::testing::Test::HasFailure() && std::getenv("TARVEL_WALK_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

TWalkOptions WalkOptionsFromEnvironment() {
  TWalkOptions options;
  options.Journal = std::getenv("TARVEL_WALK_JOURNAL");
  options.Shard = std::atoi(std::getenv("TARVEL_WALK_SHARD") ? std::getenv("TARVEL_WALK_SHARD") : "0");
  options.Shards = std::max(1, std::atoi(std::getenv("TARVEL_WALK_SHARDS") ? std::getenv("TARVEL_WALK_SHARDS") : "1"));
  if (const char* screens = std::getenv("TARVEL_WALK_SCREENS")) options.Screens = screens;
  if (const char* only = std::getenv("TARVEL_WALK_ONLY")) {
    std::stringstream in(only);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) options.Only.push_back(line);
  }
  if (const char* steps = std::getenv("TARVEL_WALK_STEPS")) options.MostSteps = std::strtoul(steps, nullptr, 10);
  options.TakeActions = std::getenv("TARVEL_WALK_TARGETS") == nullptr;
  if (const char* skip = std::getenv("TARVEL_WALK_SKIP"))
    for (const std::string& line : Lines(skip))
      if (!line.empty()) options.Skip.insert(line);
  return options;
}

namespace {

void Walk(int shard, const std::string& Only, std::size_t MostSteps) {
  TWalkRun run;
  run.Shards = kWalkShards;
  run.SmallScreen = true;
  // The client/server walk opens every class this walk reaches.
  run.Reached = [](const std::vector<std::pair<std::string, std::string>>& Classes) {
    std::set<std::string> remote;
    for (const TWalkClass& c : RemoteWalkClasses()) remote.insert(c.Class);
    for (const auto& [name, path] : Classes)
      if (remote.count(name) == 0)
        ADD_FAILURE() << "window class " << name << " is not walked through the server: add {\"" << name
                      << "\", \"" << path << "\"} to RemoteWalkClasses (ProgramWalkRemote_testutil.cpp)";
  };
  WalkInChildren(shard, Only, MostSteps, run);
}

// The walk's share of each shard, down to where no new class appears.
// TARVEL_WALK_ONLY (paths, one a line) walks those paths only;
// TARVEL_WALK_STEPS stops each shard after that many steps.
class Shard : public ::testing::TestWithParam<int> {};

TEST_P(Shard, Walks) {
  const char* only = std::getenv("TARVEL_WALK_ONLY");
  const char* steps = std::getenv("TARVEL_WALK_STEPS");
  Walk(GetParam(), only ? only : "", steps ? std::strtoul(steps, nullptr, 10) : 0);
}

INSTANTIATE_TEST_SUITE_P(ProgramWalk, Shard, ::testing::Range(0, kWalkShards));

// The windows that read the system tables closed after the log-in (the
// items, categories, banks and clients lists and their detail actions),
// walked by their paths alone.
class Paths : public ::testing::TestWithParam<int> {};

TEST_P(Paths, Walks) {
  std::string only;
  for (const char* path : {
           "item:Menu_Importar > button:B_Filtros007 > button:B_Desde",
           "item:Menu_Importar > button:B_Filtros007 > button:B_Categorias",
           "item:Historiza_Bancos > button:DetalleCategoria006",
           "item:Menu_Importar > button:B_Filtros007 > button:B_Desde > menu:ToolMenu/Histórico de Movimientos > "
           "button:DetallarCliente006",
       })
    only += std::string(path) + "\n";
  Walk(0, only, 0);
}

INSTANTIATE_TEST_SUITE_P(ProgramWalk, Paths, ::testing::Values(0));

// The walk inside the child process, on a fresh copy of the company
// `make run` makes (WalkCompany_testutil.h).
class ProgramWalkChild : public ProgramWalkCompanyFixture {
 protected:
  void SetUp() override {
    if (std::getenv("TARVEL_WALK_JOURNAL") == nullptr) GTEST_SKIP() << "started by the ProgramWalk shards only";
    ProgramWalkCompanyFixture::SetUp();
  }
  void TearDown() override {
    if (std::getenv("TARVEL_WALK_JOURNAL") != nullptr) ProgramSessionFixture::TearDown();
  }
};

TEST_F(ProgramWalkChild, Walks) {
  TWalkOptions options = WalkOptionsFromEnvironment();
  options.Checks.push_back(WindowGeometryCheck());
  // As the program's main: the designer's launcher on the main window.
  reports::InstallDesignerLauncher();
  shell::TQuenzSistemaMenuForm& main = StartProgram();
  ASSERT_FALSE(HasFailure()) << "the program did not start";
  TProgramWalker walker(main, *clock, options);
  walker.Run();
}

}  // namespace
}  // namespace tarvel::program::testing
