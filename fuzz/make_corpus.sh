#!/usr/bin/env bash
# Builds the initial corpus of every fuzz target from the sample setup
# (qwdtool sample), the test fixtures and the inputs kept from earlier
# findings (tests/fixtures/fuzz/<target>/).
#
#   fuzz/make_corpus.sh QWDTOOL [OUT]    (OUT defaults to build-fuzz/corpus)
#
# Inputs that carry several files join them with "\0\0", as the targets expect.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qwdtool="${1:?usage: make_corpus.sh QWDTOOL [OUT]}"
out="${2:-$root/build-fuzz/corpus}"
fixtures="$root/tests/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

targets=(fuzz_read_ini fuzz_net_data fuzz_board_data fuzz_signatures fuzz_facemarks
         fuzz_id_list fuzz_index_log fuzz_cut_log fuzz_compose fuzz_fold fuzz_edit_file
         fuzz_archive_index fuzz_search_words fuzz_cut_journal fuzz_byte_find
         fuzz_line_fold)
for t in "${targets[@]}"; do
  rm -rf "${out:?}/$t"
  mkdir -p "$out/$t"
done

# put TARGET FILE... : one input made of the files joined by "\0\0", named
# by its content so that equal inputs are kept once.
put() {
  local t="$1"
  shift
  local dest="$work/input"
  : >"$dest"
  local first=1
  for f in "$@"; do
    [ $first = 1 ] || printf '\0\0' >>"$dest"
    first=0
    cat "$f" >>"$dest"
  done
  mv "$dest" "$out/$t/$(sha1sum "$dest" | cut -c1-16)"
}
# part STRING: a file holding STRING; prints its path.
part() {
  local f
  f="$(mktemp "$work/part.XXXXXX")"
  printf '%s' "$1" >"$f"
  echo "$f"
}
# to_utf8 IN OUT: the text in UTF-8 (files already in UTF-8 are kept as they are).
to_utf8() {
  if ! iconv -f UTF-8 -t UTF-8 "$1" >"$2" 2>/dev/null; then
    iconv -f CP932 -t UTF-8 -c "$1" >"$2" 2>/dev/null || cp "$1" "$2"
  fi
}
empty="$work/empty"
: >"$empty"

# Two sample setups: the usual one and a small one that mutates quickly.
"$qwdtool" sample "$work/sample" >/dev/null
"$qwdtool" sample --articles 4 "$work/small" >/dev/null
QWD_HOME="$work/sample" "$qwdtool" cut "$work/sample/log/RAW.LOG" >/dev/null 2>&1 || true

# Every folder that holds setup files: the samples and each fixture folder.
folders=("$work/sample" "$work/small")
while IFS= read -r d; do
  folders+=("$d")
done < <(find "$fixtures" -mindepth 1 -type d ! -path "$fixtures/fuzz*" | sort)

