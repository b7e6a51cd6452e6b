#!/usr/bin/env bash
# What a sysop feeds GRINJOKE import and what check then says: Debian's collections, a
# Latin-1 file, a named pipe whose writer comes late, a sparse file of 4 GB, a line of 1 MiB;
# the bytes of names and settings that would steer a terminal; check's summary per file and
# the temporary files a killed writer leaves.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
: "${GRINJOKE:?path of the built GRINJOKE}"
FIXTURES="$HERE/../fixtures"
e2e_begin

# A demo board whose settings are right: its stored total is the count.
good_board() {
  local dir
  dir=$(new_board)
  printf '%s\r\n' "E2E BBS" JOKES.DAT "Pat Sysop" GRINSC01.RBO " $(($(wc -l <"$dir/JOKES.DAT") / 2)) " \
    LOGON.RBO >"$dir/GRINV101.CFG"
  echo "$dir"
}
# no_bytes_in TEXT FROM TO: true when no byte of the text lies between the two (octal) bytes.
no_bytes_in() { ! LC_ALL=C grep -q "[$(printf "\\$2")-$(printf "\\$3")]" <<<"$1"; }

echo "-- Debian's Spanish computing collection (fortunes-es) and German jokes (fortunes-de)"
informatica=/usr/share/games/fortunes/es/informatica.fortunes
board=$(good_board)
joke "$board" import --dry-run --list "$informatica"
status_is "informatica: read whole, no joke among its records" 1
line=$(grep -n '^Multitarea: Dos' "$informatica" | cut -d: -f1)
has_out "a saying signed '-- Yo.' is no joke" \
  "informatica.fortunes:$line: skipped: a quotation and its author (--), not a question and an answer"
no_out "no joke has an author's line for an answer" " / -- "
no_out "no saying is taken for a question" ": joke: Multitarea"
check "every joke taken asks" test -z "$(grep ': joke: ' <<<"$OUT" | grep -v '? / ')"
joke "$board" import --dry-run --list --any-pair "$informatica"
has_out "--any-pair takes any two lines" ": joke: Multitarea: Dos o más programas pueden fallar simultáneamente. / -- Yo."
german=/usr/share/games/fortunes/de/witze
board=$(good_board)
joke "$board" import --dry-run --list "$german"
check "Debian's German witze: riddles without prefixes are taken" \
  grep -qF ': joke: Was ist gelb und flattert im Wind? / - Eine Fahnane' <<<"$OUT"

echo "-- a Latin-1 collection"
board=$(good_board)
cp "$board/JOKES.DAT" "$E2E_ROOT/jokes.before"
iconv -f UTF-8 -t LATIN1 "$FIXTURES/fragen.u8" >"$board/fragen.l1"
joke "$board" import fragen.l1
status_is "Latin-1 without --encoding is refused" 2
has_err "the byte, its place and the encodings are named" \
  "fragen.l1:1: not UTF-8 (byte 0xFC at column 14): name its encoding with --encoding latin1 (ISO-8859-1), cp1252 (Windows) or cp437"
check "a refused import writes nothing" cmp -s "$E2E_ROOT/jokes.before" "$board/JOKES.DAT"
joke "$board" import --encoding latin1 fragen.l1
status_is "with --encoding latin1" 0
has_out "its jokes are added" "JOKES.DAT: 2 jokes added, 1 skipped"
check "ü is stored as its CP437 byte" grep -q "$(printf '^Was ist gr\201n und klopft an die T\201r?\r$')" "$board/JOKES.DAT"
joke "$board" check
status_is "check after the import" 0
# A GrInBoX database is CP437 text: exported as it is, it comes back only as cp437.
joke "$board" export
printf '%s\n' "$OUT" >"$board/export.txt"
joke "$board" import export.txt
status_is "a CP437 export read as UTF-8 is refused" 2
has_err "cp437 is named" "cp437 (DOS, a GrInBoX database)"
joke "$board" import --encoding cp437 export.txt
status_is "a CP437 export with --encoding cp437" 0
has_out "every joke is there already" "JOKES.DAT: 0 jokes added, $(($(wc -l <"$board/JOKES.DAT") / 2)) skipped"

echo "-- a named pipe whose writer opens it late"
board=$(good_board)
mkfifo "$board/jokes.fifo"
(cd "$board" && exec "$GRINJOKE" import --list jokes.fifo >"$E2E_ROOT/fifo.out" 2>&1) &
pid=$!
# has_open PID NAME: the process holds a file of that name open.
has_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF -- "$2"; }
check "the import opens the pipe" wait_until has_open "$pid" jokes.fifo
check "and waits for its writer instead of ending" kill -0 "$pid"
check "the late writer is read (it does not block)" \
  timeout 10 sh -c "printf 'Why is the pipe late?\nIts writer overslept.\n%%\n' >'$board/jokes.fifo'"
wait_until -t 10 process_gone "$pid"
wait "$pid"; status=$?
check "the import ends with status 0 ($status)" test "$status" = 0
check "the writer's joke is added" grep -qF "JOKES.DAT: 1 joke added, 0 skipped" "$E2E_ROOT/fifo.out"
check "it is in the database" grep -q "^Why is the pipe late?"$'\r'"\$" "$board/JOKES.DAT"

echo "-- a sparse file of 4 GB"
board=$(good_board)
truncate -s 4G "$board/sparse.txt"
joke "$board" import --dry-run sparse.txt
status_is "refused" 2
has_err "for its size, before a byte is read" \
  "sparse.txt: 4294967296 bytes, more than the 16 MiB an import reads from one input"
rm -f "$board/sparse.txt"

