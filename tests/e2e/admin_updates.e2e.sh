#!/usr/bin/env bash
# What the admin console publishes reaches a signed-in user of another copy of the real
# program (a desktop session of its own), at the user's next configuration load:
#   - an announcement and a release note show in the user's updates dialog; marking the
#     announcement read reloads the configuration, which then carries the read flag and
#     everything the administrator changed meanwhile; dismissing it takes it off the list;
#   - maintenance mode with a message shows the maintenance banner;
#   - a support request sent from the dialog shows in the user's requests and in the
#     console; resolved there, its public response shows to the user;
#   - with face detection switched off, the user's scan runs without the face stage.
E2E_ACCOUNT=none
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/account_pages_driver.sh"
source "$(dirname "$0")/workspace_driver.sh"

shot="$E2E_TMP/user/home/team-photo.png"
qrencode -s 6 -m 2 -o "$E2E_TMP/qr.png" "https://example.com/welcome"
e2e_start_window_manager
e2e_account_service_start
boss_password="$(e2e_create_account boss global_admin)"
e2e_store_session boss "$boss_password"
ap_second_session user
ap_signed_in user lee
ap_in_session user gsettings set org.gtk.Settings.FileChooser location-mode filename-entry
convert -size 900x600 xc:white -font DejaVu-Sans -pointsize 24 -fill black -annotate +40+50 'Team day' \
  "$E2E_TMP/qr.png" -geometry +60+200 -composite \
  "$E2E_ROOT/tests/fixtures/packaged/astronaut.png" -geometry +460+140 -composite -strip "PNG24:$shot"

open_section() {
  ap_click ".buttons[\"$1\"]"
  ap_expect 60 ".section == \"$1\"" "the sidebar did not open $1"
}
card() { echo ".updates.cards[] | select(.text | contains(\"$1\"))"; }

# --- before the user starts: one announcement -------------------------------------------
ap_start main 0
ap_expect 120 '.workspace and .buttons["Open Admin Console"] != null' "the administrator's workspace has no Admin Console button"
ap_click '.buttons["Open Admin Console"]'
ap_expect 60 '.console' "the console did not open"
open_section Announcements
ap_type '.fields.Title' "Welcome aboard"
ap_type '.fields.Message' "Snapveil now reads QR codes."
ap_click '.buttons["Publish / Save Announcement"]'
ap_expect 60 '.notice == "Announcement saved."' "the first announcement was not saved"

ap_start user 600 workspace_probe.js
ap_expect 120 '.workspace and .buttons["Updates and Help"] != null and (.maintenance == null)' "the user's workspace did not open"
ap_click '.buttons["Updates and Help"]'
ap_expect 30 "[$(card "Welcome aboard") | .text | contains(\"Unread\")] == [true] and .buttons[\"Updates (1)\"] != null" \
  "the published announcement is not in the user's updates dialog"
e2e_pass "a published announcement reaches the user's updates dialog"

# --- the administrator changes maintenance, a flag, announcements and release notes -----
ap_use main
open_section "Maintenance & Status"
ap_click '.fields["Enable Maintenance Mode"].at'
ap_expect 10 '.fields["Enable Maintenance Mode"].checked' "the maintenance box did not tick"
ap_type '.fields["Maintenance Notice"]' "Database upgrade tonight at 22:00 UTC."
ap_click '.buttons["Save Maintenance Status"]'
ap_expect 60 '.notice == "Maintenance settings saved."' "the maintenance status was not saved"
open_section "Product Policies & Flags"
ap_click '.rows[] | select(.text | startswith("face_detection")) | .buttons.Disable'
ap_expect 60 '.notice == "Flag face_detection updated." and (.rows[] | select(.text | startswith("face_detection")) | .buttons.Enable) != null' \
  "face detection was not switched off"
