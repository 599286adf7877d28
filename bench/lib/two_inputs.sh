# The benchmark of twine on two inputs, shared by the entries of the
# two-input workloads: twine against cat (the floor), dd in 128 KiB blocks
# and the pair-by-pair copy, then peak memory and system calls of twine;
# and twine-dump --summary against cat.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

two_inputs_heads() {
  table_head two_times "$(printf '%s\n%s\n%s' \
    "Times: medians of $rounds rounds. Ratios: medians of the per-round ratios, of" \
    "elapsed time and of cpu time (user + system). pairs: the pair-by-pair copy." \
    "$(printf '%-12s %7s %8s %7s %7s %8s %10s %9s %12s %10s %12s' workload "out MiB" "twine s" "cat s" \
      "dd s" "pairs s" twine/cat twine/dd twine/pairs "cpu t/cat" "cpu t/pairs")")"
  [ "$profile" -eq 1 ] || return 0
  table_head two_use "$(printf '%s\n%s\n%s\n%s\n%s' \
    "One more twine run each under /usr/bin/time (peak resident memory) and" \
    "strace -c -f (system calls per pair written: write calls, all other calls;" \
    "* = traced on an instance of about $trace_pairs_max pairs of the same shape)." \
    "user us/p: twine's user time per pair written, median of the timed rounds." \
    "$(printf '%-12s %9s %8s %10s %10s %10s' workload pairs "RSS MiB" "writes/p" "other/p" "user us/p")")"
}

# Times twine and the three copies on the current workload's two inputs and
# adds its rows to the tables; with --chain, twine-chain on the same inputs
# too, in the same rounds. Sets, for the entry's targets, r_cat (median
# twine/cat), r_pairs (twine/pairs), r_chain (twine-chain/cat, with
# --chain) and, with profiling on, rss (MiB), wpp and opp (calls per
# pair); "-" for what was not measured. Fails when a run failed or an
# output was wrong. two_inputs_bench WORKLOAD [--chain]
two_inputs_bench() {
  local w=$1 t_twine t_cat t_dd t_pairs r_dd c_cat c_pairs upp tools=(twine cat dd pairs)
  r_cat="-" r_pairs="-" r_chain="-" rss="-" wpp="-" opp="-" wpp_mark=""
  [ "${2:-}" = --chain ] && [ "$have_chain" -eq 1 ] && tools+=(chain)
  two_inputs_heads
  time_rounds "${tools[@]}" || return 1
  rm -f "$scratch/out.rec"

  t_twine=$(med twine); t_cat=$(med cat); t_dd=$(med dd); t_pairs=$(med pairs)
  r_cat=$(calc %.2f r r="$(ratio twine cat 3)")
  r_dd=$(ratio twine dd 3); r_pairs=$(calc %.3f r r="$(ratio twine pairs 3)")
  c_cat=$(ratio twine cat 4); c_pairs=$(ratio twine pairs 4)
  upp=$(user_per_pair twine "${G[expect_pairs]}")
  table_row two_times "$(printf '%-12s %7.0f %8.3f %7.3f %7.3f %8.3f %10.2f %9.2f %12.2f %10.2f %12.2f' "$w" \
    "$(calc %.0f 'b / 1048576' b="${G[expect_bytes]}")" "$t_twine" "$t_cat" "$t_dd" "$t_pairs" \
    "$r_cat" "$r_dd" "$r_pairs" "$c_cat" "$c_pairs")"

  if [[ " ${tools[*]} " == *" chain "* ]]; then
    r_chain=$(calc %.2f r r="$(ratio chain cat 3)")
    table_head two_chain "$(printf '%s\n%s' \
      "twine-chain -o OUT A B in the same rounds: median time and per-round ratio to cat A B." \
      "$(printf '%-12s %8s %7s %10s %10s' workload "chain s" "cat s" chain/cat "cpu c/cat")")"
    table_row two_chain "$(printf '%-12s %8.3f %7.3f %10s %10.2f' "$w" "$(med chain)" "$t_cat" "$r_chain" \
      "$(ratio chain cat 4)")"
  fi
  [ "$profile" -eq 1 ] || return 0
  rss=$(peak_rss "$scratch/out.rec" "$scratch/expect" "$twine" "${inputs[@]}" "$scratch/out.rec") || return 1
  profile_calls "$w" twine || return 1
  table_row two_use "$(printf '%-12s %9d %8s %10s %10s %10.3f' "$w" "${G[expect_pairs]}" "$rss" "$wpp$wpp_mark" \
    "$opp" "$upp")"
}

# Times twine-dump --summary of the current workload's inputs against cat of
# them, side by side, and adds its row to the table. Sets r_sum, the median
# per-round ratio summary/cat. summary_bench WORKLOAD
summary_bench() {
  local w=$1
  r_sum="-"
  table_head summary_times "$(printf '%s\n%s\n%s' \
    "twine-dump --summary of the inputs (labels read, data records passed over) against" \
    "cat of them; times: medians of $rounds rounds, ratio: median of the per-round ratios." \
    "$(printf '%-12s %8s %10s %7s %12s' workload "in MiB" "summary s" "cat s" summary/cat)")"
  time_rounds summary cat || return 1
  rm -f "$scratch/out.rec" "$scratch/summary"
  r_sum=$(calc %.3f r r="$(ratio summary cat 3)")
  table_row summary_times "$(printf '%-12s %8.0f %10.4f %7.3f %12s' "$w" \
    "$(calc %.0f 'b / 1048576' b="$inputs_bytes")" "$(med summary)" "$(med cat)" "$r_sum")"
}
