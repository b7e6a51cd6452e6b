#!/bin/sh
# Installs what this unpacked .tar.gz holds under PREFIX (default /usr/local): the programs,
# the demo board, the manual pages, the documentation and the systemd units, the service
# naming the door by its full path there.
# Usage: sudo ./install.sh [PREFIX]
set -e
here=$(cd "$(dirname "$0")" && pwd)
prefix=${1:-/usr/local}
case $prefix in
  /*) ;;
  *) echo "install.sh: PREFIX must be a full path, not $prefix" >&2 && exit 2 ;;
esac
for dir in bin share lib; do
  mkdir -p "$prefix/$dir"
  cp -R "$here/$dir/." "$prefix/$dir/"
done
unit=$prefix/lib/systemd/system/grinbox@.service
sed "s|^ExecStart=.*GRINV101\$|ExecStart=$prefix/bin/GRINV101|" "$unit" >"$unit.new"
mv "$unit.new" "$unit"
echo "Installed under $prefix; the service runs $prefix/bin/GRINV101."
case $prefix in
  /usr | /usr/local) ;;
  *) echo "systemd does not look in $prefix: systemctl link $unit $prefix/lib/systemd/system/grinbox@.timer" ;;
esac
