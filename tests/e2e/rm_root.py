#!/usr/bin/env python3
"""`_rm` of the root directory, tried inside a throwaway root.

    rm_root.py MORV_BINARY

The program runs chrooted into a fresh tmpfs, mounted in a new user and mount
namespace (unshare), that holds only a copy of the program, its shared
libraries and a working folder /w with an empty `lib` and a link `rootlink`
to "/". No real folder is mounted into it, so even a removal that went wrong
could only empty the tmpfs.

Typed at the REPL there: `_rm` of "/" and of other spellings of it ends the
program with its refusal (status 134, the report on standard error, the
output before it on standard output) and every file of the sandbox stays;
`_rm` of the link removes the link alone.

Prints one PASS or FAIL line per check and exits 1 when a check failed, or
prints a SKIP line and exits 77 (SKIP_RETURN_CODE in ctest) when user or mount
namespaces, or a tmpfs inside them, are not available on this machine.
Python 3 standard library only.
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from run_e2e import expand_expected, program_at, visible

SKIP = 77
TIMEOUT_SECONDS = 60
NAMESPACES = ["unshare", "--user", "--map-root-user", "--mount"]
WORKDIR = "/w"  # the program's working directory in the sandbox

# Names of the root typed as `_rm` arguments from /w.
ROOT_SPELLINGS = ["/", "//", "/w/..", "..", "rootlink/"]

REPORT = "terminate called after throwing an instance of 'std::filesystem::"
REFUSAL = '  what():  filesystem error: refusing to remove the root directory "/": Operation not permitted [%s]\n'
# The sandbox has no /proc, so AddressSanitizer cannot read the program's
# name; it says so and goes on.
ASAN_WITHOUT_PROC = re.compile(r"==\d+==WARNING: reading executable name failed.*")


def skip(why):
    print("SKIP: " + why)
    return SKIP


def build(root, binary):
    """Copies the program to /morv and each shared library to its own path."""
    shutil.copy(binary, os.path.join(root, "morv"))
    listed = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    for lib in re.findall(r"(/\S+) \(0x", listed):
        os.makedirs(os.path.dirname(root + lib), exist_ok=True)
        shutil.copy(lib, root + lib)
    os.makedirs(os.path.join(root, "w", "lib"))  # the REPL starts quietly
    os.symlink("/", os.path.join(root, "w", "rootlink"))


def tree(root):
    """Every path below root with what it is: a folder, a link's target or a file's digest."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                what = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                what = "folder"
            else:
                with open(path, "rb") as f:
                    what = hashlib.sha256(f.read()).hexdigest()
            found[os.path.relpath(path, root)] = what
    return found


def run(root, typed):
    """Types the lines into the program chrooted at root. The chroot comes
    before the program starts; when it fails, nothing runs."""
    def enter():
        os.chroot(root)
        os.chdir(WORKDIR)
    return subprocess.run(["/morv"], preexec_fn=enter, input=typed, capture_output=True,
                          timeout=TIMEOUT_SECONDS)


def check(what, proc, status, stdout, stderr=()):
    """Problems of one run: its status, its whole standard output (in the
    form of the end-to-end cases) and the texts its standard error holds."""
    problems = []
    want = expand_expected(stdout, WORKDIR)
    got = proc.stdout
    if status == 0 and got == want + b"\n":
        got = want  # the last prompt line may be ended at the end of input
    if proc.returncode != status:
        problems.append("exit status %d, expected %d" % (proc.returncode, status))
    if got != want:
        problems.append("standard output %s, expected %s" % (visible(got), visible(want)))
    err = proc.stderr.decode("utf-8", "replace")
    left = [l for l in err.splitlines() if not ASAN_WITHOUT_PROC.fullmatch(l)]
    if (status == 0 and left) or any(text not in err for text in stderr):
        problems.append("standard error:\n" + "\n".join("    | " + l for l in left[-15:]))
    print(("FAIL " if problems else "PASS ") + what)
    for problem in problems:
        print("  " + problem)
    return not problems


def same_tree(what, found, expected):
    if found == expected:
        return True
    print("FAIL %s: the sandbox changed" % what)
    for path in sorted(set(found) | set(expected)):
        if found.get(path) != expected.get(path):
            print("  %s: %s, was %s" % (path, found.get(path, "missing"), expected.get(path, "missing")))
    return False


def sandbox_checks(root):
    # A harmless first run: "/" as the program sees it must be the sandbox
    # before any removal is typed.
    first = run(root, b'$print$($_listdir$("/"))\n')
    seen = set(re.findall(rb'"([^"]*)"', first.stdout))
    if first.returncode != 0 or seen != {name.encode() for name in os.listdir(root)}:
        print("FAIL the program does not see the sandbox as its root: %s" % visible(first.stdout + first.stderr))
        return False
    before = tree(root)

    ok = True
    for spelling in ROOT_SPELLINGS:
        what = '_rm$("%s") refused' % spelling
        proc = run(root, b'$print$("before")\n$_rm$("%s")\n$print$("after")\n' % spelling.encode())
        ok &= check(what, proc, 134, b"{STARTUP}\n{CWD} $ before\n{CWD} $ ", (REPORT, REFUSAL % spelling))
        if not same_tree(what, tree(root), before):
            return False

    what = "_rm of a link to / removes the link"
    proc = run(root, b'$print$($_exists$("rootlink"))\n$_rm$("rootlink")\n$print$($_exists$("rootlink"))\n')
    ok &= check(what, proc, 0, b"{STARTUP}\n{CWD} $ 1\n{CWD} $ {CWD} $ 0\n{CWD} $ ")
    del before["w/rootlink"]
    return same_tree(what, tree(root), before) and ok


def inside(root, outer_namespace, binary):
    """In the new namespaces: mounts the tmpfs over root, fills it and runs the checks."""
    if os.readlink("/proc/self/ns/mnt") == outer_namespace:
        print("FAIL not in a mount namespace of its own; nothing was run")
        return 1
    try:
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "morv-sandbox", root],
                                 capture_output=True, text=True)
    except FileNotFoundError:
        return skip("no mount command")
    if mounted.returncode != 0:
        return skip("cannot mount a tmpfs in a user namespace: " + mounted.stderr.strip())
    if not os.path.ismount(root) or os.listdir(root):
        print("FAIL %s is no fresh mount; nothing was run" % root)
        return 1
    build(root, binary)
    return 0 if sandbox_checks(root) else 1


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inside":
        return inside(*sys.argv[2:])
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[1])
        return 2
    binary = program_at(sys.argv[1])
    if binary is None:
        return 2
    if shutil.which("unshare") is None:
        return skip("no unshare command")
    probe = subprocess.run(NAMESPACES + ["true"], capture_output=True, text=True)
    if probe.returncode != 0:
        return skip("no user and mount namespaces here: " + probe.stderr.strip())
    # The mount point stays an empty folder out here: the tmpfs exists only
    # in the namespace and goes with it.
    root = tempfile.mkdtemp(prefix="morv-sandbox-")
    try:
        return subprocess.run(NAMESPACES + [sys.executable, os.path.abspath(__file__), "--inside", root,
                                            os.readlink("/proc/self/ns/mnt"), binary]).returncode
    finally:
        os.rmdir(root)


if __name__ == "__main__":
    sys.exit(main())
