#pragma once
// The demo company's clients and what hangs from them: four clients
// "CL0001".."CL0004" with sellers and collectors (seller V01 collects for
// CL0002, which V02 sells to), zones, authorised persons, items bought,
// receivables of every type, returned cheques and summary rows, and two
// credit cards "TJ01" and "TJ02". Their codes sort after the "C" + six digits clients that
// FillDemoClients adds.

#include <vector>

namespace tarvel::shell {

struct TDemoWriter;

std::vector<TDemoWriter> ClientDemoWriters();

}  // namespace tarvel::shell
