#!/usr/bin/env python3
"""Benchmark of the library snapshot KVD.BUF and of deep list texts.

    bench/snapshot.py MORV [--binary-mib 150] [--text-mib 40]
                           [--depths 2500,10000,100000] [--runs 3]
                           [--timeout 900] [--keep]

Snapshot: makes a folder lib of one binary file of random bytes, one text
file of lines and a few small .MORV files (none of them ends with a line end,
since the snapshot reads every file as text), starts the program beside it
with empty standard input, so that it writes KVD.BUF and exits, then copies
only KVD.BUF into an empty folder and starts the program there with the
answer "y", so that it rebuilds lib. Prints the sizes, the wall time and peak
resident memory of both runs, and the ratios restore time / snapshot time
(target: at most 3) and restore peak memory / KVD.BUF size (target: at most
5). Every restored file must equal its original byte for byte.

Deep lists: builds a list N levels deep with a loop, writes it with
encodelist and reads the text back with decodelist, for each N of --depths.
The time of decodelist is the time of that run less the time of the same run
in which encodelist writes the original list a second time instead of the
list read back; a run the program refuses shows its message.

Nested text: a script assigns a text of --nested-mib MiB written inside 1 to
1,990 parenthesised groups (near the deepest nesting one text may hold), and
prints its size; the time and peak memory of each depth show what the
nesting costs.

Exits 1 when the restore fails, a restored file differs or a deep list reads
back as another list; missing a ratio target and a depth the program refuses
are reported, not failed. Pass small sizes (e.g. --binary-mib 15
--text-mib 5) for a quick run. Everything happens in one temporary
directory, removed at the end unless --keep is given.
Peak memory is the child's own maximum resident set size as os.wait4 reports
it; this script never holds more than a few MiB so as not to inflate it.
Python 3 standard library only.
"""

import argparse
import filecmp
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
CHUNK = MIB
TIME_TARGET = 3.0
MEMORY_TARGET = 5.0

SMALL_SCRIPTS = {
    "hello.MORV": '$print$("hello from lib")',
    "count.MORV": "n = 0\nuntil (n < 10) {\n    n += 1\n}\n$print$(n)",
    "pair.MORV": 'list p\nadd p 1\nadd p "two"\n$print$($encodelist$(p))',
}
WORDS = ("alpha", "beta", "gamma", "delta", "snapshot", "restore", "list", "text",
         "0", "42", "(", ")", "{", "}", "\"", "$", "\t", "x = 1", "until")


class Run:
    """One finished run of the program: status, seconds, peak KiB, output."""

    def __init__(self, status, seconds, peak_kib, stdout, stderr, killed):
        self.status, self.seconds, self.peak_kib = status, seconds, peak_kib
        self.stdout, self.stderr, self.killed = stdout, stderr, killed

    def failure(self):
        """Why the run did not end cleanly, or None."""
        if self.killed:
            return self.killed
        if self.status != 0:
            last = self.stderr.decode("utf-8", "replace").strip().splitlines()[-1:] or ["no message"]
            return "exit status %d: %s" % (self.status, last[0].strip().removeprefix("what():").strip())
        if self.stderr:
            return "message on standard error: %s" % self.stderr.decode("utf-8", "replace").strip()[:300]
        return None


def run_program(binary, cwd, stdin, timeout):
    """Runs the program in cwd with the given standard input, outputs kept in files."""
    names = [os.path.join(cwd, "..", os.path.basename(cwd) + ext) for ext in (".in", ".out", ".err")]
    with open(names[0], "wb") as f:
        f.write(stdin)
    with open(names[0], "rb") as i, open(names[1], "wb") as o, open(names[2], "wb") as e:
        start = time.monotonic()
        proc = subprocess.Popen([binary], cwd=cwd, stdin=i, stdout=o, stderr=e)
        killed = None
        while True:
            pid, wstatus, usage = os.wait4(proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() - start > timeout:
                os.kill(proc.pid, signal.SIGKILL)
                pid, wstatus, usage = os.wait4(proc.pid, 0)
                killed = "no end after %d s" % timeout
                break
            time.sleep(0.002)
        seconds = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(wstatus)  # already reaped
    outputs = []
    for name in names[1:]:
        with open(name, "rb") as f:
            outputs.append(f.read(1 << 16))  # the start is enough to see what happened
    for name in names:
        os.remove(name)
    return Run(proc.returncode, seconds, usage.ru_maxrss, outputs[0], outputs[1], killed)


def write_chunks(path, chunks):
    with open(path, "wb") as f:
        for chunk in chunks:
            f.write(chunk)


def binary_chunks(size, rng):
    left = size
    while left:
        chunk = rng.randbytes(min(CHUNK, left))
        left -= len(chunk)
        if not left and chunk.endswith(b"\n"):
            chunk = chunk[:-1] + b"\0"  # a final line end would not come back
        yield chunk


def text_chunks(size, rng):
    left = size
    while left:
        lines = []
        n = 0
        while n < min(CHUNK, left):
            line = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(0, 14)))
            lines.append(line)
            n += len(line) + 1
        chunk = ("\n".join(lines) + "\n").encode()[:min(CHUNK, left)]
        left -= len(chunk)
        if not left:
            chunk = chunk.rstrip(b"\n") + b"." * (len(chunk) - len(chunk.rstrip(b"\n")))
        yield chunk


