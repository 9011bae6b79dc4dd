#!/usr/bin/env bash
# Smoke run of the console on a real X server: Xvfb with a window manager (openbox), the
# program started on the sample contact played as its sound device, a screenshot of it
# decoding, then the window manager's close request. It must close by itself, in time,
# with status 0, and leave its placement in the profile.
#   smoke_run.sh SPARKWHEEL SPARKWHEEL-SAMPLE SPARKWHEEL-SETTINGS SCREENSHOT.png
set -euo pipefail
program=$1 sample=$2 settings=$3 screenshot=$4

for tool in Xvfb openbox wmctrl xdotool import identify; do
  if ! command -v "$tool" >/dev/null; then
    echo "smoke_run: $tool is missing (scripts/deps installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until the command succeeds, for at most $1 seconds.
wait_for() {
  local bound=$1
  shift
  local deadline=$((SECONDS + bound))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then return 1; fi
    sleep 0.2
  done
}

# A display number nobody uses: the server picks it and tells it through a descriptor.
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 30 test -s "$work/display" || { echo "smoke_run: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 30 wmctrl -m || { echo "smoke_run: no window manager"; exit 1; }

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run SPARKWHEEL_BUS_DIR=$work/bus
mkdir -p "$XDG_CONFIG_HOME/sparkwheel" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A window larger than the form, which the program shrinks to fit it.
printf '[Sparkwheel_Section]\nleft=10\ntop=10\nright=1400\nbottom=900\n' \
  >"$XDG_CONFIG_HOME/sparkwheel/sparkwheel.conf"

cd "$work"
"$sample" contact.wav >/dev/null
"$settings" new demo.spwl >/dev/null
"$settings" set demo.spwl "SoundDevice=Replay: contact.wav" SoundChannel=LeftTone \
  ToneFrequency=ToneAUTO ThresholdAuto=ThreON TxSpeed=15 >/dev/null

# Under the address sanitizer, leaks are checked by the offscreen tests, which run the same
# code: on a real X server the D-Bus client and the platform plug-ins Qt loads and unloads
# keep one-time allocations the leak checker cannot tell from ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}detect_leaks=0"
"$program" --replay contact.wav demo.spwl >"$work/sparkwheel.log" 2>&1 &
app=$!
pids+=($app)
find_window() { xdotool search --onlyvisible --name 'Sparkwheel' | head -n1 | grep -q .; }
wait_for 60 find_window || { echo "smoke_run: no Sparkwheel window"; cat "$work/sparkwheel.log"; exit 1; }
window=$(xdotool search --onlyvisible --name 'Sparkwheel' | head -n1)

# The sample's first call is decoded within some seconds of real time.
sleep 25
kill -0 "$app" || { echo "smoke_run: the program ended by itself"; cat "$work/sparkwheel.log"; exit 1; }
import -window "$window" "$screenshot"
read -r width height < <(identify -format '%w %h\n' "$screenshot")
echo "smoke_run: screenshot $width x $height: $screenshot"
if [ "$width" -lt 1000 ] || [ "$height" -lt 400 ]; then
  echo "smoke_run: the window is smaller than the form"
  exit 1
fi

# The window manager's close request (WM_DELETE_WINDOW), as the close box sends it.
wmctrl -c 'Sparkwheel'
deadline=$((SECONDS + 30))
while kill -0 "$app" 2>/dev/null; do
  if [ $SECONDS -ge $deadline ]; then echo "smoke_run: did not close"; exit 1; fi
  sleep 0.2
done
status=0
wait "$app" || status=$?
if [ "$status" -ne 0 ]; then
  echo "smoke_run: ended with status $status"
  cat "$work/sparkwheel.log"
  exit 1
fi
grep -q '^right=' "$XDG_CONFIG_HOME/sparkwheel/sparkwheel.conf" || {
  echo "smoke_run: no placement in the profile"
  exit 1
}
echo "smoke_run: closed cleanly"
