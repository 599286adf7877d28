# diff-last: diff-small's files with the last word of B's last pair
# changed: twine-diff must name that pair and its word and exit 1 (every
# round is checked), in the time it takes on identical files.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

. "$bench/lib/diff.sh"

quick_mib=8
workload_table=diff

workload_ready() { diff_ready; }

workload_run() {
  local same=-
  diff_inputs --last
  diff_bench diff-last || return 1
  target diff-last "twine-diff/cmp" "$r_cmp" 3
  # Against diff-small's time, when it ran in this benchmark.
  [ -n "${diff_median_of[diff-small]:-}" ] && [ "$t_diff" != - ] &&
    same=$(calc %.2f 'l / s' l="$t_diff" s="${diff_median_of[diff-small]}")
  target diff-last "time / diff-small's" "$same" 1.1
}
