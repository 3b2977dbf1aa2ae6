#!/usr/bin/env bash
# Runs the program on a demo phone: a device root with seeded messages is made when
# none exists yet or its store is empty.
set -euo pipefail
bin="$1"
root="${THREADLY_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/threadly/device}"
export THREADLY_DEVICE_ROOT="$root"
if [ ! -f "$root/registry.db" ]; then
  "$bin/threadly-phone" init >/dev/null
fi
# A phone left empty (by an earlier run, or made by hand) gets the demo messages too; a
# phone whose store cannot be read is left as it is and says why.
if [ -z "$("$bin/threadly-phone" store list --folder inbox | head -n 1)" ]; then
  "$bin/threadly-phone" seed --messages 2000 --correspondents 60 --contacts 80 >/dev/null
fi
if [ -x "$bin/ThreadlyApp" ]; then
  exec "$bin/ThreadlyApp"
elif [ -x "$bin/threadly-engine" ]; then
  exec "$bin/threadly-engine" sync
else
  echo "The device root is ready at $root:"
  "$bin/threadly-phone" card list
fi
