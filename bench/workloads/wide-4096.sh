# wide-4096: 4,096 inputs of 1 x 1 grids, 250 pairs each (about a million
# in all), taking turns a step (ten pairs) at a time. twine-chain against
# cat of the 4,096; then both on the smallest instance (ten pairs an input)
# for what each input costs before its pairs, and the time per pair with
# that start-up taken out against many-small's.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=0.0025
workload_table=many

# Open files twine-chain asks for: one per input and 14 more.
wide4096_files=$((4096 + 14))

workload_ready() {
  local hard
  hard=$(ulimit -Hn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt "$wide4096_files" ]; then
    echo "twine-chain needs $wide4096_files open files; the hard limit (ulimit -Hn) is $hard"
    return 1
  fi
}

workload_run() {
  turns_bench wide-4096 chain cat || return 1
  target wide-4096 "twine-chain/cat" "$r_cc" 2.0
  target wide-4096 "write calls per pair (twine-chain)" "$wpp" 0.01
  local chain_full_s=$chain_s
  startup_bench wide-4096 || return 1
  net_pair_us_of["wide-4096"]=$(net_pair_us "$chain_full_s")
  target wide-4096 "start-up us per input (twine-chain)" "$su_chain" 12 "(cat: $su_cat)"
  at_end wide4096_against_many_small
}

# The cost per pair, start-up taken out, must not grow much from 8 inputs
# to 4,096: against many-small's, both from this invocation.
wide4096_against_many_small() {
  local a=${net_pair_us_of[wide-4096]:--} b=${net_pair_us_of[many-small]:--} r=- why
  if [ "$a" != - ] && [ "$b" != - ]; then
    r=$(calc %.2f 'a / b' a="$a" b="$b")
    why="($a against $b us per pair)"
  else
    why="(needs twine-chain timed on many-small and wide-4096 in the same invocation)"
  fi
  target wide-4096 "net time per pair / many-small's" "$r" 1.6 "$why"
}
