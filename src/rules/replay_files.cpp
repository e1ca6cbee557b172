#include "rules/replay_files.h"

#include <cerrno>
#include <stdexcept>

#include "common/files.h"
#include "rules/replay_fields.h"

namespace wv {
using namespace replay_fields;

TReplayReadResult ReadReplayFile(const std::string& path) {
  TReplayReadResult out;
  auto fail = [&](TReplayError e, std::string message) {
    out.Error = e;
    out.Message = std::move(message);
    return std::move(out);
  };
  // Only a regular file is read, without blocking: a FIFO or device under the name is refused.
  std::vector<uint8_t> bytes;
  const TReadResult read = ReadRegularFile(path, kMaxFileBytes, bytes);
  if (read.notRegular) return fail(TReplayError::NotAReplay, "ist keine Datei");
  if (!read.ok) return fail(TReplayError::NotAReplay, "kann nicht gelesen werden: " + SystemErrorText(read.err));
  if (read.truncated) return fail(TReplayError::NotAReplay, "ist zu groß für eine Aufzeichnung");
  return DecodeReplay(bytes.data(), bytes.size());
}

std::string WriteNewFile(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& bytes) {
  const std::string tmp = WriteTemporary(dir, bytes, JoinPath(dir, stem + ".wvr"));
  for (int n = 1; n <= 10000; ++n) {
    std::string path = JoinPath(dir, stem);
    if (n > 1) path.append("-").append(std::to_string(n));
    path.append(".wvr");
    // Never replaces an existing file: a name taken in the meantime is skipped.
    const int err = MoveToFreeName(tmp, path);
    if (err == 0) {
      SyncFolder(dir);
      return path;
    }
    if (err == EEXIST) continue;
    RemoveFile(tmp);
    throw std::runtime_error("'" + path + "' kann nicht geschrieben werden: " + SystemErrorText(err));
  }
  RemoveFile(tmp);
  throw std::runtime_error("kein freier Name für '" + JoinPath(dir, stem + ".wvr") + "'");
}

}  // namespace wv
