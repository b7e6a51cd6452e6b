#!/usr/bin/env bash
# Bytes of the presenter's frames: typical frames against a naive full repaint, and the
# editor's own start. Prints table rows.
set -euo pipefail
"${BUILD_DIR:-build}/bench/presenter_bench"
