#!/usr/bin/env bash
# Time to flatten and encode a 3840x2160 screenshot with 50 masks, median of several
# runs, in Chromium and (when MiniBrowser and Xvfb are installed) in WebKitGTK.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/../ui"
node "$here/flatten_bench.mjs"
