#!/usr/bin/env bash
# The bash completion offers what vexlo's own help lists: the commands, every option of each
# command, the values of --preset, --fit and each choice of the option table; and picture files
# for the inputs. OPTION_WORDS prints that table (tests/tools/option_words.cpp).
#   packaging/test_completion.sh VEXLO OPTION_WORDS [COMPLETION_FILE]
set -uo pipefail
usage="usage: packaging/test_completion.sh VEXLO OPTION_WORDS [COMPLETION_FILE]"
vexlo=${1:?$usage}
table=$("${2:?$usage}") || exit 1
here=$(cd "$(dirname "$0")" && pwd)
completion=${3:-$here/vexlo.bash-completion}
library=/usr/share/bash-completion/bash_completion
if [ ! -f "$library" ]; then
    echo "the completion needs the bash-completion package ($library is missing)"
    exit 1
fi
# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$completion"
export LC_ALL=C

passed=0
failed=0
check() { # what, the help's words, the completion's words
    if [ "$2" = "$3" ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL %s\n  help:       %s\n  completion: %s\n' "$1" "$2" "$3"
    fi
}

words_of() { tr ' ,|' '\n\n\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

# What the completion offers for a command line, completing its last word.
offered() {
    COMP_LINE="$1"
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vexlo vexlo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | words_of
}

# The options of a help text: the first word of each line that starts with two blanks and a dash.
help_options() { "$vexlo" "$@" --help | sed -n 's/^  \(-[^ ]*\).*/\1/p' | words_of; }
# The named values an option lists in its help line ("--dither custom|ordered1|..."); a number
# range such as --fit's 0..100 has nothing to complete.
help_values() { "$vexlo" "$1" --help | sed -n "s/^  $2 \([^ ]*\).*/\1/p" | words_of | tr ' ' '\n' |
    grep -vE '^[0-9]+\.\.[0-9]+$' | words_of; }
help_commands() { "$vexlo" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][^ ]*\).*/\1/p' | words_of; }

check "commands" "$(help_commands)" "$(offered 'vexlo ')"
check "options of vexlo" "$(help_options)" "$(offered 'vexlo -')"
for command in convert info slideshow compare; do
    check "options of vexlo $command" "$(help_options "$command")" "$(offered "vexlo $command photo.jpg -")"
done
choices=$(awk '$2 == "choice" {print $1}' <<<"$table")
for command in convert slideshow; do
    for option in --preset --fit $choices; do
        check "values of $option of $command" "$(help_values "$command" "$option")" \
            "$(offered "vexlo $command photo.jpg $option ")"
    done
done
check "a value after the option's =" "ordered1 ordered2 " "$(offered 'vexlo convert --dither=ord')"
# The table's words, as the completion offers them.
while read -r flag kind words; do
    [ "$kind" = choice ] && check "values of $flag in the table" "$(echo "$words" | words_of)" \
        "$(offered "vexlo convert photo.jpg $flag ")"
done <<<"$table"

# File names: pictures and folders for the inputs, .prg files after --prg, folders for --out-dir,
# disk images after --d64.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/shots"
touch "$folder/photo.jpg" "$folder/SCAN.PNG" "$folder/old.bmp" "$folder/notes.txt" "$folder/demo.prg" \
    "$folder/pictures.d64"
cd "$folder" || exit 1
check "inputs" "SCAN.PNG old.bmp photo.jpg shots " "$(offered 'vexlo convert ')"
check "inputs after an option" "SCAN.PNG old.bmp photo.jpg shots " "$(offered 'vexlo convert --dither none ')"
check "the file of --prg" "demo.prg shots " "$(offered 'vexlo convert photo.jpg --prg ')"
check "an option after --raw" "--raw " "$(offered 'vexlo convert photo.jpg --raw --ra')"
check "the folder of --out-dir" "shots " "$(offered 'vexlo convert photo.jpg --out-dir ')"
check "the disk image of --d64" "pictures.d64 shots " "$(offered 'vexlo convert photo.jpg --d64 ')"
check "slideshow inputs" "SCAN.PNG old.bmp photo.jpg shots " "$(offered 'vexlo slideshow photo.jpg ')"
check "the slideshow's disk image" "pictures.d64 shots " "$(offered 'vexlo slideshow photo.jpg --d64 ')"
check "files to inspect" "SCAN.PNG demo.prg notes.txt old.bmp photo.jpg pictures.d64 shots " "$(offered 'vexlo info ')"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
