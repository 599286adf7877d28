# The benchmark of twine-chain on inputs that take turns, shared by the
# entries of many, many-small and wide: twine-chain against cat of the
# inputs (the floor) and, where it is timed, the chain of twine runs through
# temporary files that twine-chain replaces; then the peak memory and system
# calls of twine-chain.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

turns_heads() {
  table_head many "$(printf '%s\n%s\n%s\n%s\n%s\n%s' \
    "Many inputs: chain = twine-chain -o OUT IN1 ... INn; cat = cat of the n inputs;" \
    "runs = the chain of n - 1 twine runs through temporary files (removed in the" \
    "timed run; at most $runs_rounds_small rounds on many-small, not run on wide). Times: medians" \
    "of $rounds rounds; ratios: medians of the per-round ratios, of elapsed time and" \
    "(cpu c/cat) of cpu time. chain us/p: twine-chain's elapsed time per pair." \
    "$(printf '%-12s %6s %7s %8s %7s %8s %10s %11s %9s %10s %10s' workload inputs "out MiB" "chain s" \
      "cat s" "runs s" chain/cat chain/runs runs/cat "cpu c/cat" "chain us/p")")"
  [ "$profile" -eq 1 ] || return 0
  table_head many_use "$(printf '%s\n%s\n%s\n%s\n%s' \
    "twine-chain under /usr/bin/time: peak resident memory (on many also with the" \
    "inputs at a quarter of their size: quarter, full); under strace -c -f: system" \
    "calls per pair written (* = traced on an instance of about $trace_pairs_max pairs" \
    "of the same shape); user us/p: user time per pair, median of the timed rounds." \
    "$(printf '%-12s %6s %12s %12s %9s %10s %10s %10s' workload inputs "MiB/input" "RSS MiB" pairs \
      "writes/p" "other/p" "user us/p")")"
}

# Rounds in which many-small times the chain of seven twine runs: each of
# its rounds writes the pairs four times over, one write call per pair.
runs_rounds_small=3

# Peak resident memory of twine-chain on the files given, in MiB, its
# output checked against EXPECT: chain_rss EXPECT FILE...
chain_rss() {
  local expect=$1
  shift
  peak_rss "$scratch/out.rec" "$expect" "$chain" -o "$scratch/out.rec" "$@"
}

# twine-chain's peak memory with the inputs of the current workload at a
# quarter of their size: sets rss_q.
chain_rss_quarter() {
  local w=$1 quarter=$scratch/quarter mib q_inputs=() name
  mib=$(calc %.4f 'b / 1048576 / 4' b="${G[bytes_${names[0]}]}")
  mkdir -p "$quarter"
  "$gen" generate "$w" "$quarter" "$mib" >"$quarter/expect" || return 1
  for name in "${names[@]}"; do q_inputs+=("$quarter/$name.rec"); done
  rss_q=$(chain_rss "$quarter/expect" "${q_inputs[@]}") || return 1
  rm -rf "$quarter"
}

