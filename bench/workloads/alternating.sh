# alternating: two inputs of about a million 1 x 1 pairs each, A and B
# taking turns pair by pair within each step. twine against cat, dd and the
# pair-by-pair copy.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=4
workload_table=two_times

workload_run() {
  two_inputs_bench alternating || return 1
  target alternating "peak RSS MiB (twine)" "$rss" 8
  # One write call per pair; the listing's few lines come on top.
  target alternating "write calls per pair (twine)" "$wpp" 1.001
  target alternating "other calls per pair (twine)" "$opp" 0.02
}
