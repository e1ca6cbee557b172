// A check of a Standard MIDI File's structure before it is handed to the synthesiser, which
// would otherwise only notice damage while playing, leaving silence and its own log lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace wv {

// Empty when the bytes are a complete, well-formed MIDI file (header, every announced track
// with well-formed events up to its end-of-track event); otherwise what is wrong, in German.
std::string MidiFileProblem(const uint8_t* data, size_t size);

}  // namespace wv
