# big-to-zst: the two inputs of big (500 MiB of 64 KiB data records each)
# merged by twine-chain into a zstd file (-o OUT.rec.zst, level 3, a worker
# thread per processor), against zstd -T0 -3 of their plain merge and
# against twine-chain writing standard output into that zstd.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

# shellcheck source=bench/lib/compressed.sh
. "$bench/lib/compressed.sh"

quick_mib=32
workload_table=compressed

workload_ready() { compressed_ready zstd; }

workload_run() {
  compressed_output_bench big-to-zst || return 1
  target big-to-zst "twine-chain -o .zst/zstd -T0 -3" "$r_base" 1.2
  target_below big-to-zst "twine-chain/twine-chain | zstd" "$r_work" 1.0
}
