#!/usr/bin/env python3
"""Checks that every read of standard input shows what was printed before it.

    shown_before_read.py MORV_BINARY

For each reader ("getchar", "input") a script prints a question without a
line end and then reads: the question must reach standard output while the
program waits, before any key is given (standard output is a pipe here, so
nothing is flushed unless the program flushes it). Then the key is given and
the script's answer must follow. Python 3 standard library only.
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 10
QUESTION = b"Press a key: "


def read_until(stream, want, seconds):
    """What the stream gives until it holds `want`, or until the time is up."""
    got = b""
    end = time.monotonic() + seconds
    while want not in got:
        left = end - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            break
        chunk = os.read(stream.fileno(), 65536)
        if not chunk:
            break
        got += chunk
    return got


def check(binary, reader):
    work = os.path.realpath(tempfile.mkdtemp(prefix="morv-read-"))
    try:
        os.mkdir(os.path.join(work, "lib"))
        with open(os.path.join(work, "prog"), "wb") as f:
            f.write(b'$print$("Press a key: " "nah")\nk = ' + reader + b'\n$print$(("got " + k))\n')
        proc = subprocess.Popen([binary], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        try:
            proc.stdin.write(b'exec ($_readfile$("prog"))\n')
            proc.stdin.flush()
            before = read_until(proc.stdout, QUESTION, WAIT_SECONDS)
            proc.stdin.write(b"x\n")
            proc.stdin.close()
            after = proc.stdout.read()
            proc.wait(timeout=WAIT_SECONDS)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        problems = []
        if not before.endswith(QUESTION):
            problems.append("the question was not shown before the read: %r" % before[-60:])
        if b"got x\n" not in after:
            problems.append("the answer did not follow: %r" % after[-60:])
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    binary = os.path.realpath(sys.argv[1])
    failed = 0
    for reader in (b"$getchar", b"$input"):
        problems = check(binary, reader)
        print("%s %s" % ("FAIL" if problems else "PASS", reader.decode()))
        for p in problems:
            print("  " + p)
        failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
