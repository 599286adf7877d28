# dups: two inputs of 100 MiB, most pairs in both (the copies in B are
# dropped, so the merge writes half the pairs the copies write). twine
# against cat, dd and the pair-by-pair copy.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=8
workload_table=two_times

workload_run() {
  two_inputs_bench dups || return 1
  target dups "peak RSS MiB (twine)" "$rss" 8
}
