# many-small: eight inputs of 1 x 1 grids (88-byte pairs), a million pairs
# in all; input i holds the steps i, i + 8, ..., ten pairs a step, as in
# many. twine-chain against cat of the eight and, in a few rounds, the
# chain of seven twine runs.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=0.25
workload_table=many

workload_run() {
  tool_rounds["runs"]=$runs_rounds_small
  turns_bench many-small chain cat runs || return 1
  pair_us_of["many-small"]=$pair_us
  target many-small "twine-chain/cat" "$r_cc" 1.5
  local chain_full_s=$chain_s
  startup_bench many-small || return 1
  net_pair_us_of["many-small"]=$(net_pair_us "$chain_full_s")
  if [ "$profile" -eq 1 ] && [ "$have_chain" -eq 1 ]; then
    chain_instructions_per_pair many-small || return 1
  else
    ipp="-"
  fi
  target many-small "instructions per pair (callgrind)" "$ipp" 400
  target many-small "write calls per pair (twine-chain)" "$wpp" 0.01
  target many-small "peak RSS MiB (twine-chain)" "$rss" 8
}
