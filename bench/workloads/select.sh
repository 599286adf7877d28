# select: eight inputs of 64 MiB of 128 x 64 grids taking turns a step at a
# time, as in many, but each step of ten names at one level; twine-chain
# --name WIND takes one name of the ten. Against cat of the eight: the
# selection must cost less than reading the inputs whole, since nine pairs
# in ten need not be copied.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=4
workload_table=select

workload_run() {
  local r=- t_sel=- c=-
  table_head select "$(printf '%s\n%s\n%s\n%s' \
    "Selection: select = twine-chain -o OUT --name ${G[select_name]} IN1 ... IN8 (one name of ten," \
    "its output checked against the generator's checksum of that name's pairs); cat = cat of" \
    "the eight. Times: medians of $rounds rounds; ratios: medians of the per-round ratios." \
    "$(printf '%-12s %9s %9s %8s %7s %11s %11s' workload "in MiB" "out MiB" "select s" "cat s" \
      select/cat "cpu s/cat")")"
  if [ "$have_chain" -eq 0 ]; then
    echo "  no twine-chain at $chain (build it, or name one with --chain): timing cat only"
    note "select: twine-chain not timed, no binary at $chain; its target is not judged"
    time_rounds cat || return 1
  else
    time_rounds select cat || return 1
    t_sel=$(calc %.3f t t="$(med select)")
    r=$(calc %.2f r r="$(ratio select cat 3)")
    c=$(calc %.2f r r="$(ratio select cat 4)")
  fi
  table_row select "$(printf '%-12s %9.0f %9.1f %8s %7.3f %11s %11s' select \
    "$(calc %.0f 'b / 1048576' b="$inputs_bytes")" "$(calc %.1f 'b / 1048576' b="${G[select_bytes]}")" \
    "$t_sel" "$(med cat)" "$r" "$c")"
  target select "twine-chain --name (1 of 10)/cat" "$r" 0.3
}
