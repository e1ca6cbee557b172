// Any bytes as the music file's contents through the structure check that runs before the
// synthesiser sees them: no fault, and a file it accepts stays accepted with bytes appended
// after its tracks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/midifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = wv::MidiFileProblem(data, size);
  if (problem.empty()) {
    std::vector<uint8_t> longer(data, data + size);
    longer.insert(longer.end(), {'J', 'U', 'N', 'K'});
    if (!wv::MidiFileProblem(longer.data(), longer.size()).empty()) std::abort();
  }
  return 0;
}
