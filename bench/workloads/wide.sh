# wide: 512 inputs of 1 x 1 grids, 256,000 pairs in all, taking turns a
# step (ten pairs) at a time. twine-chain against cat of the 512; the chain
# of 511 twine runs is too slow to time.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=0.0025
workload_table=many

# Open files twine-chain asks for: one per input and 13 more (standard
# streams, output, listing and a margin).
wide_files=$((512 + 13))

# twine-chain raises its soft limit on open files itself, up to the hard
# limit; the hard limit must leave room for the 512 inputs. Prints why not
# and fails when it does not.
workload_ready() {
  local hard
  hard=$(ulimit -Hn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt "$wide_files" ]; then
    echo "twine-chain needs $wide_files open files; the hard limit (ulimit -Hn) is $hard"
    return 1
  fi
}

workload_run() {
  local soft
  soft=$(ulimit -Sn)
  if [ "$soft" != unlimited ] && [ "$soft" -lt "$wide_files" ]; then
    note "wide: the soft open-file limit is $soft; twine-chain raises its own to the hard limit"
  fi
  turns_bench wide chain cat || return 1
  pair_us_of["wide"]=$pair_us
  target wide "twine-chain/cat" "$r_cc" 2.0
  target wide "write calls per pair (twine-chain)" "$wpp" 0.01
  target wide "peak RSS MiB (twine-chain)" "$rss" 64
  at_end wide_against_many_small
}

# The cost per pair must not grow much with the number of inputs: wide's
# elapsed time per pair against many-small's, both from this invocation.
wide_against_many_small() {
  local a=${pair_us_of[wide]:--} b=${pair_us_of[many-small]:--} r=- why=""
  if [ "$a" != - ] && [ "$b" != - ]; then
    r=$(calc %.2f 'a / b' a="$a" b="$b")
    why="($a against $b us per pair)"
  else
    why="(needs twine-chain timed on many-small and wide in the same invocation)"
  fi
  target wide "time per pair / many-small's" "$r" 3 "$why"
}
