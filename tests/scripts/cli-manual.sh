#!/usr/bin/env bash
# orvanta-cli --help and its manual page name the same commands and options, the manual page
# is installed beside the program's, with the bash completion and the settings template.
set -euo pipefail
src=$1
bin=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
page=$src/packaging/orvanta-cli.1
help=$("$bin/orvanta-cli" --help)
# Options as the page writes them (\-\-json) and as --help does (--json); a one-letter
# option counts without what is attached to it (-hSERVER).
options='(^|[ [(|])(--[a-z]+|-[A-Za-z])'
page_words=$(sed 's/\\-/-/g; s/\\f[BIR]//g' "$page" | grep -oE -- "$options" |
    sed 's/^[ [(|]//' | sort -u)
help_words=$(printf '%s\n' "$help" | grep -oE -- "$options" | sed 's/^[ [(|]//' | sort -u)
[ "$page_words" = "$help_words" ] ||
    fail "options differ: $(diff <(echo "$page_words") <(echo "$help_words") | grep '^[<>]' | tr '\n' ' ')"
# The page is clean for mandoc but for style (line lengths and the like).
lint=$(mandoc -T lint -W warning "$page" 2>&1) || fail "mandoc -T lint: $lint"
for command in printers download delete info list check; do
    grep -q "^\.B $command\$" "$page" || fail "the page has no section for $command"
    printf '%s\n' "$help" | grep -q "^  $command" || fail "--help has no line for $command"
done
"$bin/orvanta-cli" --version | grep -qx "orvanta-cli $(sed -n 's/^project(Orvanta VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")" ||
    fail "--version does not give the project's version"

# Installed into a scratch root: beside the window's program in PREFIX/bin, with its page
# and its bash completion, and the settings template both programs read in /etc/orvanta.
root=$(mktemp -d /tmp/orv-cli-install-XXXXXX)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$bin" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$bin/CMakeCache.txt")
[ -x "$root$prefix/bin/orvanta-cli" ] && [ -x "$root$prefix/bin/orvanta" ] ||
    fail "orvanta-cli is not installed beside orvanta in $prefix/bin"
cmp -s "$page" "$root$prefix/share/man/man1/orvanta-cli.1" || fail "the manual page is not installed"
cmp -s "$src/packaging/bash-completion/orvanta-cli" \
    "$root$prefix/share/bash-completion/completions/orvanta-cli" || fail "no bash completion"
[ -f "$root/etc/orvanta/orvanta.ini" ] || fail "no settings file in /etc/orvanta"
echo "cli-manual: ok"
