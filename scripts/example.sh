#!/usr/bin/env bash
# Builds twine and merges the two bundled example files. The merged file is
# written to build/example/merged.rec; the listing appears on the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target twine
mkdir -p build/example
./build/twine examples/a.rec examples/b.rec build/example/merged.rec
echo "merged file: build/example/merged.rec ($(wc -c < build/example/merged.rec) bytes)"
