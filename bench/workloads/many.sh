# many: eight inputs of 64 MiB of 128 x 64 grids; input i holds the steps
# i, i + 8, i + 16, ..., so the merge takes the inputs in turn, a step (ten
# pairs) at a time. twine-chain against cat of the eight and the chain of
# seven twine runs.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=4
workload_table=many

workload_run() {
  turns_bench many --quarter chain cat runs || return 1
  target many "twine-chain/cat" "$r_cc" 1.0
  target many "twine-chain/runs of twine" "$r_cr" 0.3
  target many "peak RSS MiB (twine-chain)" "$rss" 32
  # Flat: the memory does not grow with the inputs' size.
  local growth=-
  [ "$rss" != - ] && growth=$(calc %.2f 'f / q' f="$rss" q="$rss_q")
  target many "peak RSS full size / quarter size" "$growth" 1.1
}
