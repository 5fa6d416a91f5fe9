#pragma once
// The handlers an application assigns to the engine component when it
// builds its own database server, for tests that run them on a local
// session (assigned in the test process) and on a remote one (assigned in
// the component server host, program TarvelComponentServer, which the test
// starts as a TTestServerHost of its own). Either way they run in the
// process whose engine raises them.
//
// What the handlers do, table by table and name by name:
//   - custom functions: one per row of ServerFunctionCases(), named by the
//     row, with one integer parameter; the handler answers the row's value.
//     "Proceso"() answers the id of the process that ran it.
//   - before insert, table "Marcas": the field Name becomes "[" Name "]".
//   - before insert, table "Rechazos": raises std::runtime_error
//     "registro rechazado: " Name (an ordinary exception, not the engine's).
//   - insert error, table "Reintentos": while Id is below 1000, Id grows by
//     1000 and the answer is retry; otherwise the answer stays fail.
//   - server start, stop, connect, reconnect, login, logout, disconnect,
//     scheduled events and procedures: a line each ("start", "stop",
//     "connect <address> <n>", "reconnect <address> <n>", "login <user>
//     <n>", "logout <n>", "disconnect <address> <n>", "scheduled <name>",
//     "procedure <name>") appended to the events file, where n is the
//     connection's user data: the connect handler numbers the connections
//     from 1, the logout handler gives back none (0). A scheduled event
//     reports itself completed.
//   - server procedure "Eco": sends back the parameters it was given and
//     "Procedimiento" (its name) and "Proceso" (the process id).
//
// Threads: the handlers run on the engine's threads; the events file is
// written under a lock of its own.

#include <functional>
#include <string>
#include <vector>

#include "engine/components/TarvelEngineInstance.h"
#include "platform/data/Fields.h"
#include "platform/data/Variant.h"

namespace tarvel::testing {

// One custom function: its name, declared result type, the value its
// handler answers, and the column a SELECT reads back ("<null>" for NULL;
// memos through CAST AS VARCHAR(100), long texts by LENGTH).
struct TServerFunctionCase {
  const char* Name;
  data::TFieldType Declared;
  std::function<data::TVariant()> Result;
  std::string Expected;
};
const std::vector<TServerFunctionCase>& ServerFunctionCases();

// Assigns every handler above (and the function definitions: the engine
// must be inactive) on Instance; event lines go to EventsPath.
void AssignServerHandlers(TTarvelEngineInstance& Instance, const std::string& EventsPath);
// Clears them all again (the engine must be inactive).
void ClearServerHandlers(TTarvelEngineInstance& Instance);

// The lines of an events file so far.
std::vector<std::string> ReadServerEvents(const std::string& EventsPath);

}  // namespace tarvel::testing
