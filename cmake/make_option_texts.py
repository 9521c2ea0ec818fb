#!/usr/bin/env python3
"""Makes everything that names the command line's options from its one
table (run/options.table): the program's option rows, the manual page's
template with the tag of each option in its OPTIONS section, and the bash,
zsh and fish completions.

In the manual page's template a line "@OPTION --name@" stands for the tag
of that option (the line after its .TP); every option of the table has
one, and there is none for another.

usage: make_option_texts.py TABLE MANUAL_TEMPLATE OUTPUT_DIR
  writes OUTPUT_DIR/run/option_rows.inc, OUTPUT_DIR/quorvex.1.in and
  OUTPUT_DIR/completions/{quorvex.bash,_quorvex,quorvex.fish}
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_text_tables import CODE_PAGES  # noqa: E402

CHOICES = {"code_pages": CODE_PAGES + ["utf-8"]}


class Option:
    def __init__(self, line):
        fields = line.split(None, 4)
        if len(fields) != 5:
            raise ValueError(f"an option line has five fields: {line!r}")
        self.name, short, self.does, value, self.summary = fields
        self.short = "" if short == "-" else short
        self.value, _, choices = ("", "", "") if value == "-" else value.partition(":")
        if choices and choices not in CHOICES:
            raise ValueError(f"{self.name}: no choices called {choices!r}")
        self.choices = CHOICES.get(choices, [])
        if not re.fullmatch(r"--[a-z][a-z-]*", self.name) or not re.fullmatch(r"(-[a-zA-Z])?", self.short):
            raise ValueError(f"not an option's names: {self.name} {short}")
        if self.value and self.short:
            raise ValueError(f"{self.name}: an option with a value has no short name here")
        kind = self.does.partition(":")[0]
        if kind not in ("flag", "value", "help", "version") or (kind == "value") != bool(self.value):
            raise ValueError(f"{self.name}: does {self.does!r} with value {value!r}")


def read_table(path):
    with open(path, encoding="utf-8") as table:
        lines = [line.rstrip("\n") for line in table]
    return [Option(line) for line in lines if line.strip() and not line.startswith("#")]


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def option_rows(options):
    rows = ["// Made from run/options.table by cmake/make_option_texts.py: edit the table."]
    for o in options:
        kind, _, member = o.does.partition(":")
        flag = f"&Options::{member}" if kind == "flag" else "nullptr"
        action = f"Action::{kind}" if kind in ("help", "version") else "Action::run"
        row = f"{c_string(o.name)}, {c_string(o.short)}, {flag}, {action}, {c_string(o.summary)}"
        if kind == "value":
            row += f", &Options::{member}, {c_string(o.value)}"
        rows.append("{" + row + "},")
    return "\n".join(rows) + "\n"


def roff(text):
    return text.replace("\\", "\\e").replace("-", "\\-")


def manual_tag(o):
    if o.value:
        return f".BI {roff(o.name)}= {o.value.lower()}"
    if o.short:
        return f'.BR {roff(o.short)} ", " {roff(o.name)}'
    return f".B {roff(o.name)}"


def manual(template, options):
    tags = {o.name: manual_tag(o) for o in options}
    seen = []

    def tag(match):
        name = match.group(1)
        if name not in tags:
            raise ValueError(f"the manual page has a tag for {name}, which the table lacks")
        seen.append(name)
        return tags[name]

    text = re.sub(r"^@OPTION (\S+)@$", tag, template, flags=re.M)
    if sorted(seen) != sorted(tags):
        raise ValueError(f"the manual page tags {seen}, the table has {list(tags)}")
    return text


def bash(options):
    words = " ".join([o.name for o in options] + [o.short for o in options if o.short])
    values = "".join(f"    {o.name}) COMPREPLY=($(compgen -W '{' '.join(o.choices)}' -- \"$cur\")) ;;\n"
                     for o in options if o.value)
    return f"""# bash completion for quorvex, made from its table of options.
_quorvex() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} option=${{COMP_WORDS[COMP_CWORD-1]}} i
  COMPREPLY=()
  # "--name=VALUE" comes as three words, "=" breaking it, and "--name VALUE" as two.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $option == = ]]; then
    option=${{COMP_WORDS[COMP_CWORD-2]}}
  fi
  case $option in
{values}  esac
  ((${{#COMPREPLY[@]}})) && return
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${{COMP_WORDS[i]}} == -- ]] && break
  done
  if [[ $cur == -* ]] && ((i == COMP_CWORD)); then
    COMPREPLY=($(compgen -W '{words}' -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}}
complete -o filenames -F _quorvex quorvex
"""


def zsh_quoted(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_spec(o):
    summary = re.sub(r"([\[\]:\\])", r"\\\1", o.summary)
    if o.value:
        return zsh_quoted(f"{o.name}=[{summary}]:{o.value}:({' '.join(o.choices)})")
    names = f"{{{o.short},{o.name}}}" if o.short else o.name
    exclusive = "(- *)" if o.does in ("help", "version") else (f"({o.short} {o.name})" if o.short else "")
    if o.short:
        return zsh_quoted(exclusive) + names + zsh_quoted(f"[{summary}]")
    return zsh_quoted(f"{exclusive}{o.name}[{summary}]")


def zsh(options):
    specs = "".join(f"    {zsh_spec(o)} \\\n" for o in options)
    return f"""#compdef quorvex
# zsh completion for quorvex, made from its table of options.
_quorvex() {{
  _arguments -S \\
{specs}    '1:list file:_files' \\
    '2:files directory:_files'
}}
# Loaded as a completion function the file is _quorvex's body; sourced, it
# tells the completion system of it.
if [[ $funcstack[1] == _quorvex ]]; then
  _quorvex "$@"
else
  compdef _quorvex quorvex
fi
"""


def fish_quoted(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish(options):
    lines = ["# fish completion for quorvex, made from its table of options."]
    for o in options:
        line = f"complete -c quorvex -l {o.name[2:]}"
        if o.short:
            line += f" -s {o.short[1:]}"
        if o.value:
            line += f" -x -a {fish_quoted(' '.join(o.choices))}"
        lines.append(line + f" -d {fish_quoted(o.summary)}")
    return "\n".join(lines) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Left alone when unchanged, so that nothing built from it is rebuilt.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as old:
            if old.read() == text:
                return
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    table, template, out = sys.argv[1:]
    options = read_table(table)
    with open(template, encoding="utf-8") as t:
        page = manual(t.read(), options)
    write(os.path.join(out, "run", "option_rows.inc"), option_rows(options))
    write(os.path.join(out, "quorvex.1.in"), page)
    write(os.path.join(out, "completions", "quorvex.bash"), bash(options))
    write(os.path.join(out, "completions", "_quorvex"), zsh(options))
    write(os.path.join(out, "completions", "quorvex.fish"), fish(options))


if __name__ == "__main__":
    try:
        main()
    except ValueError as e:
        sys.exit(f"make_option_texts.py: {e}")
