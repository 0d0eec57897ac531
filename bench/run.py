#!/usr/bin/env python3
"""Benchmarks of the interpreter, beside Tcl, Lua and Python.

    bench/run.py MORV [--only NAME[,NAME...]] [--runs N] [--timeout S]

Runs each program of bench/programs/ (NAME.MORV, and its twins NAME.tcl,
NAME.lua and NAME.py, which do the same work the same way) --runs times
(default 3) with each interpreter that is installed, and prints the median
wall time, the ratios MORV/Tcl, MORV/Lua and MORV/Python with their
geometric means (startup aside), and the peak resident memory of every
interpreter. An interpreter that is missing is named on one line and its
columns stay empty.

A MORV run takes place in a fresh temporary folder holding an empty folder
lib and the program as NAME.MORV; the program reads the line `also "NAME"`
and then the end of input, at which it ends. Every run must end with
status 0 and print the program's checksum on a line of its own; one that
does not is reported and makes the exit status 1.

The programs:
  count    one loop of 5,000,000 passes, a condition and two compound assignments each
  tak      the Takeuchi function of 22, 16, 8: a script function calling itself,
           three calls nested in the arguments of a fourth
  sieve    the primes below 200,000: a list of flags, read and written through index
  concat   1,500 texts of 800 numbers each, joined piece by piece
  weigh    500,000 calls of a function of three arguments in a loop
  boxes    150,000 instances of a small class, each asked once through a method
  circle   lattice points in a quarter circle: two nested loops, 1,000,000 inner passes
  startup  one print: what starting the interpreter costs (not in the means)

Peak memory is the high-water mark of the child's resident memory
(VmHWM in /proc), read while it runs; the resource usage of a child would
count the memory of this runner, which the child had before it started the
interpreter. A python3 that is a launcher script is resolved to the program
it starts, so that the launcher's own start-up is not counted.
Python 3 standard library only.
"""

import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
PROGRAMS = os.path.join(HERE, "programs")

# The stress runner's reading of a process's peak memory from /proc.
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from stress import peak_memory_kib  # noqa: E402

# name, checksum, counted in the geometric means
BENCHMARKS = [
    ("count", "5000000", True),
    ("tak", "9", True),
    ("sieve", "17984", True),
    ("concat", "4635000", True),
    ("weigh", "375000750000", True),
    ("boxes", "22500150000", True),
    ("circle", "786380", True),
    ("startup", "27182", False),
]

# key, title, file extension, commands to look for
PEERS = [
    ("tcl", "Tcl", "tcl", ["tclsh", "tclsh8.6"]),
    ("lua", "Lua", "lua", ["lua5.4", "lua"]),
    ("python", "Python", "py", ["python3"]),
]


def timed(argv, cwd, stdin, timeout):
    """Runs argv; gives (seconds, peak KiB, exit status, output) or raises
    TimeoutError. The wall time is taken around the process alone; a
    thread reads its memory meanwhile."""
    out = tempfile.TemporaryFile()
    peak = [0]
    ended = threading.Event()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=stdin, stdout=out, stderr=subprocess.STDOUT)

    def watch():
        while not ended.is_set():
            peak[0] = max(peak[0], peak_memory_kib(proc.pid))
            ended.wait(0.0005)
    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    # A blocking wait sees the end at once (a wait with a time-out polls in
    # steps of up to 50 ms); a timer stops a run that hangs.
    stopped = []

    def stop():
        stopped.append(True)
        proc.kill()
    killer = threading.Timer(timeout, stop)
    killer.start()
    proc.wait()
    seconds = time.perf_counter() - start
    killer.cancel()
    ended.set()
    watcher.join()
    if stopped:
        raise TimeoutError("no end after %g s" % timeout)
    out.seek(0)
    return seconds, peak[0], proc.returncode, out.read().decode("utf-8", "replace")


def run_once(key, command, name, scratch, timeout):
    """One run of a benchmark; gives (seconds, peak KiB) or a problem text."""
    if key == "morv":
        work = tempfile.mkdtemp(dir=scratch)
        os.mkdir(os.path.join(work, "lib"))
        shutil.copyfile(os.path.join(PROGRAMS, name + ".MORV"), os.path.join(work, name + ".MORV"))
        stdin_path = os.path.join(work, "stdin")
        with open(stdin_path, "w") as f:
            f.write('also "%s"\n' % name)
        argv, cwd = [command], work
    else:
        ext = next(p[2] for p in PEERS if p[0] == key)
        argv, cwd, stdin_path = [command, os.path.join(PROGRAMS, "%s.%s" % (name, ext))], scratch, os.devnull
    try:
        with open(stdin_path, "rb") as stdin:
            seconds, peak, status, output = timed(argv, cwd, stdin, timeout)
    except TimeoutError as e:
        return str(e)
    finally:
        if key == "morv":
            shutil.rmtree(cwd, ignore_errors=True)
    checksum = next(b[1] for b in BENCHMARKS if b[0] == name)
    if status != 0:
        return "exit status %d; output ends %r" % (status, output[-300:])
    if checksum not in (line.strip() for line in output.replace("\r", "\n").split("\n")):
        return "no line %s in the output, which ends %r" % (checksum, output[-300:])
    return seconds, peak