echo "-- a line of 1 MiB, and where a NUL byte is"
board=$(good_board)
{
  printf 'Q: Why is this answer so long?\nA: '
  head -c 1048576 /dev/zero | tr '\0' x
  printf '\n%%\nQ: And this one?\nA: Short.\n%%\n'
} >"$board/long.txt"
joke "$board" import long.txt
status_is "the file is read" 0
has_out "the long part is told with its true length" "long.txt:1: skipped: answer of 1048577 bytes, over 74 characters"
has_out "the next record is taken" "JOKES.DAT: 1 joke added, 1 skipped"
OUT=$(printf 'Q: Why?\nA: So.\n\0' | (cd "$board" && "$GRINJOKE" import --dry-run - 2>&1))
check "a NUL after a line end is on the next line" grep -qF "standard input:3: a NUL byte" <<<"$OUT"
OUT=$(printf '\0' | (cd "$board" && "$GRINJOKE" import --dry-run - 2>&1))
check "a NUL first is on line 1" grep -qF "standard input:1: a NUL byte" <<<"$OUT"

echo "-- bytes that would steer the terminal"
# 0x9B is the CSI of 8-bit terminals; C2 9B the same in UTF-8; E2 80 AE turns the text
# right to left; C3 84 (Ä) holds the C1 byte 0x84 that a single-byte terminal acts on.
board=$(good_board)
name=$(printf 'A\2332J\342\200\256\303\204.RBO')
printf '%s\r\n' "E2E BBS" JOKES.DAT "Pat Sysop" "$name" " 121 " LOGON.RBO >"$board/GRINV101.CFG"
# The door's reason line without its time and board folder in front.
bare_reason() { sed -E 's#^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [+-][0-9]{4} GRINV101: /[^:]*: #GRINV101: #'; }
reason=$(cd "$board" && LC_ALL=C.UTF-8 "$GRINV101" </dev/null 2>&1 >/dev/null | bare_reason)
check "UTF-8: the door shows the letter and masks the controls" \
  test "$reason" = "$(printf 'GRINV101: template A?2J?\303\204.RBO: file not found')"
reason=$(cd "$board" && LC_ALL=C "$GRINV101" </dev/null 2>&1 >/dev/null | bare_reason)
check "single-byte: the C1 byte of the letter is masked too" \
  test "$reason" = "$(printf 'GRINV101: template A?2J\342?\256\303?.RBO: file not found')"
check "single-byte: the door's reason line holds no byte 128-159" no_bytes_in "$reason" 200 237
OUT=$(cd "$board" && LC_ALL=C.UTF-8 "$GRINJOKE" check 2>&1)
check "UTF-8: check shows the setting as the code page 437 text it is" \
  grep -qF "template 'A¢2JΓÇ«├ä.RBO': file not found" <<<"$OUT"
OUT=$(cd "$board" && LC_ALL=C "$GRINJOKE" check 2>&1)
has_out "single-byte: check names the template" "GRINV101.CFG:4: template 'A"
check "single-byte: check's output holds no byte 128-159" no_bytes_in "$OUT" 200 237
joke "$board" import "$(printf 'evil\342\200\256txt.u8')"
has_err "a name's override is masked" "evil?txt.u8: file not found"
printf 'Q: Who is \342\200\256 there?\nA: Nobody.\n%%\n' >"$board/override.u8"
joke "$board" import --dry-run override.u8
has_out "an override in a record is named by number" "override.u8:1: skipped: question: U+202E has no code page 437 form"

echo "-- check's summary names each file's count"
board=$(good_board)
printf '%s\r\n' "A Board Whose Name Is Far Too Long" JOKES.DAT "Pat Sysop" GRINSC1.RBO " 3 " LOGON.RBO \
  >"$board/GRINV101.CFG"
joke "$board" check
status_is "a board with problems in GRINV101.CFG only" 1
has_out "the database's count is its own" "JOKES.DAT: 121 jokes, 0 problems; GRINV101.CFG: 3 problems"
joke "$board" check -d JOKES.DAT
has_out "check -d: the stored total is GRINV101.CFG's problem" "JOKES.DAT: 121 jokes, 0 problems; GRINV101.CFG: 1 problem"
joke "$board" check -d "$DEMO_DIR/JOKES.DAT"
check "check -d of a database GRINV101.CFG does not name: its count alone" \
  test "$(tail -1 <<<"$OUT")" = "$DEMO_DIR/JOKES.DAT: 121 jokes, 0 problems"

echo "-- temporary files left by a killed writer"
board=$(good_board)
# The file-size limit kills the door (SIGXFSZ) while it copies the template into its
# temporary file, before the rename: what a SIGKILL or a power cut leaves.
{ (cd "$board" && ulimit -f 1 && exec "$GRINV101" </dev/null >/dev/null 2>&1); } 2>/dev/null
leftover=$(cd "$board" && ls -A | grep '^\.grinbox-')
check "the killed door left its temporary file" test -n "$leftover"
joke "$board" check
status_is "a fresh one may be a writer's at work: not reported" 0
touch -d '2 minutes ago' "$board/$leftover"
joke "$board" check
status_is "an older one is reported" 1
has_out "it is named with what to do" \
  "$leftover: a temporary file left by a writer (the door, GRINCONF or GRINJOKE) that was killed"
has_out "and says it is safe to delete" "delete it once none of the programs runs"
has_out "the summary counts it apart" \
  "JOKES.DAT: 121 jokes, 0 problems; GRINV101.CFG: 0 problems; 1 temporary file left over"
rm "$board/$leftover"
joke "$board" check
status_is "once deleted the board is clean" 0

e2e_end
