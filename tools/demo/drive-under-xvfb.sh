#!/bin/bash
# Runs veltra-demo on a virtual display and drives it with xdotool: clicks the
# composer, types, pastes Chinese text and an emoji through the clipboard,
# sends with Enter, scrolls the list with the wheel, flips the toggle and the
# check box, picks a combo box item, opens the menu and the dialog. F12 makes
# the demo save two PNGs each time: the tree painted afresh and what the
# screen shows. Usage: drive-under-xvfb.sh BUILD_DIR [OUT_DIR]
set -eu
BUILD=${1:?build directory}
OUT=${2:-/tmp/veltra-demo-run}
DEMO=$BUILD/tools/demo/veltra-demo
mkdir -p "$OUT"
rm -f "$OUT"/*.png

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:91
    Xvfb "$DISPLAY" -screen 0 1280x800x24 >/dev/null 2>&1 & pids+=($!)
    sleep 1
fi

"$DEMO" --screenshot-on-f12 "$OUT/shot.png" >"$OUT/log.txt" 2>&1 & pids+=($!)
sleep 2
shot() {
    xdotool key F12
    sleep 0.4
    cp "$OUT/shot.png" "$OUT/$1.png"
    cp "$OUT/shot.png.shown.png" "$OUT/$1.shown.png"
}

# The window sits at the top-left corner (no window manager): 900 x 620.
xdotool mousemove 250 590 click 1; sleep 0.2          # the composer
xdotool type --delay 30 "hello "
"$DEMO" --serve-clipboard "你好，世界！中文输入测试 😀" 8 >/dev/null 2>&1 & pids+=($!)
sleep 1.5
xdotool key ctrl+v; sleep 0.3
shot 1-typed
xdotool key Return; sleep 0.6                          # sends, the list glides to the end
xdotool mousemove 300 300
for _ in 1 2 3 4 5 6; do xdotool click 4; sleep 0.05; done   # wheel up six notches
sleep 0.3
shot 2-sent-and-scrolled
xdotool mousemove 636 107 click 1; sleep 0.3           # toggle
xdotool mousemove 626 151 click 1; sleep 0.3           # check box
xdotool mousemove 666 196 click 1; sleep 0.4           # combo box opens
shot 3-combo-open
xdotool mousemove 666 290 click 1; sleep 0.4           # its third item
xdotool mousemove 647 242 click 1; sleep 0.4           # the menu button
shot 4-menu-open
xdotool mousemove 680 330 click 1; sleep 0.4           # a menu item
xdotool mousemove 661 288 click 1; sleep 0.5           # the dialog
shot 5-dialog
xdotool key Escape; sleep 0.4
shot 6-final
cat "$OUT/log.txt"