def make_lib(lib, binary_mib, text_mib):
    rng = random.Random(190)
    os.mkdir(lib)
    write_chunks(os.path.join(lib, "blob.bin"), binary_chunks(binary_mib * MIB, rng))
    write_chunks(os.path.join(lib, "words.txt"), text_chunks(text_mib * MIB, rng))
    for name, text in SMALL_SCRIPTS.items():
        with open(os.path.join(lib, name), "w") as f:
            f.write(text)
    return sum(os.path.getsize(os.path.join(lib, n)) for n in os.listdir(lib))


def compare_libs(original, restored):
    """The differences between two lib folders, as lines."""
    if not os.path.isdir(restored):
        return ["no folder lib after the restore"]
    problems = []
    want, got = sorted(os.listdir(original)), sorted(os.listdir(restored))
    if want != got:
        problems.append("restored entries %s, expected %s" % (got, want))
    for name in want:
        path = os.path.join(restored, name)
        if os.path.isfile(path) and not filecmp.cmp(os.path.join(original, name), path, shallow=False):
            problems.append("%s differs from its original (%d bytes, expected %d)"
                            % (name, os.path.getsize(path), os.path.getsize(os.path.join(original, name))))
    return problems


def mib(n_bytes):
    return "%.1f MiB" % (n_bytes / MIB)


def snapshot_bench(binary, root, args):
    """The snapshot and restore measurement; gives the number of failures."""
    print("== snapshot and restore ==")
    first = os.path.join(root, "snapshot")
    os.mkdir(first)
    lib_bytes = make_lib(os.path.join(first, "lib"), args.binary_mib, args.text_mib)
    print("lib: %s in %d files (binary %d MiB, text %d MiB, %d small scripts)"
          % (mib(lib_bytes), 2 + len(SMALL_SCRIPTS), args.binary_mib, args.text_mib, len(SMALL_SCRIPTS)))

    snap = run_program(binary, first, b"", args.timeout)
    kvd = os.path.join(first, "KVD.BUF")
    why = snap.failure() or (None if os.path.isfile(kvd) else "no KVD.BUF written")
    if why:
        print("snapshot FAILED: %s" % why)
        return 1
    kvd_bytes = os.path.getsize(kvd)
    print("KVD.BUF: %s" % mib(kvd_bytes))
    print("snapshot start-up: %8.2f s  peak %s" % (snap.seconds, mib(snap.peak_kib * 1024)))

    second = os.path.join(root, "restore")
    os.mkdir(second)
    shutil.copyfile(kvd, os.path.join(second, "KVD.BUF"))
    restore = run_program(binary, second, b"y\n", args.timeout)
    print("restore:           %8.2f s  peak %s" % (restore.seconds, mib(restore.peak_kib * 1024)))
    problems = []
    why = restore.failure()
    if why:
        problems.append(why)
    for bad in (b"damaged", b"corrupted", b"skipped", b"missing, incapable"):
        if bad in restore.stdout:
            problems.append("the program says: ...%s..." % bad.decode())
    problems += compare_libs(os.path.join(first, "lib"), os.path.join(second, "lib"))

    time_ratio = restore.seconds / snap.seconds
    memory_ratio = restore.peak_kib * 1024 / kvd_bytes
    until = "  (up to the failure)" if problems else ""
    print("restore time / snapshot time:     %6.2f  (target at most %g)%s%s"
          % (time_ratio, TIME_TARGET, "" if time_ratio <= TIME_TARGET else "  MISSED", until))
    print("restore peak memory / KVD.BUF:    %6.2f  (target at most %g)%s%s"
          % (memory_ratio, MEMORY_TARGET, "" if memory_ratio <= MEMORY_TARGET else "  MISSED", until))
    if problems:
        print("restore FAILED:")
        for p in problems:
            print("  " + p)
        return 1
    print("restore OK: every file equal to its original")
    return 0


def deep_script(depth, decode):
    """Builds a list depth levels deep, the innermost the list of 1, and writes it twice."""
    second = "$decodelist$(t)" if decode else "cur"
    return ("list cur\nadd cur 1\ni = 1\nuntil (i < %d) {\nlist nxt\nadd nxt cur\ncur = nxt\ni += 1\n}\n"
            "t = $encodelist$(cur)\nu = $encodelist$(%s)\n$print$($size$(t))\n$print$((u == t))\n"
            % (depth, second))


