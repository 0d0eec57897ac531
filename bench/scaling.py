#!/usr/bin/env python3
"""Scaling benchmark: does doubling the work double the time?

    scaling.py [MORV_BINARY] [--runs N] [--scale F]

Runs three programs at a size n and at 2n and prints each one's times and
time(2n)/time(n); a ratio near 2 means the cost grows in proportion to the
work, near 4 that it grows with its square. The programs:

- lists:   a list of n small lists, kept alive to the end
- objects: a list of n instances of a class with a method, kept alive
- calls:   one line of calls nested n deep, $print$($f$($f$( ... 1 ... )))

The first two keep the cycle collector busy with a growing live heap, the
third the cutting of call tokens. Each time is the processor time (user
and system) of the whole process, which other work on the machine disturbs
less than the time on the clock; the best of --runs runs, each in a fresh
temporary directory.

Then it runs programs that once took memory out of proportion to what they
keep, once each, and prints the peak resident memory of a base program and
of the program itself, and their ratio:

- rings:   200,000 small lists kept alive, then n objects made and dropped,
           each a ring through its method holding a text of 1 MB; the base
           program makes none. The collector must free them along the way:
           a ratio below 3.

--scale multiplies every n. Python 3 standard library only.
"""

import argparse
import os
import subprocess
import sys
import tempfile


def lists(n):
    return (f"list L\nn = 0\nuntil (n < {n}) {{\nlist t\nadd t n\nadd L t\nn += 1\n}}\n"
            "$print$($size$(L))\n")


def objects(n):
    return ('class C {\nv = 0\nget = { end (self -> "v") }\n}\n'
            f"list L\nn = 0\nuntil (n < {n}) {{\nc = $C\nadd L c\nn += 1\n}}\n"
            "$print$($size$(L))\n")


def calls(n):
    return "f = { end arg0 }\n$print$(" + "$f$(" * n + "1" + ")" * n + ")\n"


def rings(n):
    return ("list big\nt = 0\ni = 0\nuntil (i < 200000) {\nlist t\nadd t i\nadd big t\ni += 1\n}\n"
            "class C {\nv = 0\nm = { end 1 }\n}\n"
            f'p = 0\npay = ("x" * 1000000)\ni = 0\nuntil (i < {n}) {{\np = $C\n(p v) = pay\ni += 1\n}}\n'
            "$print$($size$(big))\n")


CASES = [("lists", lists, 200000), ("objects", objects, 100000), ("calls", calls, 20000)]
# name, program at n, n, the base program's n, the output expected
MEMORY_CASES = [("rings", rings, 2000, 0, "200000")]


def run(binary, program, expect):
    """The resource usage of the program, run as a file through `exec` at
    the REPL."""
    with tempfile.TemporaryDirectory(prefix="morv-scaling-") as work:
        os.mkdir(os.path.join(work, "lib"))
        with open(os.path.join(work, "prog"), "w") as f:
            f.write(program)
        with open(os.path.join(work, "in"), "wb") as f:
            f.write(b'exec ($_readfile$("prog"))\n')
        with open(os.path.join(work, "in"), "rb") as stdin, \
                open(os.path.join(work, "out"), "wb") as stdout, \
                open(os.path.join(work, "err"), "wb") as stderr:
            proc = subprocess.Popen([binary], stdin=stdin, stdout=stdout, stderr=stderr, cwd=work)
            _, status, usage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
        with open(os.path.join(work, "out"), "rb") as f:
            out = f.read()
        with open(os.path.join(work, "err"), "rb") as f:
            err = f.read()
    if proc.returncode != 0 or (expect + "\n").encode() not in out:
        sys.exit("%s failed (status %d): %s" % (binary, proc.returncode, err.decode()[-500:]))
    return usage


def timed(binary, program, expect):
    """Processor seconds (user and system) the program takes."""
    usage = run(binary, program, expect)
    return usage.ru_utime + usage.ru_stime


def peak(binary, program, expect):
    """Peak resident memory of the program in MiB."""
    return run(binary, program, expect).ru_maxrss / 1024


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary", nargs="?", default="build/morv")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--scale", type=float, default=1.0)
    args = ap.parse_args()
    args.binary = os.path.abspath(args.binary)
    print("%-8s %9s %9s %9s %9s %7s" % ("input", "n", "t(n) s", "2n", "t(2n) s", "ratio"))
    for name, make, base in CASES:
        n = max(1, int(base * args.scale))
        expect = "1" if name == "calls" else None
        best = []
        for size in (n, 2 * n):
            want = expect or str(size)
            best.append(min(timed(args.binary, make(size), want) for _ in range(args.runs)))
        print("%-8s %9d %9.3f %9d %9.3f %7.2f" % (name, n, best[0], 2 * n, best[1], best[1] / best[0]))
        sys.stdout.flush()
    print("%-8s %9s %9s %9s %9s %7s" % ("input", "base n", "MiB", "n", "MiB", "ratio"))
    for name, make, base, basen, expect in MEMORY_CASES:
        n = max(1, int(base * args.scale))
        low, high = peak(args.binary, make(basen), expect), peak(args.binary, make(n), expect)
        print("%-8s %9d %9.0f %9d %9.0f %7.2f" % (name, basen, low, n, high, high / low))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
