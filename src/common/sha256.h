// SHA-256 of a byte string, as 64 lower-case hex digits: the identity of a recording.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace wv {

std::string Sha256Hex(const uint8_t* data, size_t size);

}  // namespace wv
