#!/usr/bin/env bash
# Builds the Debian package of twine and its companion commands:
# build/twine_<version>-<release>_<arch>.deb. Install it with
#   apt-get install ./build/twine_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
rm -f build/twine_*.deb
(cd build && cpack -G DEB)
ls build/twine_*.deb
