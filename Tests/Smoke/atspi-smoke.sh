#!/usr/bin/env bash
# Starts the built application under a virtual X server with its own session bus and accessibility
# bus, on a temporary home whose History holds one real record (a project's node_modules moved to
# that home's Trash), and uses it as a screen reader would: finds the sidebar's History button and
# presses it, finds the record's row with its texts, opens its original location and hears the
# row's description change, runs its Restore action and confirms the dialog. The folder must be
# back in the project. Keeps the tree a screen reader saw in the gallery. Arguments: the application, the seeding program, the probe, the gallery folder.
set -euo pipefail
app="$1"
seed="$2"
probe="$3"
gallery="$4"
mkdir -p "$gallery"
for tool in dbus-run-session xvfb-run /usr/libexec/at-spi-bus-launcher; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: install the packages in tools/packages.txt" >&2
    exit 1
  fi
done
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/.local/share" "$home/runtime" "$home/Projects/demo/node_modules/left-pad"
chmod 700 "$home/runtime"
echo '{"name": "demo"}' > "$home/Projects/demo/package.json"
echo 'module.exports = 1;' > "$home/Projects/demo/node_modules/left-pad/index.js"

inner="$home/inner.sh"
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
app="$1"; seed="$2"; probe="$3"; gallery="$4"; project="$5"
"$seed" "$project" >/dev/null
if [ -e "$project/node_modules" ]; then
  echo "the seeding run left node_modules in place" >&2
  exit 1
fi
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$app" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null || true' EXIT
"$probe" "Ostrel Kelto" \
  expect "push button" "History" \
  act "push button" "History" "Press" \
  describe "list item" "demo" "In Trash" \
  dump "$gallery/atspi-history-tree.txt" \
  listen "object:property-change" \
  within "list item" "demo" \
  act "push button" "Original location" "Press" \
  heard "PropertyChange" "accessible-description" \
  describe "list item" "demo" "$project/node_modules" \
  within application \
  act "list item" "demo" "Restore" \
  within "alert message" "Restore this item?" \
  act "push button" "Restore" "Press" \
  within application \
  describe "list item" "demo" "Restored"
for _ in $(seq 100); do
  [ -e "$project/node_modules/left-pad/index.js" ] && exit 0
  sleep 0.1
done
echo "the restore did not bring node_modules back into the project" >&2
exit 1
INNER
chmod +x "$inner"
# Under the sanitizers, leaks that system libraries keep until the process ends are not ours.
lsan="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp"
env -i PATH="$PATH" HOME="$home" LSAN_OPTIONS="$lsan" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
  dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" "$inner" "$app" "$seed" "$probe" "$gallery" \
  "$home/Projects/demo"
