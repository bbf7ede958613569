#!/usr/bin/env bash
# Time from a mask change to the refreshed redacted preview (1920x1080 and 3840x2160) in Chromium.
# Prints medians only; asserts no time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here/../ui"
node --input-type=module -e '
const { runnerImport } = await import("vite");
const { module } = await runnerImport("../bench/preview_refresh.ts", { logLevel: "warn" });
await module.main();
'
