#include "shell/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/files.h"

#ifndef WYNBALL_BIN_TO_SHARE
#define WYNBALL_BIN_TO_SHARE "../share/wynball-vezozozi"
#endif
#ifndef WYNBALL_COMMAND
#define WYNBALL_COMMAND "wynball-vezozozi"
#endif

namespace wv {
namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string ShareDirOf(const TPathInputs& in) {
  if (in.exe.empty()) return "";
  return (fs::path(in.exe).parent_path() / in.binToShare).lexically_normal().string();
}

TGamePaths DecideGamePaths(const TPathInputs& in) {
  TGamePaths p;
  p.installed = !in.exe.empty() && fs::path(in.exe).filename() == in.command && in.shareExists;
  if (!p.installed) {
    p.programDir = WithSlash(in.cwd.empty() ? "." : in.cwd);
    p.dataDir = p.programDir;
    p.scoreFile = "score.hsf";  // the working directory, as it has always been
    return p;
  }
  p.programDir = WithSlash(ShareDirOf(in));
  // XDG: a relative XDG_DATA_HOME is invalid and ignored; the default is ~/.local/share.
  std::string base;
  if (!in.xdgDataHome.empty() && in.xdgDataHome.front() == '/') {
    base = in.xdgDataHome;
  } else if (!in.home.empty() && in.home.front() == '/') {
    base = (fs::path(in.home) / ".local/share").string();
  }
  if (base.empty()) return p;  // no data folder at all
  p.dataDir = WithSlash((fs::path(base) / in.command).lexically_normal().string());
  p.scoreFile = p.dataDir + "score.hsf";
  return p;
}

TPathInputs CurrentPathInputs() {
  TPathInputs in;
  std::error_code ec;
  // /proc/self/exe names the real program, wherever the tree was unpacked or moved to.
#ifdef __EMSCRIPTEN__
  // In a browser the page's data is laid out as an installed game: the program's share folder
  // holds the music and the web page, and the player's data folder (kept in the browser's
  // storage) the table and the recordings.
  in.exe = "/app/bin/" WYNBALL_COMMAND;
#else
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) in.exe = exe.string();
#endif
  const fs::path cwd = fs::current_path(ec);
  in.cwd = ec ? std::string(".") : cwd.string();
  if (const char* x = std::getenv("XDG_DATA_HOME")) in.xdgDataHome = x;
  if (const char* h = std::getenv("HOME"); h && *h) {
    in.home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    in.home = pw->pw_dir;
  }
  in.binToShare = WYNBALL_BIN_TO_SHARE;
  in.command = WYNBALL_COMMAND;
  const std::string share = ShareDirOf(in);
  in.shareExists = !share.empty() && fs::is_directory(share, ec);
  return in;
}

std::string MakeFolder(const std::string& dir) {
  // Every missing component from the top down; folders that exist are left as they are.
  const fs::path target = fs::path(dir).lexically_normal();
  fs::path sofar;
  for (const fs::path& part : target) {
    sofar /= part;
    if (part.empty() || part == "/") continue;
    if (::mkdir(sofar.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(sofar.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    std::string message = "Der Ordner \"";
    message += target.string();
    message += "\" kann nicht angelegt werden (";
    if (err == EEXIST) {
      message += "\"";
      message += sofar.string();
      message += "\" ist ";
      message += S_ISREG(st.st_mode) ? std::string("eine Datei") : FileKindText(st.st_mode);
      message += ", kein Ordner";
    } else {
      message += SystemErrorText(err);
    }
    message += ")";
    return message;
  }
  return "";
}

std::string MakeDataFolder(const std::string& dir) {
  if (dir.empty())
    return "Es gibt keinen Ordner für die Spielstände: weder XDG_DATA_HOME noch HOME nennen einen "
           "absoluten Pfad. Die Highscore-Tabelle wird nur für dieses Spiel im Speicher gehalten.";
  std::string why = MakeFolder(dir);
  if (why.empty()) return "";
  // "Der Ordner ..." becomes "Der Ordner für die Spielstände ...".
  why.insert(std::string("Der Ordner ").size(), "für die Spielstände ");
  return why + ". Die Highscore-Tabelle wird nur für dieses Spiel im Speicher gehalten; gib dem Ordner darüber "
               "Schreibrechte oder setze XDG_DATA_HOME auf einen Ordner, in den du schreiben darfst.";
}

}  // namespace wv
