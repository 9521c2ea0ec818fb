#!/usr/bin/env python3
"""Makes one data set for bench/run: a files directory and a list naming it.

Usage: make_data.py [--accented] N FILES_DIR LIST_FILE [SMALL_LIST_FILE K]

FILES_DIR gets N sparse files with 8.3 names in mixed letter case and
varied small lengths.  LIST_FILE gets a few heading lines, then N entry
lines (the name padded with blanks to 12 characters, then a description),
then the two summary lines with room behind their markers; lines end in
CR LF.  Every entry spells its name in the opposite letter case of the
file's, and every twentieth entry names a file that does not exist.
SMALL_LIST_FILE, when given, gets the same list cut after its first K
entries.  With --accented every tenth name has an accented letter, e
with an acute accent, in its second place, and the list is UTF-8 (its
name field is 12 characters, not bytes).

Prints the bytes total and the file count that a correct run writes, and
then those of the small list.

Usage: make_data.py --twins N FILES_DIR LIST_FILE

FILES_DIR gets N spellings in letter case of one long name, no two alike,
and one file OTHER.TXT; LIST_FILE one entry, OTHER.TXT.  Prints the
totals as above.
"""

import os
import random
import sys

LETTERS = "abcdefghijklmnopqrstuvwxyz"
EXTENSIONS = ["txt", "dat", "bin", "doc", "c", "h", "zip", ""]


def stem_of(i):
    """Eight letters, distinct for every i below 26**6."""
    digits = []
    for _ in range(6):
        digits.append(LETTERS[i % 26])
        i //= 26
    return "qv" + "".join(reversed(digits))


def name_of(i, rng, accented=False):
    stem = stem_of(i)
    if accented and i % 10 == 3:
        stem = stem[0] + "\u00e9" + stem[2:]
    stem = "".join(c.upper() if rng.random() < 0.5 else c for c in stem)
    ext = EXTENSIONS[i % len(EXTENSIONS)]
    ext = "".join(c.upper() if rng.random() < 0.5 else c for c in ext)
    return stem + ("." + ext if ext else "")


def entry_line(name, size, i):
    return "%-12s %9d  %02d-%02d-95  %02d:%02d  Sample entry number %d\r\n" % (
        name, size, i % 12 + 1, i % 28 + 1, i % 24, i % 60, i)


HEAD = (" Listing of the benchmark files directory\r\n"
        " Made for timing runs only\r\n"
        "\r\n"
        "Name            Bytes  Date      Time   Description\r\n"
        "\r\n")
TAIL = ("\r\n"
        "Total Bytes in this Directory:" + " " * 40 + "\r\n"
        "Total Files in this Directory:" + " " * 40 + "\r\n")


TWIN_STEM = "casetwinsofonename"  # 18 letters: 262,144 spellings


def twins(n, files_dir, list_file):
    os.makedirs(files_dir, exist_ok=True)
    for i in range(n):
        name = "".join(c.upper() if i >> j & 1 else c for j, c in enumerate(TWIN_STEM)) + ".dat"
        with open(os.path.join(files_dir, name), "wb") as f:
            f.write(b"x")
    with open(os.path.join(files_dir, "OTHER.TXT"), "wb") as f:
        f.write(b"1234567")
    with open(list_file, "w", newline="", encoding="utf-8") as out:
        out.write(HEAD + entry_line("OTHER.TXT", 7, 0) + TAIL)
    print(7, 1)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--twins"]:
        return twins(int(args[1]), args[2], args[3])
    accented = args[:1] == ["--accented"]
    if accented:
        args = args[1:]
    n, files_dir, list_file = int(args[0]), args[1], args[2]
    small_file, small_n = (args[3], int(args[4])) if len(args) > 4 else (None, 0)
    rng = random.Random(n)
    os.makedirs(files_dir, exist_ok=True)
    total = 0
    count = 0
    small = open(small_file, "w", newline="", encoding="utf-8") if small_file else None
    if small:
        small.write(HEAD)
    with open(list_file, "w", newline="", encoding="utf-8") as out:
        out.write(HEAD)
        for i in range(n):
            name = name_of(i, rng, accented)
            size = rng.randrange(0, 60000)
            missing = i % 20 == 7
            if missing:
                listed = name_of(n + i, rng, accented)
            else:
                listed = name
                total += size
                count += 1
            fd = os.open(os.path.join(files_dir, name), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.ftruncate(fd, size)
            os.close(fd)
            out.write(entry_line(listed.swapcase(), size, i))
            if small and i < small_n:
                small.write(entry_line(listed.swapcase(), size, i))
            if i + 1 == small_n:
                small_totals = (total, count)
        out.write(TAIL)
    if small:
        small.write(TAIL)
        small.close()
        print(total, count, *small_totals)
    else:
        print(total, count)


if __name__ == "__main__":
    main()
