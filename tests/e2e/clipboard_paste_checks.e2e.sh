#!/usr/bin/env bash
# Images pasted from the desktop clipboard into the real program get the checks of an opened
# file before anything decodes them in full. A 16,384 x 16,384 PNG, a few hundred kilobytes of
# data, is refused by its size; a PNG cut in half, tiny files stating large sizes (a GIF, a
# top-down BMP, a PNG), a JPEG without its quantisation table and a GIF whose frame leaves
# its screen are each refused as incomplete; neither the program nor its page process grows
# by the pixels they state. Whole images of every format the clipboard may hold paste, WebP
# among them.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/workspace_driver.sh"

shots="$E2E_TMP/shots"
mkdir -p "$shots"
# Each under a MiB: xclip serves a larger image in parts to one reader at a time, and the
# web engine reads the clipboard beside the program at each paste.
for spec in webp:320x200 gif:300x300 bmp:400x200 png:480x270 jpg:500x250; do
  kind="${spec%%:*}"
  convert -size "${spec#*:}" plasma: -seed 3 -depth 8 -font DejaVu-Sans-Mono -pointsize 20 -annotate +20+40 pasted \
    "$shots/whole.$kind"
done
python3 - "$shots" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def save(name, data):
    open(f"{out}/{name}", "wb").write(data)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
def png(width, height, data):
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")

# Half of a 500 x 300 PNG.
rows = b"".join(b"\0" + bytes((x * 7 + y * 3) % 256 for x in range(500 * 3)) for y in range(300))
whole = png(500, 300, zlib.compress(rows))
save("half.png", whole[: len(whole) // 2])
# 35 bytes stating 8000 x 8000: one frame, eight bytes of its data.
gif = b"GIF89a" + struct.pack("<HHBBB", 8000, 8000, 0, 0, 0)
gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, 8000, 8000, 0) + b"\x02\x08" + bytes(range(8)) + b"\x00\x3b"
assert len(gif) == 35
save("tiny.gif", gif)
# 70 bytes stating 8000 x -8000, sixteen bytes of pixels.
bmp = b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 8000, -8000, 1, 24, 0, 0, 0, 0, 0, 0)
bmp += bytes(16)
assert len(bmp) == 70
save("tiny.bmp", bmp)
# 68 bytes stating 32767 x 2048.
tiny_png = png(32767, 2048, zlib.compress(bytes(300))[:11])
assert len(tiny_png) == 68
save("tiny.png", tiny_png)

# A JPEG whose frame uses quantisation table 0, which it never defines (renumbered 2).
jpeg = bytearray(open(f"{out}/whole.jpg", "rb").read())
at = 2
while jpeg[at + 1] != 0xDA:
    length = struct.unpack(">H", jpeg[at + 2 : at + 4])[0]
    if jpeg[at + 1] == 0xDB:
        table = at + 4
        while table < at + 2 + length:
            if jpeg[table] & 0x0F == 0:
                jpeg[table] |= 2
            table += 1 + (128 if jpeg[table] >> 4 else 64)
    at += 2 + length
save("no-table.jpg", bytes(jpeg))
# A GIF whose screen is narrower than its frame.
wide = bytearray(open(f"{out}/whole.gif", "rb").read())
wide[6:8] = struct.pack("<H", 200)
save("wide-frame.gif", bytes(wide))
PY
python3 "$E2E_ROOT/tests/e2e/white_page_png.py" "$shots/huge.png" 16384 16384

peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$1/status"; }
# The program's page processes, children named by WebKit.
page_pids() { pgrep -P "$SNAPVEIL_PID" -f WebKitWebProcess || true; }
pages_peak_kb() {
  local pid most=0 kb
  for pid in $(page_pids); do
    kb="$(peak_kb "$pid")"
    [ "${kb:-0}" -gt "$most" ] && most="$kb"
  done
  echo "$most"
}
# The clipboard serves FILE as TYPE (a read-back that does not finish counts as not yet).
clipboard_serves() { timeout 10 xclip -selection clipboard -t "$1" -o 2>/dev/null | cmp -s - "$2"; }
# xclip returns at once and leaves the clipboard to a copy of itself in the background, which
# takes the clipboard only once it runs: on a busy machine a key pressed at once reached the
# program while the image before was still on the clipboard, and the page answered that image
# again. The key is pressed once the clipboard serves this file, and the answer is judged once
# the page has received the paste.
paste_clipboard() {
  local pastes
  xclip -selection clipboard -t "$1" -i "$2"
  e2e_poll "$WS_BUSY" clipboard_serves "$1" "$2" || e2e_fail "the clipboard did not serve $2 as $1 in ${WS_BUSY}s"
  pastes="$(ws_count pastes)"
  xdotool windowactivate --sync "$WS_WINDOW" 2>/dev/null || xdotool windowfocus --sync "$WS_WINDOW"
  xdotool key ctrl+v
  e2e_poll "$WS_BUSY" ws_count_above pastes "$pastes" || e2e_fail "the page received no paste of $2 in ${WS_BUSY}s"
}
UNREADABLE='^This image is incomplete or cannot be read\.$'
# A refusal's message differs from what the page shows before it (each refusal follows a
# paste or another message), so the wait sees this paste's answer, not the one before.
refused_with() {
  ! ws_matches page-error "$3" || e2e_fail "the page shows /$3/ before $2 is pasted"
  paste_clipboard "$1" "$2"
  ws_wait page-error "$3" "$WS_BUSY"
}
refused() { refused_with "$1" "$2" "$UNREADABLE"; }
pasted() {
  local before
  before="$(ws_latest box:image)"
  paste_clipboard "$1" "$2"
  ws_wait page-error '^$' "$WS_BUSY"
  e2e_poll "$WS_BUSY" ws_box_moved image "$before" || e2e_fail "the pasted $2 did not replace the image ($before)"
}

ws_start
ws_calibrate

# None of these is decoded. The huge PNG, refused by its size before its data is fetched,
# tells the refusals as incomplete apart.
too_large() { refused_with image/png "$shots/huge.png" '^The screenshot dimensions are invalid\.$'; }
program_before="$(peak_kb "$SNAPVEIL_PID")"
pages_before="$(pages_peak_kb)"
too_large
refused image/gif "$shots/tiny.gif"
too_large
refused image/bmp "$shots/tiny.bmp"
too_large
refused image/png "$shots/tiny.png"
program_after="$(peak_kb "$SNAPVEIL_PID")"
pages_after="$(pages_peak_kb)"
[ "$(ws_latest box:image)" = none ] || e2e_fail "an image was loaded: $(ws_latest box:image)"
# Each stated size is 256 MB of pixels or more.
[ $((program_after - program_before)) -lt $((64 * 1024)) ] ||
  e2e_fail "the program's peak grew from $((program_before / 1024)) MB to $((program_after / 1024)) MB"
[ $((pages_after - pages_before)) -lt $((64 * 1024)) ] ||
  e2e_fail "the page process's peak grew from $((pages_before / 1024)) MB to $((pages_after / 1024)) MB"
e2e_pass "a $(($(stat -c %s "$shots/huge.png") / 1024)) KB PNG of 16384x16384 is refused by its size; a 35-byte GIF, a 70-byte BMP and a 68-byte PNG stating large sizes as incomplete; peaks of the program $((program_before / 1024)) -> $((program_after / 1024)) MB, of the page process $((pages_before / 1024)) -> $((pages_after / 1024)) MB"

too_large
refused image/png "$shots/half.png"
[ "$(ws_latest box:image)" = none ] || e2e_fail "the cut-off PNG was loaded: $(ws_latest box:image)"
e2e_pass "half of a 500x300 PNG is refused as incomplete, nothing loaded"

pasted image/webp "$shots/whole.webp"
pasted image/gif "$shots/whole.gif"
pasted image/bmp "$shots/whole.bmp"
pasted image/png "$shots/whole.png"
pasted image/jpeg "$shots/whole.jpg"
e2e_pass "whole images paste: a $(stat -c %s "$shots/whole.webp")-byte WebP, a GIF, a BMP, a PNG, a JPEG"

refused image/jpeg "$shots/no-table.jpg"
pasted image/webp "$shots/whole.webp"
refused image/gif "$shots/wide-frame.gif"
e2e_pass "a JPEG without its quantisation table and a GIF whose frame leaves its screen are refused with the message"
