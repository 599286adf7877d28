#!/usr/bin/env bash
# Installs the build tools a fresh machine may lack (Debian packages only).
set -euo pipefail
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
[ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || \
  [ -d /usr/lib/x86_64-linux-gnu/cmake/GTest ] || missing+=(libgtest-dev libgmock-dev)
# man and groff, which check the manual pages.
command -v man >/dev/null || missing+=(man-db)
command -v groff >/dev/null || missing+=(groff-base)
# The JSON library of the companions' machine-readable reports.
[ -f /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake ] || missing+=(nlohmann-json3-dev)
# Compressed inputs and outputs, and the command-line tools the tests make
# and read such files with.
for lib in zlib.h:zlib1g-dev lzma.h:liblzma-dev zstd.h:libzstd-dev; do
  [ -f "/usr/include/${lib%%:*}" ] || missing+=("${lib#*:}")
done
command -v pkg-config >/dev/null || missing+=(pkg-config)
command -v gzip >/dev/null || missing+=(gzip)
command -v xz >/dev/null || missing+=(xz-utils)
command -v zstd >/dev/null || missing+=(zstd)
# The schema check of those reports in the test suite (Debian's python3).
/usr/bin/python3 -c 'import jsonschema' 2>/dev/null || missing+=(python3-jsonschema)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
