# The report: tables that the workload entries add rows to, printed at the
# end in the order they were first used; notes; and the targets block, one
# line per target with the measured value, the target and the verdict.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

table_order=()
declare -A table_head_text=() table_rows=()
notes=()
target_lines=()
targets_missed=0
targets_unjudged=0
end_hooks=()

# Sets a table's heading (explanation lines and the column header), once;
# later calls leave it as it is: table_head TABLE TEXT
table_head() {
  [ -n "${table_head_text[$1]+set}" ] && return 0
  table_order+=("$1")
  table_head_text[$1]=$2
  table_rows[$1]=""
}

# Adds a row to a table (one without a heading gets an empty one):
# table_row TABLE TEXT
table_row() {
  table_head "$1" ""
  table_rows[$1]+="$2"$'\n'
}

note() { notes+=("$1"); }

# Runs a function after the last workload, before the report is printed
# (for targets that compare workloads): at_end FUNCTION
at_end() {
  local f
  for f in "${end_hooks[@]}"; do [ "$f" = "$1" ] && return 0; done
  end_hooks+=("$1")
}

# Judges a target of the form "at most LIMIT" and adds its line to the
# targets block. A measured value of "-" (not measured this time) is listed
# as not judged, with DETAIL saying why.
# target WORKLOAD WHAT MEASURED LIMIT [DETAIL]
target() { judge_target "<=" "$@"; }

# The same for a target of the form "less than LIMIT" (a program that must
# beat another, where a tie is not enough).
# target_below WORKLOAD WHAT MEASURED LIMIT [DETAIL]
target_below() { judge_target "<" "$@"; }

# judge_target "<="|"<" WORKLOAD WHAT MEASURED LIMIT [DETAIL]
judge_target() {
  local op=$1 w=$2 what=$3 value=$4 limit=$5 detail=${6:-} verdict line
  if [ "$value" = "-" ] || [ "$value" = nan ]; then
    verdict="not judged"
    targets_unjudged=$((targets_unjudged + 1))
  elif { [ "$op" = "<" ] && below "$value" "$limit"; } || { [ "$op" = "<=" ] && at_most "$value" "$limit"; }; then
    verdict="met"
  else
    verdict="NOT MET"
    targets_missed=$((targets_missed + 1))
  fi
  printf -v line '%-12s %-36s %10s %8s  %-10s %s' "$w" "$what" "$value" "$op $limit" "$verdict" "$detail"
  target_lines+=("${line%"${line##*[! ]}"}")
}

# Prints every table that has rows.
print_tables() {
  local t
  for t in "${table_order[@]}"; do
    [ -n "${table_rows[$t]}" ] || continue
    echo
    echo "${table_head_text[$t]}"
    printf '%s' "${table_rows[$t]}"
  done
}

# The targets block and the closing line: print_targets QUICK FAILED
print_targets() {
  local quick=$1 failed=$2 line
  echo
  if [ ${#target_lines[@]} -gt 0 ]; then
    echo "Targets: each measured value against its target (<= at most, < less than the value shown)."
    [ "$quick" -eq 1 ] && echo "Quick sizes: start-up time weighs more there than at full size; judge by a full run."
    printf '%-12s %-36s %10s %8s  %s\n' workload measure measured target verdict
    for line in "${target_lines[@]}"; do echo "$line"; done
    echo
  fi
  for line in "${notes[@]}"; do echo "note: $line"; done
  if [ "$failed" -ne 0 ]; then
    echo "a run failed or wrote a WRONG output (see above)"
  elif [ ${#target_lines[@]} -gt 0 ]; then
    echo "targets: $((${#target_lines[@]} - targets_missed - targets_unjudged)) met," \
      "$targets_missed NOT MET, $targets_unjudged not judged"
  fi
}
