#!/usr/bin/env bash
# Time of each local scan stage (OCR, QR/barcode, faces) on fixed 1280x720 and 1920x1080
# screenshots, in Chromium and in WebKitGTK, with Debian's native tesseract on the same
# images and language data run between the page's runs; then the whole scan in the real
# program (scan_in_program.sh). Prints medians; asserts nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/../ui"
node "$here/scan_stages_bench.mjs"
bash "$here/scan_in_program.sh"
