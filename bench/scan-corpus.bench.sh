#!/usr/bin/env bash
# Detection corpus: planted secrets flagged and masked, findings on screenshots without
# secrets, before and after the page's choice of source scale; Debian's tesseract with the
# fast and best_int models for the exact-read rate. Prints figures; asserts nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/../ui"
node "$here/scan_corpus_bench.mjs"
