# Every library comes from a Debian package (scripts/install-deps.sh); nothing is vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(NOT WIN32)
  # Windows hashes with its own CNG (platform/windows/crypto.cpp); TLS is curl's Schannel there.
  find_package(OpenSSL REQUIRED)
endif()
if(WIN32)
  # Only the WebSocket stream's TLS (Boost.Asio speaks OpenSSL), trusting Windows' root store.
  find_package(OpenSSL REQUIRED)
endif()
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
# Beast (header-only) speaks WebSocket to servers that stream live updates no other way.
find_package(Boost 1.74 REQUIRED CONFIG)

pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
if(NOT WIN32)
  pkg_check_modules(ENCHANT REQUIRED IMPORTED_TARGET enchant-2)
endif()
# The listener for the browser's answer after a Mastodon sign-in (header only).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(UNIX AND NOT APPLE)
  pkg_check_modules(SPEECHD REQUIRED IMPORTED_TARGET speech-dispatcher)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  # Global hotkeys grab keys on the X display; without libX11 they are reported unavailable.
  pkg_check_modules(X11 IMPORTED_TARGET x11)
endif()

if(FERROW_GUI)
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
  if(UNIX AND NOT APPLE)
    pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  endif()
endif()