for d in "${folders[@]}"; do
  shopt -s nullglob nocaseglob
  for f in "$d"/*.INI; do put fuzz_read_ini "$f"; done
  for f in "$d"/BOARD*.DAT; do put fuzz_board_data "$f"; done
  for f in "$d"/SIGN*.DAT; do put fuzz_signatures "$f"; done
  for f in "$d"/FACE*.DAT; do put fuzz_facemarks "$f"; done
  for f in "$d"/IDLIST*.DAT; do put fuzz_id_list "$f"; done
  nets=("$d"/*.NET)
  logs=("$d"/*.LOG "$d"/log/*.LOG "$d"/cut/*.LOG "$d"/LOG*.TXT)
  boards=("$d"/BOARD*.DAT)
  board="${boards[0]:-$empty}"
  shopt -u nullglob nocaseglob
  for net in "${nets[@]}"; do
    put fuzz_net_data "$net" "$empty"
    for log in "${logs[@]}"; do
      # The net data with each kind of header line of the log.
      head -c 65536 "$log" | LC_ALL=C grep -a -m 8 -v '^ ' | head -n 8 >"$work/lines" || true
      while IFS= read -r line; do
        printf '%s' "$line" >"$work/line"
        put fuzz_net_data "$net" "$work/line"
      done <"$work/lines"
      put fuzz_index_log "$net" "$board" "$log"
      put fuzz_cut_log "$net" "$log"
      # The archive: a part of the log as a cut file, searched for a long
      # and a short word.
      head -c 16384 "$log" >"$work/cutpart"
      for w in 'モデム' 'ｶﾀｶﾅ re:' 'の'; do
        put fuzz_archive_index "$net" "$work/cutpart" "$empty" "$work/cutpart" "$(part "$w")" "$empty"
      done
    done
  done
  for log in "${logs[@]}"; do
    # Text for the fold and the editor: a part of each log, in its charset
    # and in UTF-8.
    head -c 4096 "$log" >"$work/part"
    to_utf8 "$work/part" "$work/utf8"
    for w in '@' '(' '"' $'\x02' $'\x7f'; do
      printf '%s' "$w" | cat - "$work/utf8" >"$work/fold"
      put fuzz_fold "$work/fold"
    done
    # Search words against lines of the log, in its charset (flag 0) and
    # in UTF-8 (flag 1), in pieces of several sizes.
    head -n 40 "$work/part" | tail -n 8 >"$work/lines"
    while IFS= read -r line; do
      printf '%s' "$line" >"$work/line"
      printf '%s' "$line" | iconv -f CP932 -t UTF-8 -c >"$work/uline" 2>/dev/null || true
      for q in 'モデム' 'ｶﾞ ＡＢＣ' '1'; do
        printf '\x06%s' "$q" >"$work/query"
        put fuzz_search_words "$work/query" "$work/line"
        printf '\x41%s' "$q" >"$work/query"
        put fuzz_search_words "$work/query" "$work/uline"
      done
      printf '\x0E' | cat - "$work/line" >"$work/fold"
      put fuzz_line_fold "$work/fold"
      printf '\x0F' | cat - "$work/uline" >"$work/fold"
      put fuzz_line_fold "$work/fold"
    done <"$work/lines"
    printf '0' | cat - "$work/part" >"$work/edit"
    put fuzz_edit_file "$work/edit"
    printf '1\xEF\xBB\xBF' | cat - "$work/utf8" >"$work/edit"
    put fuzz_edit_file "$work/edit"
    printf '1' | cat - "$work/utf8" >"$work/edit"
    put fuzz_edit_file "$work/edit"
  done
  # Composition: the templates of each net data file (in UTF-8, as they are
  # held in memory) with its signature file.
  shopt -s nullglob nocaseglob
  signs=("$d"/SIGN*.DAT)
  shopt -u nullglob nocaseglob
  sign="${signs[0]:-$empty}"
  for net in "${nets[@]}"; do
    to_utf8 "$net" "$work/net"
    while IFS= read -r entry; do
      code="$(part "${entry#*=}")"
      put fuzz_compose "$code" "$(part '/EX~\b')" "$(part $'> 引用です\r\n> 二行目\r\n')" \
        "$empty" "$empty" "$(part FREETALK)" "$(part '題名~です')" "$(part SMP01234)" \
        "$(part 山田太郎)" "$(part 1234)" "$(part 'Re:$')"
      put fuzz_compose "$code" "$(part '/EX~SOFTWARE')" "$(part $'本文\r\n')" "$sign" \
        "$(part autochange)" "$(part SOFTWARE)" "$(part 質問)" "$(part SMP00001)" \
        "$(part オフ書き太郎)" "$(part 000012)" "$(part 'Re:$')"
    done < <(grep -a -E '^(editcode|responcecode|defaultedit|defaultresponce|mailedit|mailresponce)=' \
      "$work/net" | tr -d '\r' | head -n 12)
  done
done

# Cut journals: of this version (@A, @N and @V stand for the ids and the
# temporary view log in the target's folder) and of the one before.
put fuzz_cut_journal "$(part $'QWD cut journal 2\nF @A 5 T_AB12.LOG\nW 14 T_AB12.LOG\n')"
put fuzz_cut_journal "$(part $'QWD cut journal 2\nN T_NEW1.LOG\nI @N T_NEW1.LOG\nW 9 T_NEW1.LOG\nV @V\n')"
put fuzz_cut_journal "$(part $'QWD cut journal 2\nF @A 5 T_AB12.LOG\nW 8 T_AB12.LOG\nW 14 T_AB12.LOG\nF 1 2 1 0 T_CD')"
put fuzz_cut_journal "$(part $'QWD cut journal 1\nF 5 T_AB12.LOG\nF -1 T_NEW1.LOG\nF 0 ../outside.txt\n')"

# The byte finder: a word's spellings (flags, count, each length and bytes)
# before CP932 text with lead-byte runs.
printf '\001\003\001e\002\202\205\002\207\204\201\202\202\205xxe\202e\r\n' > "$out/fuzz_byte_find/spellings"
printf '\000\002\003abc\001c%s' "$(printf 'ab%.0s' {1..40})abc" > "$out/fuzz_byte_find/ascii"
# Half-width kana with voiced marks, accents and bytes that do not decode,
# in CP932 and in UTF-8.
printf '\004\266\336\267\337A\201L\336\201\336\223\337\205\100\377' > "$out/fuzz_line_fold/marks"
printf '\005\357\275\266\357\276\236A\314\201\303\205\314\243\343\201\377\355\240\200' > "$out/fuzz_line_fold/marks-utf8"

# Inputs kept from findings.
for t in "${targets[@]}"; do
  if [ -d "$fixtures/fuzz/$t" ]; then
    find "$fixtures/fuzz/$t" -type f -exec cp {} "$out/$t/" \;
  fi
done

for t in "${targets[@]}"; do
  printf '%-16s %4d inputs\n' "$t" "$(find "$out/$t" -type f | wc -l)"
done
