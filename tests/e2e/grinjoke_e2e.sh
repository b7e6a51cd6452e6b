#!/usr/bin/env bash
# GRINJOKE from the shell: every command's output, exit status and files, on a copy of the
# demo board and on small fortune files of the shapes found in the wild. No terminal needed.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
: "${GRINJOKE:?path of the built GRINJOKE}"
FIXTURES="$HERE/../fixtures"
e2e_begin


# A demo board whose GRINV101.CFG names JOKES.DAT with a stale total.
board_with_settings() {
  local dir
  dir=$(new_board)
  printf 'E2E BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n 3 \r\nLOGON.RBO\r\n' >"$dir/GRINV101.CFG"
  echo "$dir"
}

echo "-- help and usage"
for command in check count add import export show; do
  joke "$E2E_ROOT" "$command" --help
  check "$command --help exits 0 with its usage" test "$STATUS" -eq 0 -a -n "$OUT"
  has_out "$command --help names the command" "GRINJOKE $command"
done
joke "$E2E_ROOT" --help
status_is "--help" 0
has_out "--help lists the commands" "import FILE..."
for bad in "" "frobnicate" "count --bogus" "check extra" "show 0" "show x" "add only-one"; do
  # shellcheck disable=SC2086
  joke "$E2E_ROOT" $bad
  status_is "usage error: '$bad'" 2
  check "usage error '$bad' says something on stderr, nothing on stdout" test -n "$ERR" -a -z "$OUT"
done

echo "-- which database"
empty=$(mktemp -d "$E2E_ROOT/empty.XXXXXX")
joke "$empty" count
status_is "no GRINV101.CFG and no -d" 2
has_err "no GRINV101.CFG says how to name one" "name the database with -d FILE"
board=$(board_with_settings)
joke "$board" count -d GRINV101.CFG
status_is "the settings file as the database" 2
has_err "the settings file is refused" "is the settings file GRINV101.CFG"
joke "$board" check -d MISSING.DAT
status_is "a missing database" 2
has_err "a missing database is named" "MISSING.DAT: file not found"
mkdir "$board/FOLDER"
joke "$board" count -d FOLDER
status_is "a folder as the database" 2
printf 'Q\0\r\nA\r\n' >"$board/BINARY.DAT"
joke "$board" check -d BINARY.DAT
status_is "a binary database" 2
has_err "a binary database is named as such" "looks binary"
joke "$board" count -d "$(printf 'X%.0s' {1..80})"
status_is "a name longer than the door can use" 2
joke "$board" count -d "$(printf 'BAD\x1b[2JNAME')"
check "a name is never shown with its control bytes" grep -qF 'BAD?[2JNAME: file not found' <<<"$ERR"

echo "-- count and check on the demo board"
lines=$(wc -l <"$board/JOKES.DAT")
joke "$board" count
status_is "count" 0
check "count prints lines / 2" test "$OUT" = "$((lines / 2))"
joke "$board" check
status_is "check of a stale total" 1
has_out "check names the stale total at line 5" "GRINV101.CFG:5: stored total 3 differs from the $((lines / 2)) jokes counted"
cp "$board/GRINV101.CFG" "$E2E_ROOT/cfg.before"
joke "$board" count --save
status_is "count --save" 0
check "count --save stores the total as the editor does" test "$(file_line "$board/GRINV101.CFG" 5)" = " $((lines / 2)) "
check "count --save keeps the other five lines" \
  cmp -s <(sed 5d "$E2E_ROOT/cfg.before") <(sed 5d "$board/GRINV101.CFG")
joke "$board" check
status_is "check of the demo board after the count" 0
has_out "check ends with its summary" "JOKES.DAT: $((lines / 2)) jokes, 0 problems"
printf 'Other\r\nA\r\n' >"$board/OTHER.DAT"
joke "$board" count --save -d OTHER.DAT
status_is "count --save of a database the settings do not name" 1
check "that total is not saved" test "$(file_line "$board/GRINV101.CFG" 5)" = " $((lines / 2)) "

echo "-- check findings"
printf 'Q1\r\nA1\r\n\r\nQ2\x1b[2J\r\nA2\r\nQ1\r\nlast' >"$board/BAD.DAT"
joke "$board" check -d BAD.DAT
status_is "check of a database with problems" 1
has_out "a blank line and the joke it shifts" "BAD.DAT:3: blank line (the question of joke 2)"
has_out "a control character" "BAD.DAT:4: control character 27 at column 3"
has_out "no line end at the end" "BAD.DAT:7: no line end after the last line"
has_out "an odd number of lines" "BAD.DAT:7: odd number of lines"
has_out "the summary counts them" "BAD.DAT: 3 jokes, 4 problems"

