#!/usr/bin/env bash
# Cross-builds, with MinGW-w64, the libraries the Windows program links, from Debian's own source
# packages, into a prefix outside the clone. The prefix is keyed by the source versions, the
# compiler and this script, so a later run with the same inputs reuses it.
#
#   bash scripts/windows/build-deps.sh      prints the prefix on its last line
#
# FERROW_WINDOWS_PREFIX  where the prefixes live (default /var/cache/ferrow-windows)
# FERROW_WINDOWS_JOBS    parallel jobs (default: nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
windows_install_deps

cache_root=${FERROW_WINDOWS_PREFIX:-/var/cache/ferrow-windows}
jobs=${FERROW_WINDOWS_JOBS:-$(nproc)}
host=x86_64-w64-mingw32
toolchain=$(cd "$here/../.." && pwd)/cmake/mingw-w64-x86_64.cmake
# Source package, then the name it is known by below.
packages=(wxwidgets3.2 curl pcre2 utf8proc libogg libvorbis flac opus libsndfile portaudio19
  googletest nlohmann-json3 cpp-httplib openssl boost1.74)
# When the mirror serves no source for these, small stand-ins of our own (shims/) cover the part
# of their interface that the program uses.
optional=(gumbo-parser libinih)

# --- a private apt view of the machine's own mirrors, with deb-src entries ------------------
apt_dir=$cache_root/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts"
# Every deb entry of the machine, again as deb-src; the machine's own lists stay untouched.
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*$/Types: deb-src/' "$f"
    echo
  done
} >"$apt_dir/parts/ferrow-src.sources"
: >"$apt_dir/sources.list"
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >"$apt_dir/sources.list"
fi
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::archives=$apt_dir/archives"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
# The source index is refreshed once a day at most.
stamp=$apt_dir/lists/.updated
if [ -z "$(find "$stamp" -mmin -1440 2>/dev/null)" ]; then
  apt-get "${apt_opts[@]}" -qq update
  touch "$stamp"
fi

# Each source package is downloaded once into its own folder; when a version's files cannot be had
# (a suite whose mirror serves no sources), the next older version is taken.
fetch_source() {
  local p=$1 v dir
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$p" | sed -n 's/^Version: //p' | sort -Vr -u); do
    dir=$apt_dir/sources/${p}_$v
    if [ -f "$dir/.fetched" ]; then
      echo "$p=$v"
      return 0
    fi
    rm -rf "$dir" && mkdir -p "$dir"
    if (cd "$dir" && apt-get "${apt_opts[@]}" -qq --download-only source "$p=$v" >/dev/null 2>&1); then
      touch "$dir/.fetched"
      echo "$p=$v"
      return 0
    fi
    echo "source $p $v cannot be fetched, trying an older one" >&2
  done
  echo "no source package $p could be fetched" >&2
  return 1
}
versions=()
for p in "${packages[@]}"; do versions+=("$(fetch_source "$p")"); done
for p in "${optional[@]}"; do versions+=("$(fetch_source "$p" || echo "$p=shim")"); done
version_of() {
  local pv
  for pv in "${versions[@]}"; do [ "${pv%%=*}" = "$1" ] && echo "${pv#*=}"; done
}

key=$(
  {
    printf '%s\n' "${versions[@]}"
    x86_64-w64-mingw32-g++-posix --version | head -1
    cat "$here/build-deps.sh" "$here/common.sh" "$here/curl-checks.cmake" "$toolchain"
  } | sha256sum | cut -c1-16
)
prefix=$cache_root/$key
# A .pc file for a library whose own build writes none.
write_pc() {  # name version libs cflags
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
includedir=\${prefix}/include
libdir=\${prefix}/lib
Name: $1
Description: $1 (cross-built for Windows)
Version: $2
Cflags: -I\${includedir} $4
Libs: -L\${libdir} $3
PC
}


