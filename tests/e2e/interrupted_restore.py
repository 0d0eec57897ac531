#!/usr/bin/env python3
"""A restore or a save of the library snapshot that is stopped, or that
fails, loses nothing.

    interrupted_restore.py MORV [--keep]

Killed: in a fresh temporary folder with no lib, writes a KVD.BUF of 200
files of 256 KiB and starts the program with the answer "y" again and
again, each time stopping it with SIGKILL at another moment: once the first
file stands in its staging folder, once half of them do, once all do, once
lib stands, and after a number of looks at the folder drawn at random.
After each kill, lib must be missing or whole (every entry byte for byte)
and KVD.BUF must keep every byte. Then a start runs to the end: lib is
whole, and nothing the stopped runs left is in the folder any more, except
two folders the user made that only look like staging folders, which must
stay as they were. Then starts with lib in place are killed while they
save, and KVD.BUF must hold the whole snapshot after each.

Umask: a restore under umask 0777, as a user of its own (nobody, when this
runs as root, since root may write into folders without permissions),
cannot write its entries: it must end with its report saying that lib is
still missing and leave nothing behind, and the next start must ask again
and restore.

No check depends on how long anything takes: a kill that comes after the
work ended finds lib whole, which passes; each kill's line says what it
found. Prints one line per check and closes with "N passed, N failed".
Python 3 standard library only.
"""

import argparse
import base64
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

ENTRIES = 200
ENTRY_BYTES = 256 << 10
HANG_SECONDS = 300  # a run that has not ended by then counts as a hang
RESTORE_PREFIX = ".lib.restoring-"
SAVE_PREFIX = ".KVD.BUF.saving-"
NOBODY = 65534

# Folders the user made whose names look like the program's staging
# folders (a prefix, six characters, "-" and six more), but whose last six
# characters are not the program's check of the first six.
LOOKALIKES = {
    RESTORE_PREFIX + "mine00-zzzzzz/lib/keep": b"keep",
    SAVE_PREFIX + "mine00-zzzzzz/KVD.BUF": b"mine too",
}
LOOKALIKE_FOLDERS = {rel.split("/")[0] for rel in LOOKALIKES}


def snapshot(rng):
    """The entries, name -> bytes, and the KVD.BUF text that holds them."""
    entries = {"f%03d" % i: rng.randbytes(ENTRY_BYTES) for i in range(ENTRIES)}
    names = b" ".join(b'"%s"' % n.encode() for n in entries)
    texts = b" ".join(b'"' + base64.b64encode(data) + b'"' for data in entries.values())
    return entries, b"((" + names + b") (" + texts + b"))"


def pairs(kvd):
    """The (name, text) pairs of a snapshot text, as a set, or None when it
    is not one."""
    whole = re.fullmatch(rb"\(\((.*)\) \((.*)\)\)", kvd, re.S)
    if not whole:
        return None
    names, texts = whole.groups()
    names, texts = re.findall(rb'"([^"]*)"', names), re.findall(rb'"([^"]*)"', texts)
    return set(zip(names, texts)) if len(names) == len(texts) else None


def staged(work, prefix, inside, earlier):
    """How many entries the staging folders of this prefix that the running
    program made (none of the `earlier` names) hold in `inside` (a folder,
    or one file counted as 1)."""
    count = 0
    for name in os.listdir(work):
        if name.startswith(prefix) and name not in earlier:
            path = os.path.join(work, name, inside)
            try:
                count += len(os.listdir(path)) if os.path.isdir(path) else os.path.isfile(path)
            except OSError:
                pass  # renamed or removed while looked at
    return count


class Moment:
    """When to kill: `due(work)` gives a description once it is time.
    test(work, earlier) sees the names the folder held before the run."""

    def __init__(self, what, test):
        self.what, self.test = what, test
        self.earlier = None

    def due(self, work):
        if self.earlier is None:
            self.earlier = set(os.listdir(work))
        return self.what if self.test(work, self.earlier) else None


def after_looks(what, began, n):
    """The moment n looks after began(work) first held."""
    looks = [None]

    def test(work, earlier):
        if looks[0] is None and began(work, earlier):
            looks[0] = 0
        if looks[0] is not None:
            looks[0] += 1
        return looks[0] is not None and looks[0] > n
    return Moment("%d looks after %s" % (n, what), test)


def writing_lib(work, earlier):
    return staged(work, RESTORE_PREFIX, "lib", earlier) >= 1 or os.path.lexists(os.path.join(work, "lib"))


