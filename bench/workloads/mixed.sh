# mixed: two inputs of 250 MiB of every kind, records from 8 bytes to 1 MiB,
# packing densities 0 to 32, some names in both inputs with alternating
# levels. twine and twine-chain against cat, dd and the pair-by-pair copy.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=24
workload_table=two_times

workload_run() {
  two_inputs_bench mixed --chain || return 1
  target mixed "twine/cat" "$r_cat" 1.9
  target mixed "twine-chain/cat" "$r_chain" 1.0
  target mixed "peak RSS MiB (twine)" "$rss" 8
}
