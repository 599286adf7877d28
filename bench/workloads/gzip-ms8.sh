# gzip-ms8: the eight inputs of many-small (88-byte pairs, a million in
# all, taking turns a step at a time), each compressed with gzip.
# twine-chain on the eight against gzip -dc of them and against
# twine-chain reading each through a process substitution.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

# shellcheck source=bench/lib/compressed.sh
. "$bench/lib/compressed.sh"

quick_mib=0.25
workload_table=compressed

workload_ready() { compressed_ready gzip; }

workload_run() {
  compressed_inputs_bench gzip-ms8 gzip || return 1
  target gzip-ms8 "twine-chain/gzip -dc" "$r_base" 1.2
  target_below gzip-ms8 "twine-chain/process substitutions" "$r_work" 1.0
}