echo "-- add"
board=$(board_with_settings)
cp "$board/JOKES.DAT" "$E2E_ROOT/jokes.before"
joke "$board" add "Why was the modem sad?" "Nobody picked up – again…"
status_is "add" 0
check "add appends the converted joke as two CR LF lines" \
  test "$(tail -c 53 "$board/JOKES.DAT" | od -An -c | tr -s ' ')" = "$(printf 'Why was the modem sad?\r\nNobody picked up - again...\r\n' | od -An -c | tr -s ' ')"
check "add updates the stored total" test "$(file_line "$board/GRINV101.CFG" 5)" = " $((lines / 2 + 1)) "
cp "$board/JOKES.DAT" "$E2E_ROOT/jokes.before"
for part in "" "$(printf 'x%.0s' {1..75})" "Łódź?" "$(printf 'esc\x1b')"; do
  joke "$board" add "$part" "An answer"
  status_is "add refuses the question '$part'" 1
done
check "a refused add writes nothing" cmp -s "$E2E_ROOT/jokes.before" "$board/JOKES.DAT"
joke "$board" add "Caf$(printf '\xc3\xa9') joke?" "$(printf 'x%.0s' {1..74})"
status_is "a part of exactly 74 characters" 0
check "é is stored as its CP437 byte 130" grep -q "$(printf 'Caf\x82 joke?')" "$board/JOKES.DAT"
printf 'Q\r\nA' >"$board/OPEN.DAT"
joke "$board" add -d OPEN.DAT "Q2" "A2"
check "add ends an open last line first" test "$(od -An -c "$board/OPEN.DAT" | tr -s ' ')" = \
  "$(printf 'Q\r\nA\r\nQ2\r\nA2\r\n' | od -An -c | tr -s ' ')"

echo "-- import"
board=$(board_with_settings)
cp "$board/JOKES.DAT" "$E2E_ROOT/jokes.before"
joke "$board" import --dry-run "$FIXTURES/riddles.txt" "$FIXTURES/witze.u8" "$FIXTURES/chistes.u8"
status_is "import --dry-run" 0
check "a dry run writes nothing" cmp -s "$E2E_ROOT/jokes.before" "$board/JOKES.DAT"
has_out "a dry run reports the same" "JOKES.DAT: 10 jokes to add, 5 skipped (dry run: nothing written)"
joke "$board" import "$FIXTURES/riddles.txt" "$FIXTURES/witze.u8" "$FIXTURES/chistes.u8"
status_is "import" 0
has_out "import reports added and skipped" "JOKES.DAT: 10 jokes added, 5 skipped"
has_out "a knock-knock record is skipped with its line" "riddles.txt:12: skipped: 5 lines, not a question and an answer"
has_out "several jokes in one record are skipped" "riddles.txt:18: skipped: 2 questions and 2 answers, not one joke"
has_out "a question alone is skipped" "riddles.txt:24: skipped: a question without an answer"
has_out "a long answer is skipped" "riddles.txt:26: skipped: answer of 134 characters, over 74"
has_out "a letter CP437 lacks is skipped" "chistes.u8:7: skipped: question: U+00C1"
check "answer-first records give question then answer" \
  grep -q "^What do you call a modem that will not pick up?"$'\r'"\$" "$board/JOKES.DAT"
check "a part goes on over the next line" \
  grep -q "^How many sysops does it take to change a light bulb?"$'\r'"\$" "$board/JOKES.DAT"
check "German text is stored in CP437, dashes and quotes plain" \
  grep -q "$(printf '^"Weil die Fische schwitzen" - sagt J\x94rg.\r$')" "$board/JOKES.DAT"
check "Spanish text is stored in CP437" grep -q "$(printf '^\xa8Qu\x82 le dice un bit a otro?\r$')" "$board/JOKES.DAT"
check "import updates the stored total" test "$(file_line "$board/GRINV101.CFG" 5)" = " $((lines / 2 + 10)) "
joke "$board" import "$FIXTURES/riddles.txt"
has_out "jokes already there are not added twice" "riddles.txt:1: skipped: already in the database (joke $((lines / 2 + 1)))"
has_out "a second import adds nothing" "JOKES.DAT: 0 jokes added, 8 skipped"
joke "$board" import - <"$FIXTURES/pairs.txt"
status_is "import from standard input" 0
has_out "plain pairs of lines from standard input" "JOKES.DAT: 2 jokes added, 0 skipped"
cp "$board/JOKES.DAT" "$E2E_ROOT/jokes.before"
printf 'Q\0uestion\nAnswer\n' >"$board/binary.txt"
joke "$board" import "$FIXTURES/pairs.txt" binary.txt
status_is "import with a binary input" 2
joke "$board" import "$FIXTURES/witze.u8" NOSUCH.TXT
status_is "import with a missing input" 2
has_err "a missing input is named" "NOSUCH.TXT: file not found"
joke "$board" import "$FIXTURES/witze.u8" FOLDER
status_is "import with a folder as input" 2
check "a failed import writes nothing" cmp -s "$E2E_ROOT/jokes.before" "$board/JOKES.DAT"
joke "$board" import <(cat "$FIXTURES/pairs.txt")
status_is "import from a pipe given as a file name" 0
mkfifo "$board/FIFO"
joke "$board" count -d FIFO
status_is "a named pipe as the database is refused at once" 2
has_err "a named pipe is no regular file" "FIFO: not a regular file"
# A full disk: the file-size limit stops the write part-way; the import is taken back.
cp "$FIXTURES/chistes.u8" "$board/new.u8"
sed -i 's/Árbol/Arbol/' "$board/new.u8"
size=$(stat -c %s "$board/JOKES.DAT")
(cd "$board" && trap '' XFSZ && ulimit -f $(((size + 600) / 1024)) && for i in $(seq 200); do
  printf 'Question number %d?\nAnswer number %d.\n%%\n' "$i" "$i"; done | "$GRINJOKE" import - >/dev/null 2>&1)
