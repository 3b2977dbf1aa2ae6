#!/usr/bin/env bash
# Turns a UTF-8 language source into a language file: UTF-16LE with a byte-order mark.
set -euo pipefail
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$1"; } > "$2.tmp"
mv "$2.tmp" "$2"
