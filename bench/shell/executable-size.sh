#!/usr/bin/env bash
# The size of the shipped executable against its target of 2 MiB: the shell built as released (Release, no
# test suites, the page of web/dist embedded, built first when missing), stripped, with the part of it that
# is the embedded page (its Brotli streams) and the part that is code and the rest.
#
#   bash bench/shell/executable-size.sh       (BUILD=DIR to build elsewhere than build-size;
#                                              CMAKE_ARGS="..." for other build settings, to compare)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build-size}
target=$((2 * 1024 * 1024))
if [[ ! -f "$root/web/dist/index.html" ]]; then (cd "$root" && npm run build -w web >/dev/null); fi
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLARKSPIN_TESTS=OFF ${CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target larkspin_desktop >/dev/null
exe=$(find "$build/desktop" -maxdepth 1 -type f -name tidewren -perm -u+x | head -n1)
stripped=$(mktemp /tmp/larkspin-size-XXXXXX)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$exe"
size=$(stat -c %s "$stripped")
assets=$(stat -c %s "$build/desktop/package/embedded/page_assets/page_assets.br")
page=$(du -sb "$root/web/dist" | cut -f1)
mib() { awk -v b="$1" 'BEGIN { printf "%.2f MiB", b / 1048576 }'; }
echo "stripped executable: $size bytes ($(mib "$size")), target $target bytes (2 MiB): ratio $(awk -v a="$size" -v b="$target" 'BEGIN { printf "%.3f", a / b }')"
echo "  embedded page: $assets bytes ($(mib "$assets")) of Brotli streams for $page bytes of files"
echo "  the rest (code, tables, the loader's data): $((size - assets)) bytes ($(mib $((size - assets))))"
echo "  largest sections:"
size -A "$stripped" | awk '$2 ~ /^[0-9]+$/ && $1 ~ /^\./ && $1 != ".bss" { print }' | sort -k2 -n -r | head -n 6 | awk '{ printf "    %-20s %9d\n", $1, $2 }'
