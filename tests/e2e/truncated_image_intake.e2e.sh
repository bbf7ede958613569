#!/usr/bin/env bash
# The workspace intake of the real program refuses a PNG whose data stops short (a proper
# header and end, compressed data for 10 of its 100 rows) as incomplete instead of loading it
# as a partly grey image, and then loads the whole file.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

folder="$HOME/shots"
mkdir -p "$folder"
# 200 x 100 RGB rows; every chunk well-formed with its checksum, so only the amount of data is wrong.
python3 - "$folder" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(rows):
    raw = b"".join(b"\0" + bytes((x * 7 + y * 3) % 256 for x in range(200 * 3)) for y in range(rows))
    header = struct.pack(">IIBBBBB", 200, 100, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1] + "/short.png", "wb").write(png(10))
open(sys.argv[1] + "/whole.png", "wb").write(png(100))
PY

ws_start
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$folder/short.png"
ws_wait page-error '^This image is incomplete or cannot be read\.$' 60
[ "$(ws_latest box:image)" = none ] || e2e_fail "the short PNG was loaded: $(ws_latest box:image)"
e2e_pass "a PNG holding 10 of its 100 rows is refused as incomplete"

ws_click choose
e2e_answer_chooser "Choose a screenshot" "$folder/whole.png"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60
ws_wait page-error '^$' 30
e2e_pass "the whole PNG loads and clears the refusal"
