#!/usr/bin/env bash
# Takes docs/contact.png: the console in the middle of a contact on a real X server (Xvfb with
# openbox), run from the keyboard as README's "Running a contact" describes. The sample
# contact is played as the sound card with the console as JA1ABC; hamlog-sim is the logging
# program. After JH2XYZ's answer: F4 takes his call, Shift+F2 sends the report; after his
# report: F2 and his name typed over what the field took, F6 hands the contact to HamLog; then the screenshot.
#   contact_screenshot.sh BUILD-DIR [SCREENSHOT.png]
set -euo pipefail
build=$(cd "$1" && pwd)
screenshot=$(realpath -m "${2:-$(dirname "$0")/contact.png}")

for tool in Xvfb openbox wmctrl xdotool import; do
  command -v "$tool" >/dev/null || { echo "contact_screenshot: $tool is missing"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 150); do [ -s "$work/display" ] && break; sleep 0.2; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 150); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.2; done

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run SPARKWHEEL_BUS_DIR=$work/bus
mkdir -p "$XDG_CONFIG_HOME/sparkwheel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A window larger than the form, which the program shrinks to fit it.
printf '[Sparkwheel_Section]\nleft=10\ntop=10\nright=1400\nbottom=900\n' \
  >"$XDG_CONFIG_HOME/sparkwheel/sparkwheel.conf"
cd "$work"
"$build/cli/sparkwheel-sample" contact.wav >/dev/null
settings=$build/cli/sparkwheel-settings
"$settings" new station.spwl >/dev/null
# Echo on (position 2), HamLog the logging program (18), the mode logged as CW (20).
"$settings" set station.spwl "SoundDevice=Replay: contact.wav" SoundChannel=LeftTone \
  ToneFrequency=ToneAUTO ThresholdAuto=ThreON TxSpeed=15 MyCall=JA1ABC MyName=TARO \
  OptionFlags=NMENN1123NN5001218HNCA \
  "MacroText2=<HisCall> DE <MyCall> <Greeting> UR <HisRST> <HisRST> NAME <MyName> K" >/dev/null

"$build/tools/hamlog-sim" >"$work/hamlog.log" &
pids+=($!)
for _ in $(seq 100); do grep -q '^ready' "$work/hamlog.log" && break; sleep 0.1; done

export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
"$build/cli/sparkwheel" --replay contact.wav station.spwl >"$work/sparkwheel.log" 2>&1 &
pids+=($!)
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name 'Sparkwheel' 2>/dev/null | head -n1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "contact_screenshot: no window"; cat "$work/sparkwheel.log"; exit 1; }
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus "$window"
started=$SECONDS
at() { while [ $((SECONDS - started)) -lt "$1" ]; do sleep 0.2; done; }

# JH2XYZ has answered the CQ by 37 s into the recording.
at 37
xdotool key --window "$window" F4
sleep 0.5
xdotool key --window "$window" shift+F2
# His report, with his name, is decoded by 82 s; the receiver was off while we sent ours.
at 82
xdotool key --window "$window" F2
# The name field takes the word last picked out of the receive pane (F4's call) as it gets
# the focus: select it, so that the typed name replaces it.
xdotool key --window "$window" ctrl+a
xdotool type --window "$window" --delay 80 KEN
xdotool key --window "$window" F6
sleep 2
import -window "$window" "$screenshot"
echo "contact_screenshot: $screenshot"
echo "hamlog-sim received:"
sed 1d "$work/hamlog.log"