check "an import cut short by a full disk is taken back" cmp -s "$E2E_ROOT/jokes.before" "$board/JOKES.DAT"

echo "-- export and show"
joke "$board" export
status_is "export" 0
check "export writes question, answer and % per joke" test "$(sed -n 3p <<<"$OUT")" = "%"
check "export has one % line per joke" test "$(grep -cx % <<<"$OUT")" -eq "$(("$(wc -l <"$board/JOKES.DAT")" / 2))"
joke "$board" export --utf8
check "export --utf8 converts CP437 to UTF-8" grep -qF "¿Qué le dice un bit a otro?" <<<"$OUT"
(cd "$board" && "$GRINJOKE" export >export.txt && strfile -s export.txt >/dev/null)
check "strfile indexes the export" test -s "$board/export.txt.dat"
printf 'Caf\x82 \x1b[2J?\r\nYes.\r\n' >"$board/SHOW.DAT"
OUT=$(cd "$board" && LC_ALL=C.UTF-8 "$GRINJOKE" show -d SHOW.DAT 1)
check "show in a UTF-8 locale: UTF-8, ESC as its CP437 picture" test "$OUT" = "$(printf 'Café ←[2J?\nYes.')"
OUT=$(cd "$board" && LC_ALL=C "$GRINJOKE" show -d SHOW.DAT 1)
check "show in another locale: CP437 bytes, ESC as '?'" test "$OUT" = "$(printf 'Caf\x82 ?[2J?\nYes.')"
joke "$board" show -d SHOW.DAT 2
status_is "show of a joke beyond the last" 1
has_err "that says how many there are" "no joke 2: it holds 1 joke"
joke "$board" show
status_is "show of a random joke" 0
check "a random joke is two lines" test "$(wc -l <<<"$OUT")" -eq 2

echo "-- repeats are decided by their texts"
# A question made to have joke 1's hash under the old unkeyed hash (two lanes of 8-byte
# words, each step a multiplication by one constant): the same length, the first word
# changed and the third undoing it. Under that hash it was skipped as joke 1.
board=$(new_board)
printf 'Why did the sysop smile? The modem\r\nIt answered.\r\n' >"$board/CRAFT.DAT"
python3 - "$board/CRAFT.DAT" "$board/crafted.txt" <<'PY'
import random, sys
M, C, S0 = 2**64, 0x9E3779B97F4A7C15, 0x243F6A8885A308D3
question = open(sys.argv[1], "rb").read().split(b"\r\n")[0]
word = lambda b: int.from_bytes(b, "little")
step = lambda lane, w: ((lane ^ w) * C) % M
target = step(S0, word(question[:8])) ^ word(question[16:24])
letters = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
random.seed(25)
while True:  # letters and digits only, which the import takes as they are
    w0 = bytes(random.choice(letters) for _ in range(8))
    w2 = (target ^ step(S0, word(w0))).to_bytes(8, "little")
    if all(b in letters for b in w2):
        break
crafted = w0 + question[8:16] + w2 + question[24:]
open(sys.argv[2], "wb").write(crafted + b"\nIt answered.\n")
PY
joke "$board" import --any-pair -d CRAFT.DAT crafted.txt
status_is "import of a question with joke 1's old hash" 0
has_out "it is no repeat of joke 1" "CRAFT.DAT: 1 joke added, 0 skipped"
joke "$board" check -d CRAFT.DAT
check "check finds no repeat in it" test "$(grep -c repeats <<<"$OUT")" -eq 0
joke "$board" import --any-pair -d CRAFT.DAT crafted.txt
has_out "the same text again is a repeat" "crafted.txt:1: skipped: already in the database (joke 2)"

e2e_end
