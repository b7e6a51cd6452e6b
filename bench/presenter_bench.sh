#!/usr/bin/env bash
# Bytes per frame of the terminal presenter against a naive full repaint.
set -euo pipefail
"${BUILD_DIR:-build}/bench/presenter_bench"
