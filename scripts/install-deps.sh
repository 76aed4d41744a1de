#!/usr/bin/env bash
# Installs every Debian package that building, running and testing FerrowSocial needs.
# Idempotent: packages already present are left alone. Run as root; otherwise the apt
# command is printed for you to run.
set -euo pipefail

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libboost1.81-dev nlohmann-json3-dev
  libgumbo-dev libpcre2-dev libutf8proc-dev libinih-dev
  libsndfile1-dev portaudio19-dev libenchant-2-dev hunspell-en-us hunspell-en-gb
  libspeechd-dev libsecret-1-dev libglib2.0-dev scdoc
)
# xdg-utils: xdg-open hands the sign-in page to the default browser.
GUI_PACKAGES=(libwxgtk3.2-dev libgtk-3-dev libx11-dev orca xdg-utils)
TEST_PACKAGES=(
  sox libsox-fmt-all desktop-file-utils appstream man-db lintian
  ccache libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils dbus dbus-x11 at-spi2-core python3 python3-pyatspi
  gnome-keyring libsecret-tools openssl
  libsimdjson-dev clang clang-format libclang-rt-14-dev g++-mingw-w64-x86-64-posix
  speech-dispatcher speech-dispatcher-espeak-ng
  orca openbox
  nodejs postgresql
  # tesseract reads the text in an image when no description can be had; pango-view draws
  # the test's image.
  tesseract-ocr tesseract-ocr-eng pango1.0-tools
)

# The Windows build (scripts/windows/): only its scripts ask for these, so the Linux test command
# does not wait for Wine.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build pkg-config nlohmann-json3-dev
  wine wine64 nsis zip unzip xvfb xauth x11-utils xdotool imagemagick
)

want=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
if [ "${FERROW_GUI:-ON}" != "OFF" ]; then want+=("${GUI_PACKAGES[@]}"); fi
if [ "${1:-}" = windows ]; then want=("${WINDOWS_PACKAGES[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing. Run as root:" >&2
  echo "  apt-get update && ${cmd[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
"${cmd[@]}"
