# small: two inputs of about a million 1 x 1 pairs each (8-byte data
# records), whole time steps taking turns between A and B. twine against
# cat, dd and the pair-by-pair copy.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=4
workload_table=two_times

workload_run() {
  two_inputs_bench small || return 1
  # twine's own work per pair on top of the write call each pair costs.
  target small "twine/pairs" "$r_pairs" 1.05
  target small "peak RSS MiB (twine)" "$rss" 8
  # One write call per pair; the listing's few lines come on top.
  target small "write calls per pair (twine)" "$wpp" 1.001
  target small "other calls per pair (twine)" "$opp" 0.02
}