# Times the tools given (of chain, cat, runs) on the current workload's
# inputs and adds its rows to the tables; with --quarter, also measures the
# peak memory at a quarter of the size. Without a twine-chain binary, times
# the baselines only. Sets, for the entry's targets (each "-" when not
# measured): r_cc (median chain/cat), r_cr (chain/runs), pair_us
# (twine-chain's median elapsed time per pair, microseconds), rss and rss_q
# (MiB), wpp and opp (calls per pair), chain_s (twine-chain's median
# elapsed seconds). Fails when a run failed or an output
# was wrong. turns_bench WORKLOAD [--quarter] TOOL...
turns_bench() {
  local w=$1 quarter=0 tools=() tool n=${#inputs[@]}
  shift
  [ "${1:-}" = --quarter ] && { quarter=1; shift; }
  r_cc="-" r_cr="-" pair_us="-" chain_s="-" rss="-" rss_q="-" wpp="-" opp="-" wpp_mark=""
  for tool in "$@"; do
    if [ "$tool" = chain ] && [ "$have_chain" -eq 0 ]; then
      echo "  no twine-chain at $chain (build it, or name one with --chain): timing the baselines only"
      note "$w: twine-chain not timed, no binary at $chain; its targets are not judged"
      continue
    fi
    tools+=("$tool")
  done
  turns_heads
  time_rounds "${tools[@]}" || return 1

  local t_chain=- t_cat t_runs=- r_rc=- c_cc=- upp=- has_runs=0
  t_cat=$(calc %.3f t t="$(med cat)")
  [[ " ${tools[*]} " == *" runs "* ]] && has_runs=1
  if [ $has_runs -eq 1 ]; then
    t_runs=$(calc %.3f t t="$(med runs)")
    r_rc=$(calc %.2f r r="$(ratio runs cat 3)")
  fi
  if [ "$have_chain" -eq 1 ]; then
    t_chain=$(calc %.3f t t="$(med chain)")
    r_cc=$(calc %.2f r r="$(ratio chain cat 3)")
    c_cc=$(calc %.2f r r="$(ratio chain cat 4)")
    [ $has_runs -eq 1 ] && r_cr=$(calc %.2f r r="$(ratio chain runs 3)")
    pair_us=$(calc %.3f 't * 1e6 / p' t="$(med chain)" p="${G[expect_pairs]}")
    chain_s=$(med chain)
    upp=$(calc %.3f u u="$(user_per_pair chain "${G[expect_pairs]}")")
  fi
  table_row many "$(printf '%-12s %6d %7.0f %8s %7s %8s %10s %11s %9s %10s %10s' "$w" "$n" \
    "$(calc %.0f 'b / 1048576' b="${G[expect_bytes]}")" "$t_chain" "$t_cat" "$t_runs" "$r_cc" "$r_cr" \
    "$r_rc" "$c_cc" "$pair_us")"
  rm -f "$scratch/out.rec" "$scratch"/t*.rec
  [ "$profile" -eq 1 ] && [ "$have_chain" -eq 1 ] || return 0

  local mib rss_text
  mib=$(calc %.3g 'b / 1048576' b="${G[bytes_${names[0]}]}")
  rss=$(chain_rss "$scratch/expect" "${inputs[@]}") || return 1
  rss_text=$rss
  if [ $quarter -eq 1 ]; then
    chain_rss_quarter "$w" || return 1
    rss_text="$rss_q, $rss"
    mib="$(calc %.3g 'm / 4' m="$mib"), $mib"
  fi
  profile_calls "$w" chain || return 1
  table_row many_use "$(printf '%-12s %6d %12s %12s %9d %10s %10s %10s' "$w" "$n" "$mib" "$rss_text" \
    "${G[expect_pairs]}" "$wpp$wpp_mark" "$opp" "$upp")"
}

# twine-chain and cat side by side on the smallest instance of the current
# workload (one step, ten pairs, in each input): what a run costs before
# its pairs, per input. Sets su_chain and su_cat (elapsed microseconds per
# input, medians of the rounds), startup_s (twine-chain's median elapsed
# seconds) and startup_pairs; "-" without a twine-chain. Restores the
# workload's own inputs afterwards. startup_bench WORKLOAD
startup_bench() {
  local w=$1 dir=$scratch/startup n=${#inputs[@]}
  local saved=("${inputs[@]}") saved_bytes=$inputs_bytes
  su_chain="-" su_cat="-" startup_s="-" startup_pairs="-"
  [ "$have_chain" -eq 1 ] || return 0
  smallest_instance "$w" "$dir" || return 1
  cp "$scratch/expect" "$scratch/expect.full"
  cp "$dir/expect" "$scratch/expect"
  inputs=("${small_inputs[@]}")
  inputs_bytes=$(cat "${inputs[@]}" | wc -c)
  echo "  start-up: the smallest instance, $small_pairs pairs in $n inputs"
  time_rounds chain cat || return 1
  su_chain=$(calc %.1f 't * 1e6 / n' t="$(med chain)" n="$n")
  su_cat=$(calc %.1f 't * 1e6 / n' t="$(med cat)" n="$n")
  startup_s=$(med chain)
  startup_pairs=$small_pairs
  inputs=("${saved[@]}")
  inputs_bytes=$saved_bytes
  mv "$scratch/expect.full" "$scratch/expect"
  rm -rf "$dir" "$scratch/out.rec"
  table_head startup "$(printf '%s\n%s\n%s' \
    "Start-up: twine-chain and cat on the smallest instance of a workload (one step of" \
    "ten pairs in each input), elapsed time per input, medians of $rounds rounds." \
    "$(printf '%-12s %6s %8s %14s %12s' workload inputs pairs "chain us/in" "cat us/in")")"
  table_row startup "$(printf '%-12s %6d %8d %14s %12s' "$w" "$n" "$small_pairs" "$su_chain" "$su_cat")"
}

# twine-chain's elapsed time per pair with the start-up taken out: the
# median time of the whole run less that of the smallest instance, over the
# pairs between (microseconds). net_pair_us WORKLOAD_SECONDS
net_pair_us() {
  if [ "$startup_s" = - ] || [ "$1" = - ]; then echo -; return 0; fi
  calc %.4f '(t - s) * 1e6 / (p - q)' t="$1" s="$startup_s" p="${G[expect_pairs]}" q="$startup_pairs"
}
