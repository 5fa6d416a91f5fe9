// Plain bodies of the database server's configuration file (what is left
// once the file is deciphered and inflated), in each layout the reader
// takes. A damaged body is refused, never read outside its bytes; a body
// that is read builds a body in the newest layout that reads back.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "engine/server/ServerConfiguration.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Bytes, std::size_t Size) {
  if (Size < 1) return 0;
  // The first byte chooses the file version whose layout the rest has.
  static constexpr std::int64_t kVersions[] = {0, 40000, 40200, 40800, 42200, 43200};
  const std::int64_t version = kVersions[Bytes[0] % std::size(kVersions)];
  TConfigurationState state;
  const bool read = version == 0 ? TConfiguration::ParseOldBody(Bytes + 1, Size - 1, state)
                                 : TConfiguration::ParseBody(Bytes + 1, Size - 1, version, state);
  if (!read) return 0;
  const std::vector<std::uint8_t> body = TConfiguration::BuildBody(state);
  TConfigurationState again;
  if (!TConfiguration::ParseBody(body.data(), body.size(), 43200, again)) std::abort();
  return 0;
}
