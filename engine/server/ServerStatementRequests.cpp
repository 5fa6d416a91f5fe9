// The SQL statement requests and the server procedure request.

#include "engine/server/ServerThread.h"

namespace tarvel {

void TServerThread::AddStatementHandlers(std::unordered_map<std::uint16_t, THandler>& Table) {}

}  // namespace tarvel
