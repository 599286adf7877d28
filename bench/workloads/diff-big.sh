# diff-big: big's first input (500 MiB of 64 KiB records, in merge order)
# compared with a copy of itself: twine-diff against cmp. The data records
# are read straight into twine-diff's buffers and compared there.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

. "$bench/lib/diff.sh"

quick_mib=32
workload_table=diff

workload_ready() { diff_ready; }

workload_run() {
  diff_inputs
  diff_bench diff-big || return 1
  target diff-big "twine-diff/cmp" "$r_cmp" 1.1
  target diff-big "peak RSS MiB (twine-diff)" "$rss" 8
}
