#!/usr/bin/env python3
"""Scaling benchmark: does doubling the work double the time?

    scaling.py [MORV_BINARY] [--runs N] [--scale F]

Runs programs at a size n and at 2n and prints each one's times and
time(2n)/time(n); a ratio near 2 means the cost grows in proportion to the
work, near 4 that it grows with its square. The programs:

- lists:      a list of n small lists, kept alive to the end
- objects:    a list of n instances of a class with a method, kept alive
- calls:      one line of calls nested n deep, $print$($f$($f$( ... 1 ... )))
- size:       a loop of n passes whose condition asks $size$ of a list of n
- passing:    n calls of a function that is passed a list of n elements
- names:      n lines vI = $id$(I), each binding one more name and calling
- bodynames:  the same n lines inside a function's body
- stale:      n names, one converted value kept in a list, a loop of n passes
- stalelines: n lines vI = $str$(I) typed at the prompt
- front:      n elements taken from the front of a list of n
- typedcalls: calls nested n deep in one line typed at the prompt

The first two keep the cycle collector busy with a growing live heap, the
third the cutting of call tokens; the others once cost time growing with
the square of n. Each time is the processor time (user and system) of the
whole process, which other work on the machine disturbs less than the time
on the clock; the best of --runs runs, each in a fresh temporary directory.

Then it runs programs that once took memory out of proportion to what they
keep, once each, and prints the peak resident memory of the program at a
lower n and at n, and their ratio:

- rings:      200,000 small lists kept alive, then n objects made and dropped,
              each a ring through its method holding a text of 1 MB; at the
              lower n it makes none. The collector must free them along the
              way: a ratio below 3.
- attrnames:  n attributes looked up by names made from texts; at n/4 and
              n, a ratio near 1
- argnames:   n calls of a function given fresh parameter names by
              setargmap; at n/4 and n, a ratio near 1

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


def filled(n):
    """Makes the list L of the integers 0 to n - 1."""
    return f"list L\ni = 0\nuntil (i < {n}) {{\nadd L i\ni += 1\n}}\n"


def size(n):
    return filled(n) + "j = 0\nuntil (j < $size$(L)) {\nj += 1\n}\n$print$(j)\n"


def passing(n):
    return filled(n) + f"f = {{ end 1 }}\nj = 0\nuntil (j < {n}) {{\nx = $f$(L)\nj += 1\n}}\n$print$(j)\n"


def binding(n):
    return "".join(f"v{i} = $id$({i})\n" for i in range(n))


def names(n):
    return "id = { end arg0 }\n" + binding(n) + f"$print$(v{n - 1})\n"


def bodynames(n):
    return "id = { end arg0 }\ng = {\n" + binding(n) + f"end v{n - 1}\n}}\n$print$($g)\n"


def stale(n):
    return ("list D\nadd D $str$(5)\n" + "".join(f"n{i} = {i}\n" for i in range(n)) +
            f"i = 0\nuntil (i < {n}) {{\ni += 1\n}}\n$print$(i)\n")


def stalelines(n):
    return "".join(f"v{i} = $str$({i})\n" for i in range(n)) + f"$print$(v{n - 1})\n"


def front(n):
    return filled(n) + "until (0 < $size$(L)) {\nremove L 0\n}\n$print$($size$(L))\n"


def rings(n):
    return ("list big\nt = 0\ni = 0\nuntil (i < 200000) {\nlist t\nadd t i\nadd big t\ni += 1\n}\n"
            "class C {\nv = 0\nm = { end 1 }\n}\n"
            f'p = 0\npay = ("x" * 1000000)\ni = 0\nuntil (i < {n}) {{\np = $C\n(p v) = pay\ni += 1\n}}\n'
            "$print$($size$(big))\n")


def attrnames(n):
    return ("class C {\nv = 0\n}\no = $C\n"
            f'i = 0\nuntil (i < {n}) {{\nx = (o -> ("k" + $str$(i)))\ni += 1\n}}\n$print$(i)\n')


def argnames(n):
    return (f"f = {{ end 1 }}\ni = 0\nuntil (i < {n}) {{\nlist p\nadd p (\"k\" + $str$(i))\n"
            "g = $setargmap$(f p)\nx = $g$(1)\ni += 1\n}\n$print$(i)\n")


# name, program at n, n, what it prints at n, typed at the prompt line by line
# (else run as a file by exec)
CASES = [
    ("lists", lists, 200000, str, False),
    ("objects", objects, 100000, str, False),
    ("calls", calls, 20000, lambda n: "1", False),
    ("size", size, 400000, str, False),
    ("passing", passing, 800000, str, False),
    ("names", names, 20000, lambda n: str(n - 1), False),
    ("bodynames", bodynames, 20000, lambda n: str(n - 1), False),
    ("stale", stale, 50000, str, False),
    ("stalelines", stalelines, 20000, lambda n: str(n - 1), True),
    ("front", front, 400000, lambda n: "0", False),
    ("typedcalls", calls, 40000, lambda n: "1", True),
]
# name, program at n, n, the lower n, what it prints at n
MEMORY_CASES = [
    ("rings", rings, 2000, lambda n: 0, lambda n: "200000"),
    ("attrnames", attrnames, 1000000, lambda n: n // 4, str),
    ("argnames", argnames, 400000, lambda n: n // 4, str),
]


def run(binary, program, expect, typed=False):
    """The resource usage of the program, run as a file through `exec` at
    the REPL, or typed at the prompt line by line."""
    with tempfile.TemporaryDirectory(prefix="morv-scaling-") as work:
        os.mkdir(os.path.join(work, "lib"))
        with open(os.path.join(work, "prog"), "w") as f:
            f.write(program)
        with open(os.path.join(work, "in"), "wb") as f:
            f.write(program.encode() if typed else b'exec ($_readfile$("prog"))\n')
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


def timed(binary, program, expect, typed):
    """Processor seconds (user and system) the program takes."""
    usage = run(binary, program, expect, typed)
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
    print("%-10s %9s %9s %9s %9s %7s" % ("input", "n", "t(n) s", "2n", "t(2n) s", "ratio"))
    for name, make, base, prints, typed in CASES:
        n = max(1, int(base * args.scale))
        best = []
        for size in (n, 2 * n):
            best.append(min(timed(args.binary, make(size), prints(size), typed) for _ in range(args.runs)))
        print("%-10s %9d %9.3f %9d %9.3f %7.2f" % (name, n, best[0], 2 * n, best[1], best[1] / best[0]))
        sys.stdout.flush()
    print("%-10s %9s %9s %9s %9s %7s" % ("input", "lower n", "MiB", "n", "MiB", "ratio"))
    for name, make, base, lower, prints in MEMORY_CASES:
        n = max(1, int(base * args.scale))
        low = peak(args.binary, make(lower(n)), prints(lower(n)))
        high = peak(args.binary, make(n), prints(n))
        print("%-10s %9d %9.0f %9d %9.0f %7.2f" % (name, lower(n), low, n, high, high / low))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
