# zstd-ms8: the eight inputs of many-small (88-byte pairs, a million in
# all, taking turns a step at a time), each compressed with zstd -3.
# twine-chain on the eight against zstd -dc of them and against
# twine-chain reading each through a process substitution.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

# shellcheck source=bench/lib/compressed.sh
. "$bench/lib/compressed.sh"

quick_mib=0.25
workload_table=compressed

workload_ready() { compressed_ready zstd; }

workload_run() {
  compressed_inputs_bench zstd-ms8 zstd || return 1
  target zstd-ms8 "twine-chain/zstd -dc" "$r_base" 1.3
  target_below zstd-ms8 "twine-chain/process substitutions" "$r_work" 1.0
}
