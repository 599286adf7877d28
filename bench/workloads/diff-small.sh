# diff-small: small's first input (about a million pairs of 8-byte data
# records, in merge order) compared with a copy of itself: twine-diff
# against cmp.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

. "$bench/lib/diff.sh"

quick_mib=8
workload_table=diff

workload_ready() { diff_ready; }

workload_run() {
  diff_inputs
  diff_bench diff-small || return 1
  target diff-small "twine-diff/cmp" "$r_cmp" 3
  target diff-small "peak RSS MiB (twine-diff)" "$rss" 8
}
