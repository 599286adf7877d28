# zstd-select: the eight inputs of select (64 KiB data records, each step
# of ten names), each compressed with zstd -3; twine-chain --name takes one
# name of the ten. Every byte must be decompressed to find the labels, so
# zstd -dc of the eight is the floor; the workaround reads each input
# through a process substitution.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

# shellcheck source=bench/lib/compressed.sh
. "$bench/lib/compressed.sh"

quick_mib=4
workload_table=compressed

workload_ready() { compressed_ready zstd; }

workload_run() {
  compressed_inputs_bench zstd-select zstd "${G[select_name]}" || return 1
  target zstd-select "twine-chain --name/zstd -dc" "$r_base" 1.1
  target_below zstd-select "twine-chain/process substitutions" "$r_work" 1.0
}
