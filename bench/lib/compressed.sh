# twine-chain on compressed files, shared by the entries of zstd-ms8,
# gzip-ms8, zstd-select and big-to-zst. Each workload times three programs
# side by side in the same rounds:
#
#   reading compressed inputs (compressed_inputs_bench):
#     zchain  twine-chain -o OUT [--name N] IN1.zst ... INn.zst
#     unpack  the command-line decompressor alone, METHOD -dc IN1 ... INn
#             to /dev/null: the floor
#     psub    the workaround without compressed inputs, twine-chain -o OUT
#             [--name N] <(METHOD -dc IN1) ... <(METHOD -dc INn)
#   writing a compressed output (compressed_output_bench):
#     zout    twine-chain -o OUT.rec.zst A B
#     pack    zstd -T0 -3 of the plain merge of A and B, made before the
#             rounds: the floor
#     pipe    the workaround, twine-chain -o - A B | zstd -T0 -3
#
# The compressed files are made once per workload with the command-line
# tools, outside the timing, and each is checked to decompress to its plain
# file; then the plain inputs are removed. Every merged output is checked:
# a plain one against the generator's expectation, a compressed one
# decompressed against the plain merge. Then twine-chain's peak memory, in
# KiB per input.
# shellcheck shell=bash disable=SC2034,SC2154
# (the globals used here are set by run.sh and the workload entries)

# The compressed inputs, how they were made, and the selection twine-chain
# is given (empty: the whole merge).
zin=()
zmethod=""
zselect=()

compressed_ready() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "no $tool (scripts/ensure-tools.sh installs it)"; return 1; }
  done
}

