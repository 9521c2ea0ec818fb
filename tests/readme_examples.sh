#!/usr/bin/env bash
# Runs the README's examples as written: every ```sh block after a line
# "<!-- example -->", in order, in one shell, with the built program first
# on PATH.  They run in a scratch directory that holds the source tree's
# examples/, so that what they write stays out of the source tree.  What
# they print together must be exactly the ```text blocks that follow them.
# Usage: readme_examples.sh README.md DIRECTORY-OF-QUORVEX
set -euo pipefail
readme=$(realpath "$1")
bindir=$(realpath "$2")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tree"
ln -s "$(dirname "$readme")/examples" "$scratch/tree/examples"
awk -v script="$scratch/script" -v expected="$scratch/expected" '
  /^<!-- example -->$/ { want = "sh"; next }
  /^```/ && block != "" { block = ""; next }
  block == "sh" { print > script; next }
  block == "text" { print > expected; next }
  want == "sh" && /^```sh$/ { block = "sh"; want = "text"; next }
  want == "text" && /^```text$/ { block = "text"; want = ""; next }
  { want = "" }
' "$readme"
touch "$scratch/expected"
[[ -s $scratch/script ]] || { echo "$readme: no examples found" >&2; exit 1; }

(cd "$scratch/tree" && PATH="$bindir:$PATH" bash "$scratch/script") >"$scratch/got" 2>&1 || true
diff -u "$scratch/expected" "$scratch/got"
