#!/usr/bin/env bash
# Starts the built application under a virtual X server in a temporary home, waits for its main
# window, keeps a picture of it in the gallery, asks it to end with SIGTERM and checks that it ends
# cleanly, without a word from Qt's network layer on stderr. The application runs from a copy of
# its bundle that names a usage-statistics service on this machine's loopback address, where
# nothing answers, so it opens a connection at start as a configured build does.
# Arguments: the application's executable, the screen-grab program, the gallery folder.
set -euo pipefail
built="$1"
grab="$2"
gallery="$3"
mkdir -p "$gallery"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/.local/share" "$home/runtime"
chmod 700 "$home/runtime"

bundle="$(cd "$(dirname "$built")/../.." && pwd)"
cp -r "$bundle" "$home/"
copy="$home/$(basename "$bundle")"
app="$copy/Contents/MacOS/$(basename "$built")"
sed -i -e '/<key>OstrelTallixEndpoint<\/key>/{n;s#<string>.*</string>#<string>https://127.0.0.1:9/stats</string>#}' \
  -e '/<key>OstrelTallixKey<\/key>/{n;s#<string>.*</string>#<string>smoke-key</string>#}' "$copy/Contents/Info.plist"
grep -q 'https://127.0.0.1:9/stats' "$copy/Contents/Info.plist"

inner="$home/inner.sh"
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app="$1"; grab="$2"; gallery="$3"; errors="$4"
"$app" 2>"$errors" &
pid=$!
found=""
for _ in $(seq 1 200); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"ostrel Kelto"'; then
    found=yes
    break
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the application ended before its window appeared" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$found" ]; then
  echo "no main window within 20 seconds" >&2
  kill -TERM "$pid" 2>/dev/null || true
  exit 1
fi
sleep 1 # let the first frame be drawn
"$grab" "$gallery/app-main-window.png"
# A second start asks the first to show its window and ends; the first goes on.
second_status=0
timeout 20 "$app" || second_status=$?
if [ "$second_status" -ne 0 ]; then
  echo "a second start ended with status $second_status" >&2
  kill -TERM "$pid" 2>/dev/null || true
  exit 1
fi
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the first instance ended when a second one started" >&2
  exit 1
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the application ended with status $status after SIGTERM" >&2
  exit 1
fi
if grep -q '^qt\.network' "$errors"; then
  echo "the network layer complained on stderr" >&2
  exit 1
fi
echo "main window shown, picture kept, a second start handed over, clean exit after SIGTERM, nothing from the network layer"
INNER
chmod +x "$inner"
# Under the sanitizers, leaks that system libraries keep until the process ends are not ours.
lsan="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
env -i PATH="$PATH" HOME="$home" LSAN_OPTIONS="$lsan" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1440x900x24" "$inner" "$app" "$grab" "$gallery" "$home/stderr.log" ||
  { status=$?; cat "$home/stderr.log" >&2 2>/dev/null || true; exit "$status"; }