def real_python(command):
    """The program a python3 command runs in the end: a launcher script
    that picks a Python would add its own start-up to every run."""
    try:
        exe = subprocess.run([command, "-c", "import sys; print(sys.executable)"], capture_output=True,
                             text=True, timeout=60).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return command
    return exe if os.path.isabs(exe) and os.access(exe, os.X_OK) else command


def geomean(values):
    values = [v for v in values if v]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def cell(value, form):
    return form % value if value is not None else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("morv", help="the morv program")
    parser.add_argument("--only", default="", help="run only these benchmarks, comma separated")
    parser.add_argument("--runs", type=int, default=3, help="runs of each program; the median counts (default 3)")
    parser.add_argument("--timeout", type=float, default=300, help="seconds a run may take (default 300)")
    args = parser.parse_args()

    morv = os.path.realpath(args.morv)
    if not os.access(morv, os.X_OK):
        print("no executable program at %s" % morv)
        return 2
    chosen = [b for b in BENCHMARKS if not args.only or b[0] in args.only.split(",")]
    if not chosen or args.runs < 1:
        print("nothing to run: known benchmarks are %s" % ", ".join(b[0] for b in BENCHMARKS))
        return 2

    interpreters = [("morv", "MORV", morv)]
    for key, title, _, commands in PEERS:
        found = next((shutil.which(c) for c in commands if shutil.which(c)), None)
        if found and key == "python":
            found = real_python(found)
        if found:
            interpreters.append((key, title, found))
        else:
            print("%s not found (looked for %s): no %s column" % (title, ", ".join(commands), title))

    scratch = tempfile.mkdtemp(prefix="morv-bench-")
    results = {}  # (name, key) -> (median seconds, peak KiB) or None when a run failed
    failed = False
    try:
        for name, _, _ in chosen:
            for key, title, command in interpreters:
                times, peak = [], 0
                for _ in range(args.runs):
                    got = run_once(key, command, name, scratch, args.timeout)
                    if isinstance(got, str):
                        print("FAILED %s with %s: %s" % (name, title, got))
                        failed = True
                        times = None
                        break
                    times.append(got[0])
                    peak = max(peak, got[1])
                results[name, key] = (statistics.median(times), peak) if times else None
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    keys = [i[0] for i in interpreters]
    peers = [i for i in interpreters if i[0] != "morv"]

    def seconds(name, key):
        r = results.get((name, key))
        return r[0] if r else None

    def ratio(name, key):
        a, b = seconds(name, "morv"), seconds(name, key)
        return a / b if a and b else None

    print()
    print("median wall time of %d run%s, in seconds, starting the process included"
          % (args.runs, "" if args.runs == 1 else "s"))
    header = ["benchmark"] + ["%s s" % i[1] for i in interpreters] + ["MORV/%s" % p[1] for p in peers]
    form = "%-14s" + " %9s" * (len(header) - 1)
    print(form % tuple(header))
    for name, _, counted in chosen:
        row = [name + ("" if counted else " *")] + [cell(seconds(name, k), "%.3f") for k in keys]
        row += [cell(ratio(name, p[0]), "%.2f") for p in peers]
        print(form % tuple(row))
    means = [geomean([ratio(n, p[0]) for n, _, counted in chosen if counted]) for p in peers]
    print(form % tuple(["geometric mean"] + [""] * len(keys) + [cell(m, "%.2f") for m in means]))
    if any(not counted for _, _, counted in chosen):
        print("* not in the geometric means")

    print()
    print("peak resident memory, MiB (the largest of the runs)")
    form = "%-14s" + " %9s" * len(interpreters)
    print(form % tuple(["benchmark"] + [i[1] for i in interpreters]))
    for name, _, _ in chosen:
        print(form % tuple([name] + [cell(results[name, k][1] / 1024 if results.get((name, k)) else None, "%.1f")
                                     for k in keys]))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
