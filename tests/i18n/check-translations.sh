#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a translation file is behind the sources: an entry left unfinished, an entry whose
# text is gone from the sources, or a text in the sources that the file does not have yet.
#   check-translations.sh CMAKE PROJECT_SCRIPT LUPDATE LUPDATE_PROJECT TS_FILE...
# LUPDATE_PROJECT is the lupdate project (.cmake) of the update_translations target, turned into
# JSON with Qt's PROJECT_SCRIPT as that target does, so the comparison sees exactly what an update
# would write.
set -euo pipefail
cmake=$1
project_script=$2
lupdate=$3
project=$4
shift 4
[[ $# -gt 0 ]] || { echo "no translation files given" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" -DIN_FILE="$project" -DOUT_FILE="$work/project.json" -P "$project_script"
status=0
for ts in "$@"; do
    name=$(basename "$ts")
    if grep -nE 'type="(unfinished|vanished|obsolete)"' "$ts"; then
        echo "$name: the entries above are not finished or no longer used" >&2
        status=1
    fi
    cp "$ts" "$work/$name"
    "$lupdate" -silent -no-obsolete -locations none -project "$work/project.json" -ts "$work/$name" \
        >"$work/lupdate.log" 2>&1 || { cat "$work/lupdate.log" >&2; exit 1; }
    if ! diff -u "$ts" "$work/$name"; then
        echo "$name: the sources have texts this file lacks or has no more (build the update_translations" \
             "target, then translate what it added)" >&2
        status=1
    fi
done
exit $status
