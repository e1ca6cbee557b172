// Recording files on disk: reading one for playing or verifying, writing a new one under a free name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rules/replay_format.h"

namespace wv {

// Writes bytes to dir/stem.wvr, or dir/stem-2.wvr, dir/stem-3.wvr ... when that name is taken;
// never replaces a file. Returns the path written. Throws std::runtime_error.
std::string WriteNewFile(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& bytes);
// Reads a replay file for playing or verifying; a message for the player on failure.
TReplayReadResult ReadReplayFile(const std::string& path);

}  // namespace wv
