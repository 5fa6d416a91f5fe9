/*
 * Builds a fixed set of engine callbacks whose effects a test can predict, and a table pairing
 * each custom function's answer with the text expected back. The table feeds both the registration
 * of the functions and the handler that answers them, so a new row needs no other change here. The
 * server callbacks report through a text file instead of memory, which lets a test see them even
 * when the engine runs in another process. Appending and reading that file share one mutex.
 */
#include "engine/components/ServerHandlers_testutil.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "engine/base/ServerTypes.h"
#include "engine/components/TarvelParams.h"
#include "engine/components/TarvelRecordDataSet.h"
#include "engine/components/TarvelSession.h"

namespace tarvel::testing {

namespace {

using namespace data;
using Instance = TTarvelEngineInstance;

std::mutex EventsSection;

void AppendEvent(const std::string& Path, const std::string& Line) {
  std::lock_guard lock(EventsSection);
  // Declared after the lock, so it is destroyed first: the line is flushed and the file closed
  // before the mutex is released.
  std::ofstream file(Path, std::ios::app);
  file << Line << "\n";
}

// The pointer carries a small integer in its own bits and is never dereferenced; a null one prints
// as 0.
std::string Number(void* Data) { return std::to_string(reinterpret_cast<std::intptr_t>(Data)); }

}  // namespace

const std::vector<TServerFunctionCase>& ServerFunctionCases() {
  // Built once, on the first call, and only read afterwards, so engine threads can share the
  // reference. Some rows test conversion to the declared type: 2.5 declared ftInteger is expected
  // as 2, and a word value of 5 as NULL. In 45000.75 the fraction is the time of day, 0.75 * 24 =
  // 18:00, which the ftDate row drops.
  static const std::vector<TServerFunctionCase> cases = {
      {"Entero", ftInteger, [] { return TVariant(42); }, "42"},
      {"EnteroComoTexto", ftString, [] { return TVariant(42); }, "42"},
      {"Corto", ftSmallint, [] { return TVariant::FromSmallint(-7); }, "-7"},
      {"Octeto", ftInteger, [] { return TVariant::FromByte(200); }, "200"},
      {"Real", ftFloat, [] { return TVariant(2.5); }, "2.5"},
      {"RealComoEntero", ftInteger, [] { return TVariant(2.5); }, "2"},
      {"Grande", ftLargeint, [] { return TVariant(std::int64_t{5000000000}); }, "5000000000"},
      {"Moneda", ftBCD, [] { return TVariant::FromCurrency(Currency{12345}); }, "1.2345"},
      {"Fecha", ftDate, [] { return TVariant::FromDate(45000.75); }, "2023-03-15"},
      {"Marca", ftDateTime, [] { return TVariant::FromDate(45000.75); }, "2023-03-15 18:00:00"},
      {"Logico", ftBoolean, [] { return TVariant(true); }, "True"},
      {"Texto", ftString, [] { return TVariant("Pe\xC3\xB1" "a"); }, "Pe\xC3\xB1" "a"},
      {"TextoLargo", ftString, [] { return TVariant(std::string(600, 'x')); },
       std::string(600, 'x')},
      {"Nota", ftMemo, [] { return TVariant("nota larga"); }, "nota larga"},
      {"Nulo", ftInteger, [] { return TVariant::Null(); }, "<null>"},
      {"SinValor", ftString, [] { return TVariant(); }, "<null>"},
      {"PalabraEsNula", ftInteger, [] { return TVariant::FromWord(5); }, "<null>"},
  };
  return cases;
}

void AssignServerHandlers(Instance& I, const std::string& EventsPath) {
  for (const TServerFunctionCase& c : ServerFunctionCases())
    I.Functions().CreateFunction(c.Declared, c.Name)->Params().CreateFunctionParam(ftInteger);
  // Kept out of the table because its answer, a process id, can't be written down in advance;
  // unlike the rows it takes no parameter.
  I.Functions().CreateFunction(ftInteger, "Proceso");
  I.SetOnCustomFunction([](Instance*, const std::string& Name, TTarvelParams*, TVariant& Result) {
    // Names are matched in upper case here, so the handler relies on the engine passing them that
    // way.
    if (Name == "PROCESO") {
      Result = static_cast<int>(::getpid());
      return;
    }
    for (const TServerFunctionCase& c : ServerFunctionCases()) {
      std::string upper = c.Name;
      // The cast to unsigned char matters: toupper is undefined for negative char values other
      // than EOF.
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      // A name that matches no row leaves Result as the engine passed it in.
      if (upper == Name) Result = c.Result();
    }
  });

  I.BeforeInsertTrigger = [](Instance*, TTarvelSession*, TTarvelDatabase*, const std::string& Table,
                             TTarvelRecord* Record) {
    if (Table == "Marcas")
      Record->SetFieldValue("Name", "[" + Record->GetFieldValue("Name").AsString() + "]");
    else if (Table == "Rechazos")
      throw std::runtime_error("registro rechazado: " + Record->GetFieldValue("Name").AsString());
  };
  I.OnInsertError = [](Instance*, TTarvelSession*, TTarvelDatabase*, const std::string& Table,
                       TTarvelRecord* Record, const std::exception*, TDataAction& Action) {
    if (Table != "Reintentos") return;
    const int id = Record->GetFieldValue("Id").AsInteger();
    // Ends the retries: Id 5 fails, becomes 1005 and is tried again; if 1005 fails too, Action is
    // left untouched.
    if (id >= 1000) return;
    Record->SetFieldValue("Id", id + 1000);
    Action = TDataAction::daRetry;
  };

  // The path is captured by value, here and below, because the handlers outlive this call and its
  // reference parameter.
  I.OnServerStart = [EventsPath](Instance*) { AppendEvent(EventsPath, "start"); };
  I.OnServerStop = [EventsPath](Instance*) { AppendEvent(EventsPath, "stop"); };
  // Each connection's user data is its number, from 1.
  I.OnServerConnect = [EventsPath](Instance*, bool, const std::string& Address, void*& Data) {
    // One counter for the whole process: assigning the handlers again or to another instance
    // continues the numbering. It is atomic because connections may arrive on several threads.
    static std::atomic<std::intptr_t> connections{0};
    Data = reinterpret_cast<void*>(++connections);
    AppendEvent(EventsPath, "connect " + Address + " " + Number(Data));
  };
  I.OnServerReconnect = [EventsPath](Instance*, bool, const std::string& Address, void* Data) {
    AppendEvent(EventsPath, "reconnect " + Address + " " + Number(Data));
  };
  I.OnServerLogin = [EventsPath](Instance*, const std::string& User, void* Data) {
    AppendEvent(EventsPath, "login " + User + " " + Number(Data));
  };
  I.OnServerLogout = [EventsPath](Instance*, void*& Data) {
    AppendEvent(EventsPath, "logout " + Number(Data));
    // Data is a reference, so this resets the caller's pointer; it has to come after the line
    // above, which still needs the number.
    Data = nullptr;
  };
  I.OnServerDisconnect = [EventsPath](Instance*, void* Data, const std::string& Address) {
    AppendEvent(EventsPath, "disconnect " + Address + " " + Number(Data));
  };
  I.OnServerScheduledEvent = [EventsPath](Instance*, const std::string& Name, bool& Completed) {
    AppendEvent(EventsPath, "scheduled " + Name);
    Completed = true;
  };
  I.OnServerProcedure = [EventsPath](Instance*, TTarvelSession* Session, const std::string& Name) {
    AppendEvent(EventsPath, "procedure " + Name);
    if (Name != "Eco") return;
    TTarvelParams& params = Session->RemoteParams();
    // Added to the session's existing parameters, so those already there go back along with these
    // two.
    params.CreateParam(ftString, "Procedimiento")->SetAsString(Name);
    params.CreateParam(ftInteger, "Proceso")->SetAsInteger(static_cast<int>(::getpid()));
  };
}

void ClearServerHandlers(Instance& I) {
  I.Functions().Clear();
  I.SetOnCustomFunction(nullptr);
  I.BeforeInsertTrigger = nullptr;
  I.OnInsertError = nullptr;
  I.OnServerStart = I.OnServerStop = nullptr;
  I.OnServerConnect = nullptr;
  I.OnServerReconnect = nullptr;
  I.OnServerLogin = nullptr;
  I.OnServerLogout = nullptr;
  I.OnServerDisconnect = nullptr;
  I.OnServerScheduledEvent = nullptr;
  I.OnServerProcedure = nullptr;
}

std::vector<std::string> ReadServerEvents(const std::string& EventsPath) {
  std::lock_guard lock(EventsSection);
  // A file that doesn't exist yet fails to open, the loop never runs and the result is empty, just
  // as for an empty file.
  std::ifstream file(EventsPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

}  // namespace tarvel::testing
