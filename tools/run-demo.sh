#!/usr/bin/env bash
# Runs the program on a demo phone: a device root with seeded messages is made when
# none exists yet or its store is empty. The program opens the phone's screen in a
# window; without a display it says how to run it headless instead.
set -euo pipefail
bin="$1"
root="${THREADLY_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/threadly/device}"
export THREADLY_DEVICE_ROOT="$root"
if [ -x "$bin/ThreadlyApp" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "No display to open the phone's window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "Run it headless with SDL_VIDEODRIVER=offscreen make run, and look at it with" >&2
  echo "  THREADLY_DEVICE_ROOT='$root' $bin/threadly-phone screen shot screen.png" >&2
  exit 1
fi
if [ ! -f "$root/registry.db" ]; then
  "$bin/threadly-phone" init >/dev/null
fi
# A phone left empty (by an earlier run, or made by hand) gets the demo messages too; a
# phone whose store cannot be read is left as it is and says why.
if [ -z "$("$bin/threadly-phone" store list --folder inbox | head -n 1)" ]; then
  "$bin/threadly-phone" seed --messages 2000 --correspondents 60 --contacts 80 >/dev/null
fi
if [ -x "$bin/ThreadlyApp" ]; then
  echo "To deliver an SMS to the phone, run in another terminal:"
  echo "  THREADLY_DEVICE_ROOT='$root' $bin/threadly-phone deliver --from +4915112345678 'Hello from outside'"
  exec "$bin/ThreadlyApp"
elif [ -x "$bin/threadly-engine" ]; then
  exec "$bin/threadly-engine" sync
else
  echo "The device root is ready at $root:"
  "$bin/threadly-phone" card list
fi
