#!/usr/bin/env bash
# Time of each local scan stage (OCR, QR/barcode, faces) on fixed 1280x720 and 1920x1080
# screenshots, in Chromium and in WebKitGTK, next to Debian's native tesseract on the same
# images. Prints medians; asserts nothing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/../ui"
node "$here/scan_stages_bench.mjs"
