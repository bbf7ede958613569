#!/usr/bin/env bash
# Time of the text rules on a realistic 1080p OCR result and on 100,000-character lines (medians; prints only).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
node "$here/text_rules_bench.mjs"