def deep_run(binary, root, depth, decode, runs, timeout):
    """Median seconds of the runs and None, or None and why the program refused."""
    work = os.path.join(root, "deep-%d-%s" % (depth, "decode" if decode else "plain"))
    os.mkdir(work)
    os.mkdir(os.path.join(work, "lib"))
    with open(os.path.join(work, "prog"), "w") as f:
        f.write(deep_script(depth, decode))
    times = []
    for _ in range(runs):
        r = run_program(binary, work, b'exec ($_readfile$("prog"))\n', timeout)
        why = r.failure()
        if why:
            return None, why
        times.append(r.seconds)
        if b"%d\n1\n" % (2 * depth + 1) not in r.stdout:
            return None, "WRONG: the text read back differs; output %r" % r.stdout[-200:]
    return statistics.median(times), None


def deep_bench(binary, root, args):
    """The deep list round trips; gives the number of wrong round trips."""
    print()
    print("== deep list round trip (median of %d runs) ==" % args.runs)
    print("%9s  %12s  %16s  %12s" % ("levels", "build+write", "with decodelist", "decodelist"))
    wrong = 0
    for depth in args.depths:
        plain, why = deep_run(binary, root, depth, False, args.runs, args.timeout)
        if why:
            print("%9d  refused: %s" % (depth, why))
        else:
            both, why = deep_run(binary, root, depth, True, args.runs, args.timeout)
            if why:
                print("%9d  %10.3f s  refused: %s" % (depth, plain, why))
            else:
                print("%9d  %10.3f s  %14.3f s  %10.3f s" % (depth, plain, both, max(0.0, both - plain)))
        wrong += bool(why and why.startswith("WRONG"))
    return wrong


def nested_bench(binary, root, args):
    """A long text nested in groups: every level is cut from the one text, so
    time and memory should barely grow with the depth. Gives the number of
    wrong results."""
    print()
    print("== a %d MiB text nested in groups (median of %d runs) ==" % (args.nested_mib, args.runs))
    print("%9s  %10s  %10s" % ("levels", "time", "peak"))
    size = args.nested_mib * MIB
    wrong = 0
    for depth in (1, 10, 100, 1000, 1990):
        work = os.path.join(root, "nested-%d" % depth)
        os.makedirs(os.path.join(work, "lib"))
        with open(os.path.join(work, "prog"), "wb") as f:
            f.write(b"x = (" + b"(" * depth + b'"')
            write_block = b"n" * MIB
            for _ in range(args.nested_mib):
                f.write(write_block)
            f.write(b'"' + b")" * depth + b")\n$print$($size$(x))\n")
        times, peak, why = [], 0, None
        for _ in range(args.runs):
            r = run_program(binary, work, b'exec ($_readfile$("prog"))\n', args.timeout)
            why = r.failure() or (None if b"%d\n" % size in r.stdout else "WRONG: %r" % r.stdout[-100:])
            if why:
                break
            times.append(r.seconds)
            peak = max(peak, r.peak_kib)
        if why:
            print("%9d  %s" % (depth, why))
            wrong += why.startswith("WRONG")
        else:
            print("%9d  %8.3f s  %6.0f MiB" % (depth, statistics.median(times), peak / 1024))
    return wrong


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", help="the morv program")
    parser.add_argument("--binary-mib", type=int, default=150, help="size of the binary file (default 150)")
    parser.add_argument("--text-mib", type=int, default=40, help="size of the text file (default 40)")
    parser.add_argument("--depths", default="2500,10000,100000",
                        help="levels of the deep lists, comma separated (default 2500,10000,100000)")
    parser.add_argument("--runs", type=int, default=3, help="runs of each deep list script (default 3)")
    parser.add_argument("--timeout", type=int, default=900, help="seconds a run may take (default 900)")
    parser.add_argument("--nested-mib", type=int, default=20,
                        help="size of the text nested in groups (default 20)")
    parser.add_argument("--skip-snapshot", action="store_true", help="measure the deep lists only")
    parser.add_argument("--keep", action="store_true", help="keep the temporary directory")
    args = parser.parse_args()
    args.depths = [int(d) for d in args.depths.split(",") if d.strip()]

    binary = os.path.realpath(args.binary)
    if not os.access(binary, os.X_OK):
        print("no executable program at %s" % binary)
        return 2
    root = os.path.realpath(tempfile.mkdtemp(prefix="morv-bench-snapshot-"))
    try:
        failures = 0
        if not args.skip_snapshot:
            failures += snapshot_bench(binary, root, args)
        failures += deep_bench(binary, root, args)
        failures += nested_bench(binary, root, args)
        return 1 if failures else 0
    finally:
        if args.keep:
            print("kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
