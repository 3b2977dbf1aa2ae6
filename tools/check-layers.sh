#!/usr/bin/env bash
# The layer rule: each folder of the program includes only the layers below it.
# Run by `make test`; prints every include that breaks the rule and fails.
set -u
cd "$(dirname "$0")/.."

allowed() {
    case "$1" in
        device) echo "device" ;;
        platform) echo "platform device" ;;
        phone|skin) echo "$1 platform device" ;;
        display) echo "display device" ;;
        chat) echo "chat phone skin platform device" ;;
        framework) echo "framework skin display phone platform device" ;;
        screens) echo "screens framework chat phone skin platform device" ;;
        app) echo "app screens framework chat phone skin display platform device" ;;
    esac
}

status=0
for layer in device platform phone skin display chat framework screens app; do
    [ -d "$layer" ] || continue
    ok=" $(allowed "$layer") "
    while IFS=: read -r file line text; do
        target=$(printf '%s' "$text" | sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/')
        case "$target" in
            device|platform|phone|skin|display|chat|framework|screens|app) ;;
            *) continue ;;
        esac
        if [ "${ok#* $target }" = "$ok" ]; then
            echo "$file:$line: $layer may not include $target/ (it may include: $(allowed "$layer"))"
            status=1
        fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$layer" --include='*.h' --include='*.cpp' || true)
done
exit $status
