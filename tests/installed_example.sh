#!/usr/bin/env bash
# Runs examples/run from where a package installs it: a prefix holding
# bin/quorvex and share/doc/quorvex/examples, made read-only, with no
# other quorvex on PATH.  The run must complete on its own copy, show the
# updated summary lines, and leave the installed example as shipped.
# Usage: installed_example.sh EXAMPLES-DIRECTORY QUORVEX
set -euo pipefail
examples=$(realpath "$1")
program=$(realpath "$2")

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
installed=$prefix/share/doc/quorvex/examples
mkdir -p "$prefix/bin" "$installed"
cp "$program" "$prefix/bin/quorvex"
cp -R "$examples/lists" "$examples/archive" "$examples/run" "$installed/"
chmod -R a-w "$prefix"

got=$(cd "$scratch" && env PATH=/usr/bin:/bin "$installed/run" 2>&1 | tr -d '\r')
expected='QUORVEX v1.1
Updates the totals of a file listing
Validating file C:\LISTS\CATALOG.TXT . . .Validation Successful!
Working....Complete !

Summary lines of the updated catalog:
Total Bytes in this Directory:  15,763                      
Total Files in this Directory:  6                           '
diff -u <(printf '%s\n' "$expected") <(printf '%s\n' "$got")
diff -r "$examples/lists" "$installed/lists"
diff -r "$examples/archive" "$installed/archive"
