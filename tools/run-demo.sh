#!/usr/bin/env bash
# Runs the program on a demo phone: a device root with seeded messages is made when
# none exists yet.
set -euo pipefail
bin="$1"
root="${THREADLY_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/threadly/device}"
export THREADLY_DEVICE_ROOT="$root"
if [ ! -f "$root/registry.db" ]; then
  "$bin/threadly-phone" init >/dev/null
  if "$bin/threadly-phone" seed --help >/dev/null 2>&1; then
    "$bin/threadly-phone" seed --messages 2000 --correspondents 60 --contacts 80 >/dev/null || true
  fi
fi
if [ -x "$bin/ThreadlyApp" ]; then
  exec "$bin/ThreadlyApp"
elif [ -x "$bin/threadly-engine" ]; then
  exec "$bin/threadly-engine" sync
else
  echo "The device root is ready at $root:"
  "$bin/threadly-phone" card list
fi
