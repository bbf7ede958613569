# Source it after tests/e2e/lib.sh. scan_screenshot FILE writes a 1920x1080 dark screenshot
# with credential lines, a QR code and a photo with a face (PNG).
scan_screenshot() {
  qrencode -s 6 -m 2 -o "$E2E_TMP/qr.png" "WIFI:S:office;T:WPA;P:sup3rs3cret;;"
  convert -size 1920x1080 xc:'#1e1f22' -font DejaVu-Sans-Mono -pointsize 15 -fill '#d4d4d4' \
    -annotate +40+40 'AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYzQ8kLmV2' \
    -annotate +40+70 'SUPPORT_EMAIL=ops-team@example.com' \
    "$E2E_TMP/qr.png" -geometry +1600+60 -composite \
    "$E2E_ROOT/tests/fixtures/packaged/astronaut.png" -geometry +1300+500 -composite \
    -strip "PNG24:$1"
}
