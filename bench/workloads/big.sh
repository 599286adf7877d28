# big: two inputs of 500 MiB of 128 x 64 grids, one value per 64-bit word
# (64 KiB data records). twine and twine-chain against cat, dd and the
# pair-by-pair copy;
# twine-dump --summary, which passes over the data records, against cat.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=32
workload_table=two_times

workload_run() {
  two_inputs_bench big --chain || return 1
  # The ratio measured before the small-record work: it must not grow.
  target big "twine/cat" "$r_cat" 1.55
  target big "twine-chain/cat" "$r_chain" 1.0
  target big "peak RSS MiB (twine)" "$rss" 8
  summary_bench big || return 1
  target big "twine-dump --summary/cat" "$r_sum" 0.1
}
