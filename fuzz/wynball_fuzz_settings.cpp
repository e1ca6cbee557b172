// Any bytes as the settings file's contents: no fault; a file that is read gives settings that
// are written and read back unchanged, and a damaged one gives the defaults and a line's reason.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const wv::TSettingsParse parsed = wv::ParseSettings(data, size);
  if (!parsed.ok) {
    if (parsed.error.empty() || !(parsed.settings == wv::TSettings{})) std::abort();
    return 0;
  }
  const wv::TSettings& s = parsed.settings;
  if (s.musicVolume < 0 || s.musicVolume > 100 || s.effectsVolume < 0 || s.effectsVolume > 100) std::abort();
  if (s.windowPlaced && (s.windowW < 1 || s.windowH < 1)) std::abort();
  const std::string text = wv::FormatSettings(s);
  const wv::TSettingsParse back = wv::ParseSettings(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!back.ok || !(back.settings == s)) std::abort();
  return 0;
}
