// The server's log: whole lines on stderr (the journal under systemd), each starting with the UTC
// time to the millisecond. Safe to call from any thread.
#pragma once
#include <string>
#include <string_view>

namespace wv::hof {

void Log(std::string_view line);
// Outside text for a log line: at most `max` bytes, control characters, spaces, quotes and
// backslashes as \xNN, so that one request is always one line with space-separated fields.
std::string LogText(std::string_view text, size_t max = 200);

}  // namespace wv::hof
