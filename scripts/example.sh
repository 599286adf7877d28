#!/usr/bin/env bash
# Builds the programs and merges the two bundled example files. The merged
# file is written to build/example/merged.rec; the listing appears on the
# terminal, as in examples/listing.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh
log=build/example-build.log
mkdir -p build/example
programs=(twine twine-chain twine-diff twine-dump twine-gen twine-split)
if ! { cmake --preset default && cmake --build --preset default -j"$(nproc)" \
         --target "${programs[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "example.sh: the build failed (its output is above and in $log)" >&2
  exit 1
fi
./build/twine examples/a.rec examples/b.rec build/example/merged.rec
echo "merged file: build/example/merged.rec ($(wc -c < build/example/merged.rec) bytes)"
echo "programs: ${programs[*]/#/build/}"
