#!/usr/bin/env python3
"""Checks everything that names the options against their one table: the
option lines of --help, the tags of the manual page's OPTIONS section and
the bash, zsh and fish completions, each loaded by its shell.  bash is
always checked; when zsh or fish is not installed, the rest is checked
and the test ends as skipped (exit status 77), saying which.

usage: option_texts.py TABLE QUORVEX MANUAL_PAGE COMPLETIONS_DIR
The program under test is QUORVEX unless QUORVEX_TEST_BINARY names
another, started by QUORVEX_TEST_LAUNCHER when that is set.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cmake"))
from make_option_texts import CHOICES, read_table  # noqa: E402

failures = []
missing_shells = []


# The exit status of a run that checked all but a shell that is missing;
# the test's SKIP_RETURN_CODE.
SKIPPED = 77


def check(ok, what):
    if not ok:
        failures.append(what)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, **kwargs)


def help_lines(options, binary):
    command = [binary, "--help"]
    if os.environ.get("QUORVEX_TEST_LAUNCHER"):
        command.insert(0, os.environ["QUORVEX_TEST_LAUNCHER"])
    text = run(command).stdout.replace("\r\n", "\n")
    shown = [line for line in text.split("\n") if re.match(r"  (-[a-zA-Z], |    )--[a-z]", line)]
    expected = []
    for o in options:
        names = (o.short + ", " if o.short else "    ") + o.name + ("=" + o.value if o.value else "")
        expected.append(f"  {names:<18} {o.summary}")
    check(shown == expected, f"--help shows the options as\n{shown}\nnot as the table's\n{expected}")


def manual_tags(options, page):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    tags = re.findall(r"^\.TP\n(.*)$", section, flags=re.M)
    expected = []
    for o in options:
        roff = lambda s: s.replace("-", "\\-")
        if o.value:
            expected.append(f".BI {roff(o.name)}= {o.value.lower()}")
        elif o.short:
            expected.append(f'.BR {roff(o.short)} ", " {roff(o.name)}')
        else:
            expected.append(f".B {roff(o.name)}")
    check(tags == expected + [".B \\-\\-"], f"the manual page's OPTIONS tag\n{tags}\nnot the table's\n{expected}")


def all_names(options):
    return sorted([o.name for o in options] + [o.short for o in options if o.short])


def bash_completion(options, script):
    registered = run(["bash", "--norc", "--noprofile", "-c", f'source "{script}" && complete -p quorvex'])
    check(registered.returncode == 0 and registered.stdout.strip().endswith(" quorvex")
          and registered.stderr == "", f"bash: complete -p quorvex gave {registered}")

    def complete(*words):
        program = (f'source "{script}"; COMP_WORDS=(quorvex {" ".join(words)}); '
                   f"COMP_CWORD={len(words)}; _quorvex; printf '%s\\n' \"${{COMPREPLY[@]}}\"")
        return sorted(line for line in run(["bash", "--norc", "--noprofile", "-c", program]).stdout.split("\n")
                      if line)

    check(complete("-") == all_names(options), f"bash completes '-' as {complete('-')}")
    check(complete("--ch") == ["--check"], f"bash completes '--ch' as {complete('--ch')}")
    for o in options:
        if o.value:
            choices = sorted(o.choices)
            check(complete(o.name, "''") == choices, f"bash: {o.name} VALUE completes as {complete(o.name, '')}")
            check(complete(o.name, "=", "''") == choices, f"bash: {o.name}=VALUE completes otherwise")
    check(complete("--", "-") == [], "bash offers options after '--'")


def zsh_completion(options, script):
    if shutil.which("zsh") is None:
        missing_shells.append("zsh")
        return
    with tempfile.TemporaryDirectory() as home:
        program = (f'autoload -Uz compinit && compinit -u -d "{home}/dump" && source "{script}" && '
                   "print -r -- $_comps[quorvex] && functions _quorvex")
        loaded = run(["zsh", "-f", "-c", program], env={**os.environ, "HOME": home})
    check(loaded.returncode == 0 and loaded.stderr == "", f"zsh: loading the completion gave {loaded}")
    lines = loaded.stdout.split("\n")
    check(lines[0] == "_quorvex", f"zsh: quorvex completes with {lines[0]!r}")
    body = loaded.stdout
    for o in options:
        summary = re.sub(r"([\[\]:\\])", r"\\\1", o.summary).replace("'", "'\\''")
        check(o.name in body and summary in body, f"zsh: {o.name} or its summary missing")
        check(not o.short or o.short in body, f"zsh: {o.short} missing")


def fish_completion(options, script):
    if shutil.which("fish") is None:
        missing_shells.append("fish")
        return
    with tempfile.TemporaryDirectory() as home:
        def complete(line):
            done = run(["fish", "--no-config", "-c", f'source "{script}"; and complete -C"{line}"'],
                       env={**os.environ, "HOME": home, "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home})
            check(done.returncode == 0 and done.stderr == "", f"fish: loading the completion gave {done}")
            return sorted(l for l in done.stdout.split("\n") if l)
        everything = sorted([f"{o.name}\t{o.summary}" for o in options] +
                            [f"{o.short}\t{o.summary}" for o in options if o.short])
        check(complete("quorvex -") == everything, f"fish completes '-' as {complete('quorvex -')}")
        for o in options:
            if o.value:
                check([l.split("\t")[0] for l in complete(f"quorvex {o.name} ")] == sorted(o.choices),
                      f"fish: {o.name} VALUE completes otherwise")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    table, binary, page, completions = sys.argv[1:]
    options = read_table(table)
    check(all(o.choices == [] or o.choices in CHOICES.values() for o in options), "unknown choices")
    help_lines(options, os.environ.get("QUORVEX_TEST_BINARY") or binary)
    manual_tags(options, page)
    bash_completion(options, os.path.join(completions, "quorvex.bash"))
    zsh_completion(options, os.path.join(completions, "_quorvex"))
    fish_completion(options, os.path.join(completions, "quorvex.fish"))
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    for shell in missing_shells:
        print(f"{shell} is not installed: its completion is not checked")
    if missing_shells:
        sys.exit(SKIPPED)


if __name__ == "__main__":
    main()
