# split-mixed: the two inputs of mixed (250 MiB each of every kind, records
# from 8 bytes to 1 MiB), split by name into a file per name by twine-split,
# against cat of the two: the same bytes read and written once.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

quick_mib=24
workload_table=split

workload_ready() {
  [ -x "$split" ] || { echo "no twine-split binary at $split"; return 1; }
}

workload_run() {
  local r_cat c_cat files
  table_head split "$(printf '%s\n%s\n%s' \
    "split = twine-split --by name -d DIR A B, cat = cat A B. Times: medians of $rounds rounds;" \
    "ratios: medians of the per-round ratios, of elapsed and (cpu) of cpu time." \
    "$(printf '%-12s %7s %6s %8s %7s %11s %11s' workload "in MiB" files "split s" "cat s" split/cat \
      "cpu s/c")")"
  time_rounds split cat || return 1
  files=$(awk '/^ NAME / { n++ } END { print n + 0 }' "$scratch/listing")
  r_cat=$(calc %.2f r r="$(ratio split cat 3)")
  c_cat=$(calc %.2f r r="$(ratio split cat 4)")
  table_row split "$(printf '%-12s %7.0f %6d %8.3f %7.3f %11s %11s' split-mixed \
    "$(calc %.0f 'b / 1048576' b="$inputs_bytes")" "$files" "$(med split)" "$(med cat)" "$r_cat" \
    "$c_cat")"
  target split-mixed "twine-split/cat" "$r_cat" 1.2
}
