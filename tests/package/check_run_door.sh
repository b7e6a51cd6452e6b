#!/usr/bin/env bash
# The service's door run (packaging/systemd/run-door) in board folders with hostile names:
# the name is only ever data, so a folder named $(...), with quotes, a line break or a
# terminal control runs nothing and is shown in a message with its controls as "?". As
# root it runs the door as the folder's owner (a user's own groups, a number without a name
# with the folder's group), refuses a folder of root's and names the owner that cannot
# write; as any user it runs the door in a folder it may write and names itself otherwise.
# Usage: tests/package/check_run_door.sh GRINV101 [RUN_DOOR]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/debian-packages-run-door.XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
# The door and run-door copied where any user may run them.
chmod 0755 "$work"
install -m 0755 "${1:?the door, GRINV101}" "$work/GRINV101"
install -m 0755 "${2:-$top/packaging/systemd/run-door}" "$work/run-door"
# shellcheck source=tests/package/lib.sh
source "$(dirname "$0")/lib.sh"

names=(
  'plain'
  'with  two spaces '
  '$(touch INJECTED)'
  '`touch INJECTED`'
  '"; touch INJECTED; echo "'
  "'; touch INJECTED; echo '"
  'a;b&c|d>e<f'
  'back\slash\n\\'
  '%n %f %i $HOME ${PATH}'
  '-n'
  '*'
  $'line\nbreak'
  $'escape\e[2Jclear'
  'ünïcødé'
)

# board NAME OWNER MODE: a board folder of that name (under a parent folder of its own), set
# up from the demo board, given to OWNER (user:group) with MODE; prints its path.
board() {
  local parent folder lines
  parent=$(mktemp -d "$work/parent.XXXXXX")
  chmod 0755 "$parent"
  folder=$parent/$1
  mkdir "$folder"
  cp "$top"/demo/JOKES.DAT "$top"/demo/GRINSC01.RBO "$folder/"
  lines=$(wc -l <"$folder/JOKES.DAT")
  printf 'Run Door BBS\r\nJOKES.DAT\r\nPat Sysop\r\nGRINSC01.RBO\r\n %d \r\nLOGON.RBO\r\n' \
    $((lines / 2)) >"$folder/GRINV101.CFG"
  chown -R "$2" "$folder"
  chmod "$3" "$folder"
  printf '%s' "$folder"
}

# shown NAME: the name as run-door's message shows it, controls as "?".
shown() { printf '%s' "$1" | tr '[:cntrl:]' '?'; }

# door_run FOLDER [AS_USER]: runs run-door in the folder (as that user where named, as a
# service's User= would), its messages in $work/said; the exit status is run-door's.
door_run() {
  local as=()
  [ -z "${2:-}" ] || as=(setpriv --reuid="$2" --regid="$(id -g "$2")" --init-groups --)
  (cd "$1" && GRINBOX_ERROR_EXIT=1 "${as[@]}" "$work/run-door" "$work/GRINV101" </dev/null >"$work/said" 2>&1)
}

# ran_as STATUS FOLDER UID GID: run-door ended with status 0 and said nothing, the door
# wrote its companion file there as that user and group, and no command of the name ran.
ran_as() {
  [ "$1" -eq 0 ] && [ -s "$2/LOGON.TXT" ] && [ "$(stat -c %u:%g "$2/LOGON.TXT")" = "$3:$4" ] &&
    [ ! -s "$work/said" ] && [ -z "$(find "$work" -name INJECTED)" ]
}

# refused FOLDER TEXT: run-door ended with status 1 and one message holding the text and the
# folder's name as shown, wrote nothing there and ran no command of the name.
refused() {
  local status=$1 folder=$2 text=$3
  [ "$status" -eq 1 ] && [ "$(wc -l <"$work/said")" -eq 1 ] && grep -q -F "$text" "$work/said" &&
    grep -q -F "$(shown "$folder")" "$work/said" && [ ! -e "$folder/LOGON.TXT" ] &&
    [ -z "$(find "$work" -name INJECTED)" ] && ! grep -q $'\e' "$work/said"
}

me=$(id -u)
for name in "${names[@]}"; do
  label=$(shown "$name")
  if [ "$me" -ne 0 ]; then
    folder=$(board "$name" "$me:$(id -g)" 0755)
    door_run "$folder" && status=0 || status=$?
    check "[$label] the door runs in a folder of its user's" ran_as "$status" "$folder" "$me" "$(id -g)"
    folder=$(board "$name" "$me:$(id -g)" 0555)
    door_run "$folder" && status=0 || status=$?
    check "[$label] a folder its user cannot write is named, with the user" refused "$status" "$folder" "user $(id -un) cannot write in"
    echo "skipped: [$label] becoming the folder's owner (needs root)"
    continue
  fi
  folder=$(board "$name" root:root 0755)
  door_run "$folder" && status=0 || status=$?
  check "[$label] a folder of root's is refused" refused "$status" "$folder" "belongs to root, and the door never runs as root"
  folder=$(board "$name" nobody:nogroup 0755)
  door_run "$folder" && status=0 || status=$?
  check "[$label] the door runs as the folder's owner" ran_as "$status" "$folder" "$(id -u nobody)" "$(id -g nobody)"
  # A number without a user: that number, with the folder's group.
  folder=$(board "$name" 64999:64998 0755)
  door_run "$folder" && status=0 || status=$?
  check "[$label] the door runs as a numbered owner with the folder's group" ran_as "$status" "$folder" 64999 64998
  folder=$(board "$name" 64999:64998 0555)
  door_run "$folder" && status=0 || status=$?
  check "[$label] a numbered owner that cannot write is named by number" refused "$status" "$folder" "user 64999 cannot write in"
  # Root writes anywhere, but the folder's owner, whom run-door becomes, may not.
  folder=$(board "$name" nobody:nogroup 0555)
  door_run "$folder" && status=0 || status=$?
  check "[$label] a folder its owner cannot write is named, with the owner" refused "$status" "$folder" "user nobody cannot write in"
  # Started as another user (a drop-in's User=) it stays that user.
  folder=$(board "$name" nobody:nogroup 0755)
  door_run "$folder" nobody && status=0 || status=$?
  check "[$label] started as the board's user, the door runs as that user" ran_as "$status" "$folder" "$(id -u nobody)" "$(id -g nobody)"
  folder=$(board "$name" root:root 0755)
  door_run "$folder" nobody && status=0 || status=$?
  check "[$label] started as a user that cannot write there, the user is named" refused "$status" "$folder" "user nobody cannot write in"
done

finish