def restore_moments(rng):
    def entries_staged(n):
        return Moment("with %d entries staged" % n, lambda w, e: staged(w, RESTORE_PREFIX, "lib", e) >= n)
    return ([entries_staged(1), entries_staged(ENTRIES // 2), entries_staged(ENTRIES),
             Moment("once lib stood", lambda w, e: os.path.lexists(os.path.join(w, "lib")))] +
            [after_looks("the first entry was written", writing_lib, rng.randrange(0, 2000)) for _ in range(4)])


def save_moments(rng, kvd_size):
    def cut_short(work, earlier):
        return os.path.getsize(os.path.join(work, "KVD.BUF")) != kvd_size

    def new_kvd_staged(work, earlier):
        return staged(work, SAVE_PREFIX, "KVD.BUF", earlier) >= 1

    def writing_kvd(work, earlier):
        return new_kvd_staged(work, earlier) or cut_short(work, earlier)
    return ([Moment("with the new KVD.BUF staged", new_kvd_staged), Moment("while KVD.BUF was cut short", cut_short)] +
            [after_looks("the write of KVD.BUF began", writing_kvd, rng.randrange(0, 200)) for _ in range(2)])


def start(binary, work, stdin, **kwargs):
    """Starts the program in work with stdin (bytes), its output into a file beside work."""
    path = work + ".in"
    with open(path, "wb") as f:
        f.write(stdin)
    with open(path, "rb") as i, open(work + ".out", "wb") as o:
        return subprocess.Popen([binary], cwd=work, stdin=i, stdout=o, stderr=subprocess.STDOUT, **kwargs)


def output(work):
    with open(work + ".out", "rb") as f:
        return f.read()


def kill_at(binary, work, stdin, moment):
    """Runs the program until the moment comes and kills it then. Gives a
    line saying what happened, and whether the run hung."""
    proc = start(binary, work, stdin)
    hang_at = time.monotonic() + HANG_SECONDS
    while proc.poll() is None:
        seen = moment.due(work)
        if seen or time.monotonic() > hang_at:
            proc.kill()
            proc.wait()
            return ("killed " + seen if seen else "no end after %d s" % HANG_SECONDS), not seen
        time.sleep(0.0005)
    return "ended with status %d before it was killed" % proc.returncode, False


def lib_problems(work, entries):
    """What is wrong with lib: nothing when it is missing or whole."""
    lib = os.path.join(work, "lib")
    if not os.path.lexists(lib):
        return []
    if sorted(os.listdir(lib)) != sorted(entries):
        return ["lib holds %d of the %d entries" % (len(os.listdir(lib)), len(entries))]
    for name, data in entries.items():
        with open(os.path.join(lib, name), "rb") as f:
            if f.read() != data:
                return ["lib/%s differs from its entry" % name]
    return []


def kvd_problems(work, kvd):
    with open(os.path.join(work, "KVD.BUF"), "rb") as f:
        return [] if f.read() == kvd else ["KVD.BUF changed"]


def folder_problems(work, want):
    """The folder must hold exactly these top-level names."""
    got = set(os.listdir(work))
    return [] if got == want else ["the folder holds %s, expected %s" % (sorted(got), sorted(want))]


def lookalike_problems(work):
    problems = []
    for rel, data in LOOKALIKES.items():
        try:
            with open(os.path.join(work, rel), "rb") as f:
                if f.read() != data:
                    problems.append("the user's %s changed" % rel)
        except OSError:
            problems.append("the user's %s is gone" % rel)
    return problems


class Report:
    def __init__(self):
        self.passed = self.failed = 0

    def check(self, what, problems):
        print("%s %s" % ("FAIL" if problems else "PASS", what), flush=True)
        for p in problems:
            print("  " + p)
        self.failed += bool(problems)
        self.passed += not problems


RESTORED = (b"lib folder is missing! Standard library unavailable.\n\a"
            b"Do you want to reconstruct the lib folder from a snapshot? y/n OK\n")


def killed_runs(binary, work, report):
    rng = random.Random(21)
    entries, kvd = snapshot(rng)
    with open(os.path.join(work, "KVD.BUF"), "wb") as f:
        f.write(kvd)
    for rel, data in LOOKALIKES.items():
        os.makedirs(os.path.dirname(os.path.join(work, rel)), exist_ok=True)
        with open(os.path.join(work, rel), "wb") as f:
            f.write(data)

    for moment in restore_moments(rng):
        line, hung = kill_at(binary, work, b"y\n", moment)
        found = "lib whole" if os.path.lexists(os.path.join(work, "lib")) else "no lib"
        report.check("restore %s: %s" % (line, found), (["the restore hung"] if hung else []) +
                     lib_problems(work, entries) + kvd_problems(work, kvd))
        shutil.rmtree(os.path.join(work, "lib"), ignore_errors=True)  # whole, or missing: ask again

    proc = start(binary, work, b"y\n")
    proc.wait()
    stray = sorted(set(os.listdir(work)) - LOOKALIKE_FOLDERS - {"KVD.BUF", "lib"})
    report.check("a later start restores every entry and removes what the stopped ones left",
                 ([] if proc.returncode == 0 and RESTORED in output(work)
                  else ["status %d, output %r" % (proc.returncode, output(work)[-300:])]) +
                 (["no lib"] if not os.path.isdir(os.path.join(work, "lib")) else lib_problems(work, entries)) +
                 kvd_problems(work, kvd) + (["left: %s" % stray] if stray else []) + lookalike_problems(work))

    want = pairs(kvd)
    for moment in save_moments(rng, len(kvd)):
        line, hung = kill_at(binary, work, b"", moment)
        with open(os.path.join(work, "KVD.BUF"), "rb") as f:
            saved = f.read()
        report.check("save " + line, (["the save hung"] if hung else []) +
                     ([] if pairs(saved) == want else ["KVD.BUF no longer holds the whole snapshot"]) +
                     lib_problems(work, entries))

    proc = start(binary, work, b"")
    proc.wait()
    with open(os.path.join(work, "KVD.BUF"), "rb") as f:
        saved = f.read()
    report.check("a later start saves the whole snapshot and removes what the stopped saves left",
                 ([] if proc.returncode == 0 else ["status %d" % proc.returncode]) +
                 ([] if pairs(saved) == want else ["KVD.BUF does not hold the snapshot of lib"]) +
                 folder_problems(work, {"KVD.BUF", "lib"} | LOOKALIKE_FOLDERS) +
                 lookalike_problems(work))


def umask_runs(binary, root, report):
    """A restore under umask 0777, as a user other than root."""
    work = os.path.join(root, "umask")
    os.mkdir(work)
    kvd = b'(("a" "b") ("QUFB" "QkJC"))'
    with open(os.path.join(work, "KVD.BUF"), "wb") as f:
        f.write(kvd)
    user = {}
    if os.geteuid() == 0:
        # The program and the folder must be within the user's reach.
        os.chmod(root, 0o755)
        shutil.copy(binary, os.path.join(root, "morv"))
        binary = os.path.join(root, "morv")
        for path in (work, os.path.join(work, "KVD.BUF")):
            os.chown(path, NOBODY, NOBODY)
        user = dict(user=NOBODY, group=NOBODY, extra_groups=[])
    proc = start(binary, work, b"y\n", umask=0o777, **user)
    proc.wait()
    said = output(work)
    report.check("a restore under umask 0777 fails, says lib is still missing and leaves nothing",
                 ([] if proc.returncode != 0 and b"cannot be written: Permission denied; lib is still missing" in said
                  else ["status %d, output %r" % (proc.returncode, said[-400:])]) +
                 folder_problems(work, {"KVD.BUF"}) + kvd_problems(work, kvd))
    proc = start(binary, work, b"y\n", **user)
    proc.wait()
    report.check("the next start asks again and restores",
                 ([] if proc.returncode == 0 and RESTORED in output(work)
                  else ["status %d, output %r" % (proc.returncode, output(work)[-400:])]) +
                 lib_problems(work, {"a": b"AAA", "b": b"BBB"}) + folder_problems(work, {"KVD.BUF", "lib"}))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", help="the morv program")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    args = parser.parse_args()
    binary = os.path.realpath(args.binary)
    if not os.access(binary, os.X_OK):
        print("no executable program at %s" % binary)
        return 2
    root = os.path.realpath(tempfile.mkdtemp(prefix="morv-interrupted-"))
    report = Report()
    try:
        work = os.path.join(root, "killed")
        os.mkdir(work)
        killed_runs(binary, work, report)
        umask_runs(binary, root, report)
    finally:
        if args.keep:
            print("kept %s" % root)
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("%d passed, %d failed" % (report.passed, report.failed))
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
