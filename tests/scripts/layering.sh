#!/usr/bin/env bash
# The folders are layers: each includes only from the folders below it, only the windows'
# folders include Qt's widget headers, and only platform/Cups* includes CUPS.
#   programs (main.cpp, cli/) > gui/ > ui/ > core/ > platform/
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$src"
failed=0
fail() { echo "layering: $*" >&2; failed=1; }

# The project's folders each layer may include from (its own included).
declare -A may=(
  [platform]="platform"
  [core]="core platform"
  [ui]="ui core platform"
  [gui]="gui ui core platform"
  [cli]="cli core platform"
)
for layer in "${!may[@]}"; do
  while IFS=: read -r file _ line; do
    target=$(sed -n 's/^#include "\([^/"]*\)\/.*/\1/p' <<<"$line")
    [ -n "$target" ] || continue
    [[ " ${may[$layer]} " == *" $target "* ]] || fail "$file includes from $target/: $line"
  done < <(grep -Hn '^#include "' "$layer"/*.h "$layer"/*.cpp || true)
done

# Widget headers: only gui/, ui/ and the window program's entry.
widget_headers='^#include <(QtWidgets/|Q(Widget|Dialog|Application|ComboBox|MessageBox|Label|LineEdit|PushButton|AbstractButton|RadioButton|GroupBox|ProgressBar|FileDialog|TabWidget|Layout|Accessible)[A-Za-z]*>)'
for layer in platform core cli; do
  grep -HnE "$widget_headers" "$layer"/*.h "$layer"/*.cpp && fail "$layer/ includes a widget header"
done

# CUPS: only platform/Cups*.
grep -rlE '^#include <cups/' --include='*.h' --include='*.cpp' core ui gui cli platform main.cpp |
  grep -v '^platform/Cups' && fail "CUPS headers outside platform/Cups*"

# The libraries link what their layer allows: the core and platform link Qt Core only.
for layer in platform core cli; do
  grep -q 'Qt6::Widgets\|Qt6::Gui' "$layer/CMakeLists.txt" && fail "$layer/ links a Qt GUI module"
done
exit $failed
