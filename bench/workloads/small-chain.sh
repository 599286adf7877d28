# small-chain: the two inputs of small (about a million 1 x 1 pairs each,
# whole steps taking turns), merged by twine-chain and by twine, with cat
# as the floor.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=1
workload_table=small_chain

small_chain_heads() {
  table_head small_chain "$(printf '%s\n%s\n%s\n%s' \
    "Two inputs, two merges: chain = twine-chain -o OUT A B, twine = twine A B OUT," \
    "cat = cat A B. Times: medians of $rounds rounds; ratios: medians of the per-round" \
    "ratios, of elapsed time and (cpu c/t) of cpu time." \
    "$(printf '%-12s %7s %8s %8s %7s %12s %10s %10s %9s' workload "out MiB" "chain s" "twine s" "cat s" \
      chain/twine chain/cat twine/cat "cpu c/t")")"
  [ "$profile" -eq 1 ] || return 0
  table_head small_chain_use "$(printf '%s\n%s\n%s\n%s' \
    "Each merge of small-chain once more under /usr/bin/time (peak resident memory)" \
    "and strace -c -f (calls per pair written; * = traced on an instance of about" \
    "$trace_pairs_max pairs); user us/p: user time per pair, median of the timed rounds." \
    "$(printf '%-12s %-12s %9s %8s %10s %10s %10s' workload program pairs "RSS MiB" "writes/p" "other/p" \
      "user us/p")")"
}

# Peak memory, calls per pair and user time per pair of one merge program,
# as a row of small_chain_use: small_chain_profile twine|chain
small_chain_profile() {
  local prog=$1 name=twine r upp
  local out=$scratch/out.rec expect=$scratch/expect
  if [ "$prog" = chain ]; then
    name=twine-chain
    r=$(peak_rss "$out" "$expect" "$chain" -o "$out" "${inputs[@]}") || return 1
  else
    r=$(peak_rss "$out" "$expect" "$twine" "${inputs[@]}" "$out") || return 1
  fi
  profile_calls small-chain "$prog" || return 1
  upp=$(user_per_pair "$prog" "${G[expect_pairs]}")
  table_row small_chain_use "$(printf '%-12s %-12s %9d %8s %10s %10s %10.3f' small-chain "$name" \
    "${G[expect_pairs]}" "$r" "$wpp$wpp_mark" "$opp" "$upp")"
  [ "$prog" = chain ] && chain_wpp=$wpp
  return 0
}

workload_run() {
  local r_ct=- r_cc=- r_tc c_ct=- t_chain=-
  chain_wpp=-
  small_chain_heads
  if [ "$have_chain" -eq 0 ]; then
    echo "  no twine-chain at $chain (build it, or name one with --chain): timing twine and cat only"
    note "small-chain: twine-chain not timed, no binary at $chain; its targets are not judged"
    time_rounds twine cat || return 1
  else
    time_rounds chain twine cat || return 1
    t_chain=$(calc %.3f t t="$(med chain)")
    r_ct=$(calc %.2f r r="$(ratio chain twine 3)")
    r_cc=$(calc %.2f r r="$(ratio chain cat 3)")
    c_ct=$(calc %.2f r r="$(ratio chain twine 4)")
  fi
  r_tc=$(calc %.2f r r="$(ratio twine cat 3)")
  table_row small_chain "$(printf '%-12s %7.0f %8s %8.3f %7.3f %12s %10s %10s %9s' small-chain \
    "$(calc %.0f 'b / 1048576' b="${G[expect_bytes]}")" "$t_chain" "$(med twine)" "$(med cat)" \
    "$r_ct" "$r_cc" "$r_tc" "$c_ct")"
  if [ "$profile" -eq 1 ]; then
    [ "$have_chain" -eq 1 ] && { small_chain_profile chain || return 1; }
    small_chain_profile twine || return 1
  fi
  target small-chain "twine-chain/twine" "$r_ct" 0.25
  target small-chain "twine-chain/cat" "$r_cc" 1.5
  target small-chain "write calls per pair (twine-chain)" "$chain_wpp" 0.01
}