# gumbo and inih are small: built from their Debian source when it can be fetched (its C files,
# without their build systems), else from our stand-ins; rebuilt whenever those inputs change.
build_small_libraries() {
  local stamp_key out objs
  stamp_key=$( { printf '%s\n' "${versions[@]}"; cat "$here"/shims/*; } | sha256sum | cut -c1-16)
  [ -f "$prefix/.small-$stamp_key" ] && return 0
  out=$(mktemp -d)
  local cc=(x86_64-w64-mingw32-gcc-posix -O2 -c) cxx=(x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -c)
  if [ "$(version_of gumbo-parser)" = shim ]; then
    echo "  gumbo: no source to be had, building the stand-in"
    cp "$here/shims/gumbo.h" "$prefix/include/"
    "${cxx[@]}" "$here/shims/gumbo.cpp" -I"$here/shims" -o "$out/gumbo.o"
  else
    dpkg-source --no-check -x "$apt_dir/sources/gumbo-parser_$(version_of gumbo-parser)"/*.dsc \
      "$out/src" >/dev/null
    cp "$out"/src/src/gumbo.h "$out"/src/src/tag_enum.h "$prefix/include/"
    for f in "$out"/src/src/*.c; do "${cc[@]}" -std=c99 "$f" -o "$out/$(basename "$f" .c).o"; done
    rm -rf "$out/src"
  fi
  rm -f "$prefix/lib/libgumbo.a"
  x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libgumbo.a" "$out"/*.o
  rm -f "$out"/*.o
  write_pc gumbo "$(version_of gumbo-parser)" "-lgumbo" ""
  if [ "$(version_of libinih)" = shim ]; then
    echo "  inih: no source to be had, building the stand-in"
    cp "$here/shims/ini.h" "$prefix/include/"
    "${cxx[@]}" "$here/shims/ini.cpp" -I"$here/shims" -o "$out/ini.o"
  else
    dpkg-source --no-check -x "$apt_dir/sources/libinih_$(version_of libinih)"/*.dsc \
      "$out/src" >/dev/null
    cp "$out/src/ini.h" "$prefix/include/"
    "${cc[@]}" "$out/src/ini.c" -o "$out/ini.o"
  fi
  rm -f "$prefix/lib/libinih.a"
  x86_64-w64-mingw32-gcc-ar-posix rcs "$prefix/lib/libinih.a" "$out"/*.o
  write_pc inih "$(version_of libinih)" "-linih" ""
  rm -rf "$out"
  rm -f "$prefix"/.small-*
  touch "$prefix/.small-$stamp_key"
}

if [ -f "$prefix/.complete" ]; then
  echo "Windows dependencies: warm cache, reusing $prefix"
  build_small_libraries
  echo "$prefix"
  exit 0
fi
echo "Windows dependencies: cold cache, building $prefix"
started=$(date +%s)
work=$cache_root/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
for pv in "${versions[@]}"; do
  [ "${pv#*=}" = shim ] && continue
  dpkg-source --no-check -x "$apt_dir/sources/${pv%%=*}_${pv#*=}"/*.dsc "src-${pv%%=*}" >/dev/null
done

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig PKG_CONFIG_PATH=
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix
# -O1 without debug information: the libraries' hot paths (decoding a short sound, a TLS
# handshake, laying out a window) are far from the program's limits, and it compiles faster.
export CFLAGS="-O1 -g0" CXXFLAGS="-O1 -g0"
log=$work/build.log
step() {
  local t=$SECONDS
  echo "  $1..."
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -40 "$log" >&2
    echo "Windows dependencies: building failed, see $log" >&2
    exit 1
  fi
  echo "    done in $((SECONDS - t)) s"
}
src() { echo "$work/src-$1"; }

cmake_lib() {  # source-dir build-name cmake-options...
  local dir=$1 name=$2
  shift 2
  cmake -S "$dir" -B "$work/build-$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DFERROW_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O1 -g0 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g0 -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" &&
    cmake --build "$work/build-$name" -j "$jobs" && cmake --install "$work/build-$name"
}

configure_lib() {  # source-dir build-name configure-options...
  local dir=$1 name=$2
  shift 2
  mkdir -p "$work/build-$name" && cd "$work/build-$name" &&
    "$dir/configure" --host=$host --build=x86_64-linux-gnu --prefix="$prefix" --disable-shared \
      --enable-static "$@" && make -j "$jobs" && make install
}

# The parts of wxWidgets the program does not use (it uses plain controls, the notebook, menus,
# the file, folder and message dialogs, the tray icon, the clipboard and the UI action simulator).
# Their sources still compile, to nearly empty objects. The tree control stays: wxWidgets' own
# folder control, built with the folder dialog, is one.
wx_unused=(--disable-grid --disable-dataviewctrl --disable-listctrl
  --disable-treebook --disable-listbook --disable-toolbook --disable-choicebook --disable-calendar
  --disable-datepick --disable-timepick --disable-animatectrl --disable-bannerwindow
  --disable-bmpcombobox --disable-collpane --disable-colourpicker --disable-commandlinkbutton
  --disable-dirpicker --disable-filepicker --disable-fontpicker --disable-filectrl
  --disable-headerctrl --disable-hyperlink --disable-infobar --disable-odcombobox
  --disable-rearrangectrl --disable-searchctrl --disable-spinctrl --disable-spinbtn
  --disable-splitter --disable-tipwindow --disable-treelist --disable-richtooltip
  --disable-richmsgdlg --disable-aboutdlg --disable-choicedlg --disable-coldlg --disable-finddlg
  --disable-fontdlg --disable-numberdlg --disable-splash --disable-textdlg --disable-tipdlg
  --disable-progressdlg --disable-wizarddlg --disable-docview --disable-mdi --disable-mdidoc
  --disable-dragimage --disable-splines --disable-busyinfo --disable-notifmsg
  --disable-addremovectrl --disable-gauge --disable-toolbar --disable-debugreport
  --disable-fswatcher --disable-dialupman --disable-logwin --disable-logdialog --disable-checklst
  --disable-sash --disable-miniframe --disable-metafile --disable-secretstore --disable-editablebox)
# wxWidgets' own precompiled header (wx/wxprec.h, once per library) makes its build about three
# times faster: every source file otherwise parses windows.h and the wx headers again.
build_wx() {
  mkdir -p "$work/build-wx" && cd "$work/build-wx" &&
    "$(src wxwidgets3.2)/configure" --host=$host --build=x86_64-linux-gnu --prefix="$prefix" \
      --with-msw --disable-shared --disable-debug_info --enable-unicode --enable-compat30 \
      --without-opengl --without-libpng --without-libjpeg --without-libtiff --without-zlib \
      --without-expat --without-liblzma --without-libcurl --without-nanosvg --without-regex \
      --disable-xrc --disable-html --disable-webview --disable-mediactrl \
      --disable-stc --disable-richtext --disable-ribbon --disable-propgrid --disable-aui \
      --disable-sockets --disable-protocols --disable-url --disable-fs_inet --disable-svg \
      --disable-sound --disable-joystick --disable-help --disable-mshtmlhelp --disable-webrequest \
      --disable-printarch --disable-postscript --disable-ipc --disable-gif --disable-pcx \
      --disable-iff --disable-pnm --disable-tga --disable-xpm --disable-ico_cur \
      "${wx_unused[@]}" --disable-tests --enable-pch &&
    make -j "$jobs" && make install
}

t0=$SECONDS
# OpenSSL for the WebSocket stream's TLS (Boost.Asio speaks only OpenSSL): the two static
# libraries and their headers, nothing else. Certificates come from Windows' own root store
# (src/platform/windows/root_store.cpp), so no certificate files are installed either.
build_openssl() {
  mkdir -p "$work/build-openssl" && cd "$work/build-openssl" &&
    CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib RC=$host-windres \
      perl "$(src openssl)/Configure" mingw64 --prefix="$prefix" --libdir=lib --release \
      no-shared no-tests no-module no-legacy no-engine no-dso no-afalgeng \
      no-capieng no-padlockeng no-ui-console no-ssl3 no-comp no-srp no-psk no-gost no-idea \
      no-mdc2 no-rc2 no-rc4 no-rc5 no-md4 no-bf no-cast no-seed no-camellia no-aria no-sm2 \
      no-sm3 no-sm4 no-whirlpool no-rmd160 no-siphash no-cms no-ts no-ct no-ocsp no-srtp \
      no-sctp no-dtls no-nextprotoneg no-async no-ktls -O1 -g0 &&
    make -j "$jobs" build_libs && make install_dev
}
step "openssl" build_openssl
# Boost's headers (Asio and Beast are header-only), from Debian's patched source without its build,
# and a CMake package that offers them as Boost::headers like Debian's.
install_boost_headers() {
  # Each library keeps its headers under libs/<name>/include/boost (as in Boost's own git), which
  # Boost's build would gather into one tree: so does this.
  mkdir -p "$prefix/include/boost" &&
    find "$(src boost1.74)/libs" -type d -path '*/include/boost' -prune \
      -exec cp -r {}/. "$prefix/include/boost/" \; &&
    mkdir -p "$prefix/lib/cmake/Boost-1.74.0" &&
    cat >"$prefix/lib/cmake/Boost-1.74.0/BoostConfig.cmake" <<'CM' &&
if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  get_filename_component(_ferrow_boost_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  set_target_properties(Boost::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_ferrow_boost_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "_WIN32_WINNT=0x0601"
    INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
endif()
set(Boost_FOUND TRUE)
set(Boost_VERSION 1.74.0)
CM
    cat >"$prefix/lib/cmake/Boost-1.74.0/BoostConfigVersion.cmake" <<'CM'
set(PACKAGE_VERSION 1.74.0)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CM
}
step "boost (headers)" install_boost_headers
step "nlohmann-json" cmake_lib "$(src nlohmann-json3)" json -DJSON_BuildTests=OFF -DJSON_Install=ON
mkdir -p "$prefix/include"
step "cpp-httplib" cp "$(src cpp-httplib)/httplib.h" "$prefix/include/"
write_pc cpp-httplib "$(version_of cpp-httplib)" "-lws2_32 -lcrypt32" ""
step "googletest" cmake_lib "$(src googletest)" gtest -Dgtest_force_shared_crt=ON
step "pcre2" cmake_lib "$(src pcre2)" pcre2 -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
  -DPCRE2_SUPPORT_JIT=OFF
# A static PCRE2 is used only with PCRE2_STATIC, which its CMake build leaves out of the .pc.
step "pcre2, static" sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DPCRE2_STATIC/' "$prefix/lib/pkgconfig/libpcre2-8.pc"
step "utf8proc" cmake_lib "$(src utf8proc)" utf8proc -DUTF8PROC_INSTALL=ON
step "libogg" cmake_lib "$(src libogg)" ogg -DINSTALL_DOCS=OFF
step "libvorbis" cmake_lib "$(src libvorbis)" vorbis
# The sound packs are Ogg Vorbis; libsndfile reads Ogg only when FLAC and Opus are there too.
# No MPEG.
step "flac" cmake_lib "$(src flac)" flac -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
  -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF
# Debian's opus source lacks pieces of its CMake build; its configure script is complete.
step "opus" configure_lib "$(src opus)" opus --disable-doc --disable-extra-programs \
  --disable-stack-protector
# Its configure builds with _FORTIFY_SOURCE, whose checks live in libssp on MinGW.
step "opus, static" sed -i 's/^Libs.private: \(.*\)$/Libs.private: \1 -lssp/' "$prefix/lib/pkgconfig/opus.pc"
step "libsndfile" cmake_lib "$(src libsndfile)" sndfile -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
  -DENABLE_CPACK=OFF -DENABLE_MPEG=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON -DINSTALL_MANPAGES=OFF \
  -DCMAKE_C_FLAGS="-DFLAC__NO_DLL"
step "portaudio" cmake_lib "$(src portaudio19)" portaudio -DPA_BUILD_SHARED=OFF -DPA_BUILD_STATIC=ON \
  -DPA_USE_ASIO=OFF -DPA_USE_WDMKS=OFF -DPA_USE_WDMKS_DEVICE_INFO=OFF
# Its CMake build installs only the DLL's import library: the static one is taken from the build.
install_portaudio_static() {
  cp "$work/build-portaudio/libportaudio_static.a" "$prefix/lib/libportaudio.a" &&
    rm -f "$prefix/lib/libportaudio.dll.a" &&
    write_pc portaudio-2.0 19 "-lportaudio -lwinmm -lsetupapi -lole32 -luuid" ""
}
step "portaudio, static" install_portaudio_static
# libcurl speaks TLS through Windows' own Schannel; the program needs HTTP(S) only. Its configure
# checks, one test compile after another, are answered from curl-checks.cmake, and its warning
# flags are not probed: that configure took longer than the library's build.
step "curl" cmake_lib "$(src curl)" curl -C "$here/curl-checks.cmake" -DPICKY_COMPILER=OFF \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
  -DBUILD_CURL_EXE=OFF -DHTTP_ONLY=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
  -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
step "wxWidgets (base and core)" build_wx
echo "Windows dependencies: built in $((SECONDS - t0)) s with $jobs jobs"
build_small_libraries
printf '%s\n' "${versions[@]}" >"$prefix/.versions"
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
