#!/usr/bin/env python3
"""End-to-end runner: types each case's input into the morv REPL and compares.

    run_e2e.py MORV_BINARY CASES_DIR [-k SUBSTRING] [-j JOBS] [--keep]

Every case NAME in CASES_DIR runs in a fresh temporary directory; see
README.md beside this file for the case format. Prints one PASS/FAIL line per
case, a readable diff for each failure, and the closing line
"N passed, N failed". Exits 1 when any case failed.
Python 3 standard library only.
"""

import argparse
import concurrent.futures
import difflib
import os
import shutil
import subprocess
import sys
import tempfile

TIMEOUT_SECONDS = 60

# What the REPL writes before its first prompt when `lib` is a folder and no
# autorun.MORV exists: the greeting, the snapshot status line (overwritten in
# place through a carriage return) and "OK".
STARTUP = (b"-----MORV V3 made by Brenkel-----\n"
           b"This is the built-in REPL.\n"
           b"initializing...\n"
           b"saving KVD...\rsaved KVD.     \n"
           b"OK\n")


def expand_expected(raw, cwd):
    if raw.startswith(b"{STARTUP}\n"):
        raw = STARTUP + raw[len(b"{STARTUP}\n"):]
    return raw.replace(b"{CWD}", cwd.encode())


def visible(data):
    """Bytes as text lines with every control character but newline spelt out."""
    out = []
    for line in data.split(b"\n"):
        text = ""
        for byte in line:
            if byte == 0x0D:
                text += "\\r"
            elif byte == 0x07:
                text += "\\a"
            elif byte == 0x09:
                text += "\\t"
            elif byte < 0x20 or byte >= 0x7F:
                text += "\\x%02x" % byte
            elif byte == 0x5C:
                text += "\\\\"
            else:
                text += chr(byte)
        out.append(text)
    return out


def diff(expected, actual, what):
    lines = difflib.unified_diff(visible(expected), visible(actual),
                                 "expected " + what, "actual " + what,
                                 lineterm="", n=2)
    return ["    " + line for line in lines]


def read_optional(path):
    if os.path.exists(path):
        with open(path, "rb") as f:
            return f.read()
    return None


def prepare(case, work):
    files = case + ".files"
    if os.path.isdir(files):
        shutil.copytree(files, work, symlinks=True, dirs_exist_ok=True)
    mkdirs = read_optional(case + ".mkdirs")
    if mkdirs is not None:
        for rel in mkdirs.decode().split("\n"):
            if rel.strip():
                os.makedirs(os.path.join(work, rel.strip()), exist_ok=True)
    lib = os.path.join(work, "lib")
    if not os.path.exists(case + ".nolib") and not os.path.lexists(lib):
        os.mkdir(lib)


def check_status(case, code):
    expected_status = read_optional(case + ".status")
    expected_status = expected_status.decode().strip() if expected_status is not None else "0"
    if expected_status == "nonzero":
        return code > 0, expected_status  # an exit status, not the death of a signal
    return code == int(expected_status), expected_status


def check_files(case, work):
    problems = []
    root = case + ".expect-files"
    if not os.path.isdir(root):
        return problems
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            want_path = os.path.join(folder, name)
            rel = os.path.relpath(want_path, root)
            with open(want_path, "rb") as f:
                want = f.read()
            got = read_optional(os.path.join(work, rel))
            if got is None:
                problems.append("  file %s: missing" % rel)
            elif got != want:
                problems.append("  file %s differs:" % rel)
                problems.extend(diff(want, got, rel))
    return problems


def check_absent(case, work):
    absent = read_optional(case + ".absent-files")
    if absent is None:
        return []
    return ["  %s: exists, but must not" % rel.strip()
            for rel in absent.decode().split("\n")
            if rel.strip() and os.path.lexists(os.path.join(work, rel.strip()))]


def run_case(binary, case, keep):
    name = os.path.basename(case)
    if not os.path.exists(case + ".out"):
        return name, False, ["  no %s.out beside %s.in" % (name, name)]
    work = os.path.realpath(tempfile.mkdtemp(prefix="morv-e2e-"))
    try:
        prepare(case, work)
        with open(case + ".in", "rb") as f:
            stdin = f.read()
        try:
            proc = subprocess.run([binary], cwd=work, input=stdin,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired as e:
            lines = ["  timed out after %d s; output so far:" % TIMEOUT_SECONDS]
            lines += ["    " + l for l in visible(e.stdout or b"")[-10:]]
            return name, False, lines

        problems = []
        status_ok, status_expected = check_status(case, proc.returncode)
        if not status_ok:
            problems.append("  exit status %d, expected %s"
                            % (proc.returncode, status_expected))

        with open(case + ".out", "rb") as f:
            expected = expand_expected(f.read(), work)
        actual = proc.stdout
        # At the end of standard input the program may end the last prompt
        # line with one line end before it exits.
        if actual == expected + b"\n" and status_expected == "0":
            actual = expected
        if actual != expected:
            problems.append("  standard output differs:")
            problems.extend(diff(expected, actual, "stdout"))

        err_expected = read_optional(case + ".err")
        if err_expected is not None:
            stderr = proc.stderr.decode("utf-8", "replace")
            for want in err_expected.decode().split("\n"):
                if want and want not in stderr:
                    problems.append("  stderr lacks %r" % want)
            if any(p.startswith("  stderr") for p in problems):
                problems.extend("    | " + l for l in stderr.splitlines()[-15:])
        elif status_expected == "0" and proc.stderr:
            problems.append("  unexpected stderr:")
            problems.extend("    | " + l for l in
                            proc.stderr.decode("utf-8", "replace").splitlines()[-15:])

        problems.extend(check_files(case, work))
        problems.extend(check_absent(case, work))
        return name, not problems, problems
    finally:
        if keep:
            print("  kept %s: %s" % (name, work))
        else:
            shutil.rmtree(work, ignore_errors=True)


def runner_arguments(description, default_jobs):
    """The options both runners take: the program, -k, -j and --keep."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("binary")
    parser.add_argument("-k", dest="only", help="run cases whose name contains this")
    parser.add_argument("-j", dest="jobs", type=int, default=default_jobs,
                        help="cases run at once (default %d)" % default_jobs)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folders")
    return parser


def program_at(path):
    """The program's full path, or None (with a message) when it cannot run."""
    binary = os.path.realpath(path)
    if not os.access(binary, os.X_OK):
        print("no executable program at %s" % binary)
        return None
    return binary


def main():
    parser = runner_arguments(__doc__.split("\n")[0], os.cpu_count() or 2)
    parser.add_argument("cases")
    args = parser.parse_args()

    binary = program_at(args.binary)
    if binary is None:
        return 2
    names = sorted(f[:-3] for f in os.listdir(args.cases) if f.endswith(".in"))
    if args.only:
        names = [n for n in names if args.only in n]
    cases = [os.path.join(os.path.realpath(args.cases), n) for n in names]

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        results = list(pool.map(lambda c: run_case(binary, c, args.keep), cases))

    passed = failed = 0
    for name, ok, lines in results:
        print(("PASS " if ok else "FAIL ") + name)
        for line in lines:
            print(line)
        passed += ok
        failed += not ok
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
