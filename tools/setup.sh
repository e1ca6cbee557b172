# Shared by ./play and ./check: installs what is missing with apt-get (sudo when not root).
# Usage: source tools/setup.sh; wv_install PACKAGE...
wv_install() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "error: missing packages (${missing[*]}) and no sudo to install them; please install them as root" >&2
      return 1
    fi
  fi
  # Another installation running at the same time (a second build, the desktop's updater) holds
  # the package lock: wait for it instead of failing.
  local lock=(-o DPkg::Lock::Timeout=900)
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" update -qq || { echo "error: apt-get update failed" >&2; return 1; }
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" \
    || { echo "error: could not install ${missing[*]}" >&2; return 1; }
}

# What the game needs to build and run.
WV_GAME_PACKAGES=(g++ cmake make pkg-config libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev zlib1g-dev
  fonts-liberation timgm6mb-soundfont libfluidsynth3
  # the hall-of-fame client: HTTP in a worker thread
  libcurl4-openssl-dev
  # the hall-of-fame server: HTTP (Boost.Beast), JSON, its two databases, digests
  libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev)
# What the tests and benchmarks need besides.
WV_CHECK_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the hall-of-fame server's tests: a real PostgreSQL, the sqlite3 shell, the browser test's node;
  # they and the game's hall-of-fame test talk HTTP with curl and read JSON with python3
  postgresql sqlite3 nodejs curl python3
  # the hall-of-fame server behind a real TLS proxy, and the certificate for it
  nginx-light openssl
  # a real desktop for the end-to-end tests: X server, window manager, input and window control
  xvfb openbox xdotool wmctrl x11-apps x11-utils
  # recording real rounds under load for the corpus (tools/corpus)
  stress-ng
  # the fuzz preset: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # installing and packaging: the validators and the Debian tools
  desktop-file-utils appstream man-db groff-base lintian dpkg-dev file
  # the web page's own script, run in a headless browser
  chromium
)
# What ./browser needs besides the game's packages: emscripten (the libraries are built from
# Debian's sources with it), FluidSynth and the Ogg Vorbis encoder for the music, and node to
# serve the page.
WV_BROWSER_PACKAGES=(emscripten fluidsynth vorbis-tools nodejs)
# What ./windows needs besides the game's packages: the mingw-w64 cross compilers (the libraries
# are built from Debian's sources with them), zlib built for Windows, NSIS for the installer, zip,
# and FluidSynth and the Ogg Vorbis encoder for the music.
WV_WINDOWS_PACKAGES=(mingw-w64 libz-mingw-w64-dev nsis zip fluidsynth vorbis-tools)
# And what ./check's Windows stage runs them with: wine (64-bit), GoogleTest's sources.
WV_WINDOWS_CHECK_PACKAGES=(wine wine64 googletest)
# npm comes with some builds of nodejs (which then conflict with Debian's npm package).
command -v npm >/dev/null 2>&1 || WV_CHECK_PACKAGES+=(npm)
