#!/usr/bin/env bash
# `man vexlo` and `vexlo --help` agree: the manual names every option the help texts list and no
# other, and the same values of --preset, --fit and each choice of the option table. OPTION_WORDS
# prints that table (tests/tools/option_words.cpp).
#   packaging/test_manual.sh VEXLO OPTION_WORDS [MANUAL_PAGE]
set -uo pipefail
usage="usage: packaging/test_manual.sh VEXLO OPTION_WORDS [MANUAL_PAGE]"
vexlo=${1:?$usage}
table=$("${2:?$usage}") || exit 1
here=$(cd "$(dirname "$0")" && pwd)
manual=${3:-$here/../docs/vexlo.1}
export LC_ALL=C

passed=0
failed=0
check() { # what, the help's words, the manual's words
    if [ "$2" = "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  help:   %s\n  manual: %s\n' "$1" "$2" "$3"
    fi
}

words_of() { tr ' ,|' '\n\n\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

all_help() {
    "$vexlo" --help && "$vexlo" convert --help && "$vexlo" slideshow --help && "$vexlo" info --help &&
        "$vexlo" compare --help
}
# The options of the help texts: the first word of each line that starts with two blanks and a dash.
help_options() { all_help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | words_of; }
# The named values; a number range (--fit's 0..100) is a placeholder in the manual (PERCENT).
help_values() { "$vexlo" convert --help | sed -n "s/^  $1 \([^ ]*\).*/\1/p" | words_of | tr ' ' '\n' |
    grep -vE '^[0-9]+\.\.[0-9]+$' | words_of; }

# Every long option the manual mentions anywhere (written \-\-name in roff).
manual_long_options() { grep -oE '\\-\\-[a-z0-9]([a-z0-9]|\\-)*' "$manual" | sed 's/\\-/-/g' | words_of; }
# The values in the option's own line: .BR \-\-dither " custom | ordered1 | ordered2 | none"
manual_values() { sed 's/\\-/-/g' "$manual" | sed -n "s/^\.BR $1 \"\(.*\)\"\$/\1/p" | words_of | tr ' ' '\n' |
    grep -v '^\\fI' | words_of; }

check "long options" "$(help_options | tr ' ' '\n' | grep -- '^--' | words_of)" "$(manual_long_options)"
for option in $(help_options | tr ' ' '\n' | grep -E '^-[a-z]$' | grep -vx -- -h); do
    # A short option (-h, --help's twin, aside) stands in the manual as \-o, not followed by a letter.
    if grep -qE "\\\\$option([^a-z]|\$)" "$manual"; then
        passed=$((passed + 1))
    else
        check "short option $option" "$option" ""
    fi
done
# The table's options are vexlo convert's, each choice with the table's words.
while read -r flag kind words; do
    check "$flag of the option table in vexlo convert --help" "$flag" \
        "$("$vexlo" convert --help | sed -n "s/^  \($flag\) .*/\1/p")"
    [ "$kind" = choice ] && check "values of $flag in the table" "$(help_values "$flag")" "$(echo "$words" | words_of)"
done <<<"$table"
for option in --preset --fit $(awk '$2 == "choice" {print $1}' <<<"$table"); do
    check "values of $option" "$(help_values "$option")" "$(manual_values "$option")"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