open_section Announcements
ap_type '.fields.Title' "Upgrade on Friday"
ap_type '.fields.Message' "The account service moves to new hardware."
ap_click '.buttons["Publish / Save Announcement"]'
ap_expect 60 '.notice == "Announcement saved." and (.rows | any(.text | contains("Upgrade on Friday")))' "the second announcement was not saved"
open_section "Release Notes"
ap_type '.fields["App Version"]' "0.2.0"
ap_type '.fields.Title' "Faster scans"
ap_type '.fields.Summary' "Scans of large screenshots finish sooner."
ap_click '.buttons["Save Release Note"]'
ap_expect 60 '.notice == "Release note saved."' "the release note was not saved"

# --- the user's next configuration load carries all of it -------------------------------
ap_use user
ap_click "$(card "Welcome aboard") | .buttons[\"Mark read\"]"
ap_expect 60 "([$(card "Welcome aboard") | .text | contains(\"· Read\")] == [true]) and ([$(card "Upgrade on Friday") | .text | contains(\"Unread\")] == [true]) and .buttons[\"Updates (1)\"] != null" \
  "marking read did not reload the configuration with the read flag and the new announcement"
ap_click "$(card "Welcome aboard") | .buttons.Dismiss"
ap_expect 60 "([$(card "Welcome aboard")] | length) == 0 and ([$(card "Upgrade on Friday")] | length) == 1" \
  "the dismissed announcement is still listed"
e2e_pass "marking read and dismissing change what the next configuration carries"
ap_click ".buttons[\"What's New\"]"
ap_expect 30 "[$(card "v0.2.0 — Faster scans") | .text | contains(\"feature\")] == [true]" "the release note is not in What's New"
e2e_pass "the release note shows in What's New"

# --- a support request, answered in the console -------------------------------------------
ap_click '.buttons["Support & Privacy"]'
ap_type '.fields.Subject' "Export stays grey"
ap_type '.fields["Details (text only — never paste secrets or screenshots)"]' "The Download PNG button stays grey after the review."
ap_click '.buttons["Submit text-only request"]'
ap_expect 60 ".updates.notice == \"Your text-only support request was submitted. No screenshots or image data were attached.\" and ([$(card "Export stays grey") | .text | contains(\"support · open\")] == [true])" \
  "the support request is not in the user's requests"
ap_use main
open_section "Support & Feedback"
ap_click '.rows[] | select(.text | contains("Export stays grey")) | .buttons.Resolve'
ap_expect 60 '.notice == "Marked resolved." and (.rows[] | select(.text | contains("Export stays grey")) | .text | contains("resolved"))' \
  "the support request was not resolved"
# Entering the support tab again loads the user's requests again.
ap_use user
ap_click ".buttons[\"What's New\"]"
ap_expect 30 ".updates.selected == \"What's New\"" "the What's New tab did not open"
ap_click '.buttons["Support & Privacy"]'
ap_expect 60 "[$(card "Export stays grey") | .text | contains(\"support · resolved\") and contains(\"Response: Resolved by Snapveil support.\")] == [true]" \
  "the public response does not show to the user"
e2e_pass "a support request answered in the console shows its public response to the user"
ap_click '.buttons["Close updates dialog"]'
ap_expect 30 '(.updates == null) and .maintenance == "Scheduled Service Maintenance: Database upgrade tonight at 22:00 UTC."' \
  "the maintenance banner does not show"
e2e_pass "maintenance mode shows its banner with the administrator's message"

# --- the scan without the face stage -------------------------------------------------------
WS_LOG="$(ap_log user)"
WS_WINDOW="${AP_WINDOW[user]}"
ap_focus
ws_calibrate
ws_click choose
e2e_answer_chooser "Choose a screenshot" "$shot"
ws_wait box:image '^[0-9-]+ [0-9-]+ [1-9][0-9]* [1-9][0-9]*$' 60
ws_click find
ws_wait summary '^Local image scan (complete|partial)' 300
[ "$(ws_latest summary)" = "Local image scan complete: 1 code region found." ] ||
  e2e_fail "scan summary: '$(ws_latest summary)'"
! grep -q "Face or portrait region" <<<"$(ws_latest cards)" || e2e_fail "a face was found: $(ws_latest cards)"
e2e_pass "with face detection switched off, the scan runs without the face stage"