# Compresses every input of the current workload beside it with METHOD
# (zstd -3, or gzip at its default level), checks that each decompresses
# to its plain file, removes the plain files and makes the compressed ones
# the workload's inputs (those the rounds read into the page cache first).
# compress_inputs zstd|gzip
compress_inputs() {
  local f i t0 t1
  zmethod=$1
  zin=()
  t0=$(now_us)
  for f in "${inputs[@]}"; do
    case "$zmethod" in
      zstd) zstd -3 -q -f -o "$f.zst" "$f" ;;
      gzip) gzip -c "$f" >"$f.gz" ;;
    esac || { echo "run.sh: $zmethod failed on $f" >&2; return 1; }
    zin+=("$f.$([ "$zmethod" = zstd ] && echo zst || echo gz)")
  done
  t1=$(now_us)
  for ((i = 0; i < ${#inputs[@]}; i++)); do
    "$zmethod" -dc "${zin[i]}" | cmp -s - "${inputs[i]}" ||
      { echo "run.sh: ${zin[i]} does not decompress to ${inputs[i]}" >&2; return 1; }
  done
  rm -f "${inputs[@]}"
  inputs=("${zin[@]}")
  inputs_bytes=$(cat "${inputs[@]}" | wc -c)
  echo "  compressed with $zmethod$([ "$zmethod" = zstd ] && echo ' -3') in" \
    "$(calc %.1f '(t1 - t0) / 1e6' t0="$t0" t1="$t1") s: $(calc %.1f 'b / 1048576' b="$inputs_bytes") MiB"
}

# ---- the programs timed ----------------------------------------------------

run_zchain() {
  "$chain" -o "$scratch/out.rec" "${zselect[@]}" "${zin[@]}" >"$scratch/listing" 2>"$scratch/stderr"
}
run_unpack() { "$zmethod" -dc "${zin[@]}" >/dev/null 2>"$scratch/stderr"; }
# One process substitution per input, so that each decompressor runs in a
# process of its own as a shell user would write it; the wait reaps them
# within the timed run, so their cpu time counts here and not in the next
# tool's.
run_psub() {
  local subs="" i status=0
  for i in "${!zin[@]}"; do subs+=" <(\"\$zmethod\" -dc \"\${zin[$i]}\")"; done
  eval "\"\$chain\" -o \"\$scratch/out.rec\" \"\${zselect[@]}\" $subs" >"$scratch/listing" 2>"$scratch/stderr" ||
    status=$?
  wait
  return $status
}

# The plain merge of big-to-zst's two inputs, and where its compressed
# outputs go.
zplain=""
zout=""
run_zout() { "$chain" -o "$zout" "${zplain_inputs[@]}" >"$scratch/listing" 2>"$scratch/stderr"; }
run_pack() { zstd -T0 -3 -q -c "$zplain" >"$zout" 2>"$scratch/stderr"; }
run_pipe() {
  "$chain" -o - "${zplain_inputs[@]}" 2>"$scratch/listing" | zstd -T0 -3 -q -c >"$zout" 2>"$scratch/stderr"
}

# ---- their checks ----------------------------------------------------------

# The selection's expectation is under select_*, the whole merge's under
# expect_*.
check_zchain() { check_merge "$scratch/out.rec" "$scratch/expect" "$([ ${#zselect[@]} -gt 0 ] && echo select || echo expect)"; }
check_psub() { check_zchain; }
# The decompressor writes to /dev/null: its bytes were compared with the
# plain inputs before the rounds; here it must have said nothing.
check_unpack() {
  [ ! -s "$scratch/stderr" ] || { echo "$zmethod -dc said: $(head -n 3 "$scratch/stderr")"; return 1; }
}
# A compressed output must decompress to the plain merge; it is removed
# after the check, so that no run pays for replacing the last one's.
check_zfile() {
  local why=""
  zstd -dc -q "$zout" 2>/dev/null | cmp -s - "$zplain" || why="$zout does not decompress to the plain merge"
  rm -f "$zout"
  [ -z "$why" ] || { echo "$why"; return 1; }
}
check_zout() { check_zfile; }
check_pack() { check_zfile; }
check_pipe() { check_zfile; }

# ---- the benchmarks --------------------------------------------------------

compressed_heads() {
  table_head compressed "$(printf '%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s' \
    "Compressed files. Inputs: chain = twine-chain -o OUT IN1.zst ... INn.zst (or .gz; with" \
    "--name on zstd-select), base = zstd -dc (gzip -dc) of the n to /dev/null, workaround =" \
    "twine-chain -o OUT <(zstd -dc IN1.zst) ... <(zstd -dc INn.zst). Output (big-to-zst): chain" \
    "= twine-chain -o OUT.rec.zst A B, base = zstd -T0 -3 of the plain merge, workaround =" \
    "twine-chain -o - A B | zstd -T0 -3. in MiB: the inputs as read. Times: medians of $rounds" \
    "rounds; ratios: medians of the per-round ratios, of elapsed time and (cpu c/b) of cpu time." \
    "RSS: twine-chain's peak resident memory, one more run; KiB/in: that over the inputs." \
    "$(printf '%-12s %6s %7s %7s %8s %7s %8s %11s %12s %9s %8s %8s' workload inputs "in MiB" "out MiB" \
      "chain s" "base s" "work s" chain/base chain/work "cpu c/b" "RSS MiB" "KiB/in")")"
}

# Sets r_base, r_work (twine-chain over the floor and over the workaround)
# and rss_kib_in (twine-chain's peak RSS per input, KiB), "-" for what was
# not measured, and adds the workload's row. compressed_row WORKLOAD CHAIN BASE WORK KIB
compressed_row() {
  local w=$1 c=$2 b=$3 k=$4 kib=$5 n=${#zin[@]} out_bytes
  [ "$w" = big-to-zst ] && n=${#zplain_inputs[@]}
  r_base=$(calc %.2f r r="$(ratio "$c" "$b" 3)")
  r_work=$(calc %.2f r r="$(ratio "$c" "$k" 3)")
  rss_kib_in="-"
  local rss_mib="-"
  if [ "$kib" != - ]; then
    rss_kib_in=$(calc %.0f 'k / n' k="$kib" n="$n")
    rss_mib=$(calc %.1f 'k / 1024' k="$kib")
  fi
  out_bytes=${G[expect_bytes]}
  [ ${#zselect[@]} -gt 0 ] && out_bytes=${G[select_bytes]}
  table_row compressed "$(printf '%-12s %6d %7.1f %7.1f %8.3f %7.3f %8.3f %11s %12s %9.2f %8s %8s' "$w" "$n" \
    "$(calc %.2f 'b / 1048576' b="$inputs_bytes")" "$(calc %.2f 'b / 1048576' b="$out_bytes")" \
    "$(med "$c")" "$(med "$b")" "$(med "$k")" "$r_base" "$r_work" "$(ratio "$c" "$b" 4)" "$rss_mib" \
    "$rss_kib_in")"
}

# twine-chain on the current workload's inputs compressed with METHOD,
# against the decompressor alone and the process substitutions; with a
# name, twine-chain and the workaround take its pairs only.
# compressed_inputs_bench WORKLOAD zstd|gzip [NAME]
compressed_inputs_bench() {
  local w=$1 kib=- why
  r_base="-" r_work="-" rss_kib_in="-"
  zselect=()
  [ -n "${3:-}" ] && zselect=(--name "$3")
  compressed_heads
  compress_inputs "$2" || return 1
  if [ "$have_chain" -eq 0 ]; then
    echo "  no twine-chain at $chain (build it, or name one with --chain): timing $2 -dc only"
    note "$w: twine-chain not timed, no binary at $chain; its targets are not judged"
    time_rounds unpack || return 1
    return 0
  fi
  time_rounds zchain unpack psub || return 1
  rm -f "$scratch/out.rec"
  if [ "$profile" -eq 1 ]; then
    kib=$(peak_rss_kib "$chain" -o "$scratch/out.rec" "${zselect[@]}" "${zin[@]}") || return 1
    why=$(check_zchain) || { echo "run.sh: twine-chain wrote a WRONG output under /usr/bin/time: $why" >&2; return 1; }
    rm -f "$scratch/out.rec"
  fi
  compressed_row "$w" zchain unpack psub "$kib"
}

# twine-chain merging the current workload's two plain inputs into a zstd
# file, against zstd -T0 -3 of their plain merge and twine-chain piped
# into that. compressed_output_bench WORKLOAD
compressed_output_bench() {
  local w=$1 kib=- why
  r_base="-" r_work="-" rss_kib_in="-"
  zin=()
  zselect=()
  zplain_inputs=("${inputs[@]}")
  zplain=$scratch/merged.rec
  zout=$scratch/out.rec.zst
  compressed_heads
  if [ "$have_chain" -eq 0 ]; then
    echo "  no twine-chain at $chain (build it, or name one with --chain): nothing to time"
    note "$w: twine-chain not timed, no binary at $chain; its targets are not judged"
    return 0
  fi
  # The plain merge, checked against the generator, is what zstd compresses
  # and what every compressed output must decompress to.
  "$chain" -o "$zplain" "${inputs[@]}" >/dev/null 2>"$scratch/stderr" ||
    { echo "run.sh: twine-chain failed making the plain merge" >&2; cat "$scratch/stderr" >&2; return 1; }
  why=$(check_merge "$zplain" "$scratch/expect") || { echo "run.sh: the plain merge is WRONG: $why" >&2; return 1; }
  # The rounds read the merge into the page cache with the inputs.
  inputs+=("$zplain")
  time_rounds zout pack pipe || return 1
  if [ "$profile" -eq 1 ]; then
    kib=$(peak_rss_kib "$chain" -o "$zout" "${zplain_inputs[@]}") || return 1
    why=$(check_zfile) || { echo "run.sh: twine-chain wrote a WRONG output under /usr/bin/time: $why" >&2; return 1; }
  fi
  inputs=("${zplain_inputs[@]}")
  compressed_row "$w" zout pack pipe "$kib"
  rm -f "$zplain" "$zout"
}
