#!/usr/bin/env python3
"""Stress runner: types large and hostile input into the morv REPL.

    stress.py MORV_BINARY [-k SUBSTRING] [-j JOBS] [--all] [--keep]

Every case builds its standard input in code (a 1 MB line, 100,000 lines, raw
bytes, CR LF line ends, deep nesting, lists that hold themselves, endless
recursion; the large inputs, texts and a snapshot past 64 MiB, are written
into the case's folder when it runs), runs the program in a fresh temporary
directory and checks that it ends cleanly: with the expected output and
status 0, or with a report on standard error (or the parser's message) and a
status above 0, and with everything printed before the end on standard
output. Death by a signal, a sanitizer report, a hang past the case's timeout
and a peak memory above the case's limit (MEMORY_LIMIT_MIB unless it sets
one) all fail.

Prints one line per case with its time and peak memory, the problems of each
failed case, and closes with "N passed, N failed, N skipped"; exits 1 when a
case failed. Cases marked expect_fixed show a known fault of the program and
are skipped unless --all is given; the large-input cases are skipped in a
sanitizer build.
Python 3 standard library only.
"""

import concurrent.futures
import filecmp
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

from run_e2e import STARTUP, program_at, runner_arguments

# Every case gets this long before it counts as a hang. The slowest cases take
# up to 5 s in the release build and up to 18 s under AddressSanitizer.
TIMEOUT_SECONDS = 60
# The 100,000-line cases take 15 to 25 s under AddressSanitizer on a busy
# machine, so they get twice as long.
MANY_LINES_TIMEOUT = 2 * TIMEOUT_SECONDS
# Peak resident memory of one run above this counts as a blow-up, and the run
# is stopped there. The deep recursions need up to 1.8 GiB under
# AddressSanitizer, mostly stack; everything else stays under 800 MiB.
MEMORY_LIMIT_MIB = 3072

P = b"{CWD} $ "  # the prompt; {CWD} becomes the case's working directory
MB = 1 << 20

REPORT = "terminate called after throwing an instance of"
PARSER_MESSAGE = re.compile(rb"parser error, markers over 1, grammatically not valid\.(\d+/){5}\Z")
SANITIZER_REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                     "SUMMARY: AddressSanitizer", "SUMMARY: UndefinedBehaviorSanitizer")
# AddressSanitizer warns, without failing, when an error unwinds a very deep
# stack; the warning is not a finding.
ASAN_DEEP_STACK_WARNING = re.compile(
    r"==\d+==WARNING: ASan is ignoring requested __asan_handle_no_return.*\n"
    r"False positive error reports may follow\n"
    r"For details see .*\n")


@dataclass
class Case:
    name: str
    stdin: bytes
    # Standard output exactly, with {CWD} for the working directory (P is the
    # prompt); or, when None, a pattern in `stdout_re` that the whole output
    # must match.
    stdout: bytes = None
    stdout_re: bytes = None
    # 0, another number, "nonzero" (an exit status above 0 with a report on
    # standard error), or "clean" (any clean ending: see check).
    status: object = 0
    stderr: tuple = ()  # texts that must each appear on standard error
    files: dict = field(default_factory=dict)  # name -> bytes, put into the working directory
    timeout: int = TIMEOUT_SECONDS
    memory_mib: int = MEMORY_LIMIT_MIB  # peak resident memory allowed
    expect_fixed: str = None  # a known fault: why the case is skipped for now
    # Inputs made only when the case runs: setup(binary, case, work) writes
    # them into the working directory and gives a list of problems.
    setup: object = None
    # after(work) looks at the files the run left and gives a list of problems.
    after: object = None
    lib: bool = True  # start with an empty folder lib, so that the REPL starts quietly
    fsize_limit: int = None  # bytes the program may write into one file (prlimit), or no limit
    large: bool = False  # hundreds of MiB: not run in the sanitizer build


def out(*parts):
    return b"".join(parts)


def prompts(n):
    return P * n


def exec_prog_line():
    return b'exec ($_readfile$("prog"))\n'


# ---------------------------------------------------------------------------
# 1. One typed line of a megabyte.

def long_line_cases():
    rng = random.Random(1)
    # A quoted text in a call's argument group may hold any byte but the
    # line end, the double quote, the parentheses (which count in a group
    # even inside quotes) and "$" (where the call is cut); NUL and bytes
    # above 127 go through as they are.
    in_call = bytes(b for b in range(256) if b not in b'\n"()$')
    text_in_call = bytes(rng.choice(in_call) for _ in range(MB))
    # A quoted text on the right of an assignment holds any byte but the
    # double quote and the line end.
    in_literal = bytes(b for b in range(256) if b not in b'\n"')
    text_literal = bytes(rng.choice(in_literal) for _ in range(MB))

    terms = (MB - 16) // 4
    # A list text of integers and quoted texts reads back and writes out the same.
    elements = []
    size = 0
    while size < MB:
        e = (b"%d" % rng.randrange(-2**31, 2**31) if len(elements) % 2
             else b'"' + bytes(rng.choice(b"abc xyz{}()") for _ in range(rng.randrange(0, 12))) + b'"')
        elements.append(e)
        size += len(e) + 1
    list_text = b"(" + b" ".join(elements) + b")"
    name = b"n" + bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz0123456789_") for _ in range(MB))

    return [
        Case("long_line_print_literal",
             b'$print$("' + text_in_call + b'")\n',
             out(STARTUP, P, text_in_call, b"\n", P)),
        Case("long_line_assigned_literal",
             b'x = "' + text_literal + b'"\n$print$(x)\n$print$($size$(x))\n',
             out(STARTUP, P, P, text_literal, b"\n", P, b"%d\n" % MB, P)),
        Case("long_line_expression",
             b"$print$((0" + b" + 1" * terms + b"))\n"
             b"$print$((1" + b" * 2 / 2" * (terms // 2) + b"))\n",
             out(STARTUP, P, b"%d\n" % terms, P, b"1\n", P)),
        Case("long_line_list_text",
             b"t = '" + list_text + b"'\nL = $decodelist$(t)\n$print$($size$(L))\n"
             b"$print$(($encodelist$(L) == t))\n",
             out(STARTUP, P, P, P, b"%d\n" % len(elements), P, b"1\n", P)),
        Case("long_line_name",
             name + b" = 5\n$print$((" + name + b" + 1))\n",
             out(STARTUP, P, P, b"6\n", P)),
        Case("long_line_blanks",
             b"x = 7" + b" \t" * (MB // 2) + b"\n$print$(x)" + b" " * MB + b"\n",
             out(STARTUP, P, P, b"7\n", P)),
        # Distinct long lines, one after another: what the program keeps of
        # a line it has run must not pile up.
        Case("long_lines_distinct_expressions",
             b"".join(b"$print$((%d" % i + b" + 1" * terms + b"))\n" for i in range(8)),
             out(STARTUP, P, b"".join(b"%d\n" % (i + terms) + P for i in range(8))),
             memory_mib=1000),  # one such line peaks near 550 MiB under AddressSanitizer
        Case("long_line_unclosed_text",
             b'$print$("before")\nx = "' + text_in_call + b"\n",
             out(STARTUP, P, b"before\n", P,
                 b"parser error, markers over 1, grammatically not valid.0/0/1/0/0/"),
             status=51),
    ]


# ---------------------------------------------------------------------------
# 2. A hundred thousand typed lines.

def many_lines_cases():
    n = 100000
    printed = b"".join(b"%d\n" % i + P for i in range(n))
    return [
        Case("many_lines_counter",
             b"n = 0\n" + b"n += 1\n" * n + b"$print$(n)\n",
             out(STARTUP, prompts(n + 2), b"%d\n" % n, P), timeout=MANY_LINES_TIMEOUT),
        Case("many_lines_list",
             b"list L\n" + b"".join(b"add L %d\n" % i for i in range(n)) +
             b"$print$($size$(L))\nindex L %d e\n$print$(e)\n" % (n - 1),
             out(STARTUP, prompts(n + 2), b"%d\n" % n, P, P, b"%d\n" % (n - 1), P),
             timeout=MANY_LINES_TIMEOUT),
        Case("many_lines_blank",
             b"".join((b"", b" ", b"\t", b"  \t ")[i % 4] + b"\n" for i in range(n)) + b"$print$(1)\n",
             out(STARTUP, prompts(n + 1), b"1\n", P), timeout=MANY_LINES_TIMEOUT),
        # Everything printed before the error reaches standard output, the
        # text written without a line end (and so not yet flushed) by the
        # failing line itself included.
        Case("many_lines_print_then_error",
             b"".join(b"$print$(%d)\n" % i for i in range(n)) +
             b'$print$($print$("tail" "nah") nosuchname)\n',
             out(STARTUP, P, printed, b"tail"),
             status="nonzero", stderr=(REPORT, "stoi"), timeout=MANY_LINES_TIMEOUT),
        Case("many_lines_unflushed_prints",
             b"".join(b'$print$("%d," "nah")\n' % i for i in range(n)),
             out(STARTUP, P, b"".join(b"%d," % i + P for i in range(n))),
             timeout=MANY_LINES_TIMEOUT),
        # Each line binds a name of its own, so the REPL's table grows to
        # 100,000 names; a line must not cost time in proportion to them.
        Case("many_lines_new_names",
             b"".join(b"v%d = %d\n" % (i, i) for i in range(n)) + b"$print$((v0 + v%d))\n" % (n - 1),
             out(STARTUP, prompts(n + 1), b"%d\n" % (n - 1), P), timeout=MANY_LINES_TIMEOUT),
    ]


# ---------------------------------------------------------------------------
# 3. Every byte from 0 to 255 on standard input.

def byte_cases():
    all_bytes = bytes(range(256))
    no_newline = bytes(b for b in range(256) if b != 10)

    # The line read by "input" holds every byte but the line end, unchanged.
    read_whole = Case("bytes_read_by_input_as_one_line",
                      b"x = $input\n" + no_newline + b"\n$print$($size$(x))\n$print$(x)\n",
                      out(STARTUP, P, P, b"255\n", P, no_newline, b"\n", P))
    # Each byte as a line of its own, read by "input" and printed again.
    per_line_in, per_line_out = [], [STARTUP]
    for b in no_newline:
        per_line_in.append(b"x = $input\n" + bytes([b]) + b"\n$print$(x)\n")
        per_line_out.append(P + P + bytes([b]) + b"\n")
    read_lines = Case("bytes_read_by_input_line_by_line", b"".join(per_line_in),
                      out(*per_line_out, P))
    # Each byte, the line end included, read by "getchar"; the line end after
    # it is then an empty line.
    gc_in, gc_out = [], [STARTUP]
    for b in all_bytes:
        gc_in.append(b"c = $getchar\n" + bytes([b]) + b"\n$print$(c)\n")
        gc_out.append(P + P + P + bytes([b]) + b"\n")
    read_chars = Case("bytes_read_by_getchar", b"".join(gc_in), out(*gc_out, P))
    # Each byte inside a quoted text typed at the prompt, in both kinds of quotes.
    lit_in, lit_out = [], [STARTUP]
    for quote in b'"\'':
        for b in all_bytes:
            if b in (10, quote):
                continue
            lit_in.append(b"x = " + bytes([quote, b, quote]) + b"\n$print$(x)\n")
            lit_out.append(P + P + bytes([b]) + b"\n")
    literals = Case("bytes_in_quoted_texts", b"".join(lit_in), out(*lit_out, P))

    # Raw bytes typed as program text: what they mean is up to the program,
    # but it has to end cleanly, with the output before the failing line.
    raw = [
        ("bytes_raw_in_order", all_bytes + b"\n"),
        ("bytes_raw_reversed", all_bytes[::-1] + b"\n"),
        ("bytes_raw_one_per_line", b"".join(bytes([b]) + b"\n" for b in all_bytes)),
        ("bytes_raw_no_final_line_end", all_bytes),
    ]
    for seed in range(4):
        r = random.Random(100 + seed)
        raw.append(("bytes_raw_random_%d" % seed, bytes(r.randrange(256) for _ in range(4096))))
    raw_cases = [Case(name, b'$print$("before")\n' + data,
                      status="clean", stdout_re=re.escape(STARTUP + P + b"before\n" + P) + rb".*")
                 for name, data in raw]
    return [read_whole, read_lines, read_chars, literals] + raw_cases


# ---------------------------------------------------------------------------
# 4. Lines ended by CR LF. "input" keeps the carriage return: it stays the last
# character of the line's last token, which the parser treats like any other.

def crlf_cases():
    return [
        # Read as data, the line keeps its CR.
        Case("crlf_line_read_by_input",
             b"x = $input\nabc\r\n$print$($size$(x))\n$print$(x)\n",
             out(STARTUP, P, P, b"4\n", P, b"abc\r\n", P)),
        # A number is read up to its first character that is not part of it,
        # so "5\r" is 5; a group's closing parenthesis is its last character
        # but one, so the outer one of "((n + 1))\r" closes an inner group.
        Case("crlf_numbers_and_groups",
             b"n = 5\r\nn += 1\r\n$print$((n + 1))\r\n",
             out(STARTUP, P, P, P, b"7\n", P)),
        # A call's argument group loses its first and last characters, so the
        # CR takes the place of ")" and the quote stays in the text.
        Case("crlf_call_with_text",
             b'$print$("a")\r\n',
             out(STARTUP, P, b'a"\n', P)),
        # After a blank the CR is a token of its own, which a call line ignores.
        Case("crlf_after_blank",
             b'$print$("a") \r\n$print$("b")\t\r\n',
             out(STARTUP, P, b"a\n", P, b"b\n", P)),
        # A name with a CR after it is not the name: read as a number, it
        # ends the program.
        Case("crlf_name_in_group",
             b"n = 5\r\n$print$(n)\r\n",
             out(STARTUP, P, P),
             status="nonzero", stderr=(REPORT, "stoi")),
        Case("crlf_only",
             b'$print$("before")\n\r\n',
             out(STARTUP, P, b"before\n", P),
             status="nonzero", stderr=(REPORT,)),
        Case("crlf_many_lines",
             b"n = 0\r\n" + b"n += 1\r\n" * 100000 + b"$print$((n + 0))\r\n",
             out(STARTUP, prompts(100002), b"100000\n", P), timeout=MANY_LINES_TIMEOUT),
    ]


# ---------------------------------------------------------------------------
# 5. Deep nesting in one line.

def nesting_cases():
    n = 100000
    before = b'$print$("before")\n'
    deep_report = ("nesting too deep",)
    return [
        Case("nesting_parentheses_100k",
             before + b"$print$(" + b"(" * n + b"1" + b")" * n + b")\n$print$(\"after\")\n",
             out(STARTUP, P, b"before\n", P), status="nonzero", stderr=(REPORT,) + deep_report),
        Case("nesting_sums_100k",
             before + b"$print$(" + b"(1 + " * n + b"1" + b")" * n + b")\n",
             out(STARTUP, P, b"before\n", P), status="nonzero", stderr=(REPORT,) + deep_report),
        Case("nesting_blocks_100k",
             before + b"$print$(" + b"{ end " * n + b"1" + b" }" * n + b")\n",
             out(STARTUP, P, b"before\n", P), status="nonzero", stderr=(REPORT,) + deep_report),
        # Braces and nothing else: the inner text of each level is one token
        # that is not a statement.
        Case("nesting_bare_braces_100k",
             before + b"$print$(" + b"{" * n + b"}" * n + b")\n",
             out(STARTUP, P, b"before\n", P), status="nonzero", stderr=(REPORT,)),
        # On the right of an assignment the block is kept as a function, not run.
        Case("nesting_braces_kept_as_function",
             b"f = " + b"{" * n + b"}" * n + b"\n$print$($typeof$(f))\n$print$($size$($str$(f)))\n",
             out(STARTUP, P, P, b"func\n", P, b"%d\n" % (2 * n), P)),
        Case("nesting_parentheses_unclosed",
             before + b"$print$(" + b"(" * n + b"1)\n",
             out(STARTUP, P, b"before\n", P,
                 b"parser error, markers over 1, grammatically not valid.0/%d/0/0/0/" % n),
             status=51),
        Case("nesting_braces_unclosed",
             before + b"f = " + b"{" * n + b"\n",
             out(STARTUP, P, b"before\n", P,
                 b"parser error, markers over 1, grammatically not valid.%d/0/0/0/0/" % n),
             status=51),
        # Calls add no level: 50,000 of them nested in one line run, each
        # cut from its own top level of the one text.
        Case("nesting_calls_50k",
             b"f = { end arg0 }\n$print$(" + b"$f$(" * 50000 + b"1" + b")" * 50000 + b")\n",
             out(STARTUP, P, P, b"1\n", P)),
        # Not as deep: the result comes out.
        Case("nesting_1000_levels",
             b"$print$(" + b"(" * 1000 + b"1" + b")" * 1000 + b")\n"
             b"$print$(" + b"{ end " * 1000 + b"2" + b" }" * 1000 + b")\n",
             out(STARTUP, P, b"1\n", P, b"2\n", P)),
    ]


# ---------------------------------------------------------------------------
# 6. Lists that hold themselves, and lists nested very deep.

def list_cases():
    ring = b"list L\nadd L 1\nindex L 0 e\ne = L\n"  # L's only element becomes L itself
    ring_out = out(STARTUP, prompts(4))
    deep = 100000
    build_deep = b"list L\ni = 0\nuntil (i < %d) {\nlist N\nadd N L\nL = N\ni += 1\n}\n" % deep
    deep_text = b"(" * deep + b"1" + b")" * deep
    shown_report = (REPORT, b"list text: list nested more than 100000 levels deep, or holding itself".decode())
    # 100,000 small lists kept alive, then 400,000 rounds that each leave an
    # object and its method, a class and its method and a list holding
    # itself to the collector. Memory stays flat: near 70 MiB here and 500
    # MiB under AddressSanitizer, which keeps freed memory aside for a while;
    # rings never freed would take about 900 MiB.
    rings_beside_live = (
        b'class C {\nv = 0\nget = { end (self -> "v") }\n}\n'
        b"list L\nn = 0\nuntil (n < 100000) {\nlist t\nadd t n\nadd L t\nn += 1\n}\n"
        b"n = 0\nuntil (n < 400000) {\nc = $C\nclass D {\nm = { end 1 }\n}\n"
        b"list r\nadd r 1\nindex r 0 e\ne = r\nn += 1\n}\n$print$($size$(L))\n")
    # The same live list, then 3,000 rounds that each leave an object and its
    # method holding a text of 300 KB: few records, but 900 MB in all. The
    # collector counts the bytes as well as the records, so memory stays
    # flat: near 90 MiB here and 480 MiB under AddressSanitizer; rings
    # waiting for records made alone would take about 900 MiB.
    large_rings_beside_live = (
        b"list L\nn = 0\nuntil (n < 100000) {\nlist t\nadd t n\nadd L t\nn += 1\n}\n"
        b"class C {\nv = 0\nm = { end 1 }\n}\n"
        b'c = 0\npay = ("x" * 300000)\nn = 0\nuntil (n < 3000) {\nc = $C\n(c v) = pay\nn += 1\n}\n'
        b"$print$($size$(L))\n")
    return [
        Case("rings_freed_beside_a_large_live_list", exec_prog_line(),
             out(STARTUP, P, b"100000\n", P), files={"prog": rings_beside_live}, memory_mib=640),
        Case("rings_holding_large_texts_freed_beside_a_large_live_list", exec_prog_line(),
             out(STARTUP, P, b"100000\n", P), files={"prog": large_rings_beside_live}, memory_mib=640),
        Case("list_holding_itself_encodelist",
             ring + b'$print$($size$(L))\n$print$($print$("tail" "nah") $encodelist$(L))\n',
             out(ring_out, P, b"1\n", P, b"tail"),
             status="nonzero", stderr=(REPORT, "encodelist")),
        Case("list_ring_of_two_encodelist",
             b"list A\nlist B\nadd A 1\nadd B 2\nindex A 0 a\nindex B 0 b\na = B\nb = A\n"
             b"$print$($encodelist$(B))\n",
             out(STARTUP, prompts(9)),
             status="nonzero", stderr=(REPORT, "encodelist")),
        Case("list_holding_itself_printed",
             ring + b'$print$("before")\n$print$(L)\n',
             out(ring_out, P, b"before\n", P),
             status="nonzero", stderr=shown_report),
        Case("list_holding_itself_compared",
             ring + b"$print$((L == L))\n",
             out(ring_out, P),
             status="nonzero", stderr=shown_report),
        # Visiting the elements needs no text of the list.
        Case("list_holding_itself_each",
             ring + b"each (L) { $print$($size$(element)) }\n",
             out(ring_out, P, b"1\n", P)),
        # A list nested 100,000 deep, built by a loop.
        Case("list_deep_encodelist",
             exec_prog_line() + b'$print$("built")\n$print$($encodelist$(L))\n',
             out(STARTUP, P, P, b"built\n", P),
             status="nonzero", stderr=(REPORT, "encodelist"), files={"prog": build_deep}),
        Case("list_deep_printed",
             exec_prog_line() + b'$print$("built")\n$print$(L)\n',
             out(STARTUP, P, P, b"built\n", P),
             status="nonzero", stderr=shown_report, files={"prog": build_deep}),
        # What the list text reader reads, the display text shows, and
        # comparisons (which go through it) see: 100,000 levels.
        Case("list_deep_text_shown_and_compared",
             b't = "' + deep_text + b'"\nR = $decodelist$(t)\nS = $decodelist$(t)\n'
             b'$print$(R)\n$print$($size$($str$(R)))\n$print$((R == S))\nadd S 2\n$print$((R == S))\n',
             out(STARTUP, prompts(3), P, b"[" * deep + b"1" + b"]" * deep + b"\n",
                 P, b"200001\n", P, b"1\n", P, P, b"0\n", P)),
        # Letting go of it, by "delete", by overwriting and at the end of the
        # function that made it, must not recurse once per level.
        Case("list_deep_released",
             exec_prog_line() + b'delete L\n$print$("deleted")\n' +
             exec_prog_line() + b'L = 0\n$print$("overwritten")\n'
             b"f = { exec ($_readfile$(\"prog\")) }\n$f\n$print$(\"returned\")\n",
             out(STARTUP, P, P, P, b"deleted\n", P, P, P, b"overwritten\n", P, P, P, b"returned\n", P),
             files={"prog": build_deep}),
        # The list text of a list as deep as the writer goes reads back, and
        # writes out the same again; one level more is refused.
        Case("list_deep_text_decodelist",
             b't = "' + deep_text + b'"\n$print$($size$($decodelist$(t)))\n'
             b'$print$(($encodelist$($decodelist$(t)) == t))\n',
             out(STARTUP, P, P, b"1\n", P, b"1\n", P)),
        Case("list_deep_text_decodelist_one_level_more",
             b'$print$("before")\n$print$($size$($decodelist$("(' + deep_text + b')")))\n',
             out(STARTUP, P, b"before\n", P),
             status="nonzero", stderr=(REPORT, "decodelist: list nested more than 100000 levels deep")),
        # A long list text nested deep: every level shares the one text.
        Case("list_deep_long_text_decodelist",
             b't = "' + b"(" * 1999 + b"7" + b" 7" * (MB // 2) + b")" * 1999 + b'"\n'
             b'$print$($size$($decodelist$(t)))\n$print$(($encodelist$($decodelist$(t)) == t))\n',
             out(STARTUP, P, P, b"1\n", P, b"1\n", P)),
        Case("list_deep_long_text_decodelist_500000",
             b'$print$("before")\n$print$($size$($decodelist$("' + b"(" * 500000 + b"1" + b")" * 500000 +
             b'")))\n',
             out(STARTUP, P, b"before\n", P),
             status="nonzero", stderr=(REPORT, "decodelist")),
    ]


# ---------------------------------------------------------------------------
# 7. Script functions that call themselves for ever.

def recursion_cases():
    before = b'$print$("before")\n'
    deep_report = (REPORT, "recursion too deep")
    return [
        Case("recursion_direct",
             before + b"f = { $f }\n$f\n$print$(\"after\")\n",
             out(STARTUP, P, b"before\n", P, P), status="nonzero", stderr=deep_report),
        Case("recursion_inside_compare",
             before + b"f = { compare (1) { $f } }\n$f\n",
             out(STARTUP, P, b"before\n", P, P), status="nonzero", stderr=deep_report),
        Case("recursion_mutual",
             before + b"f = { $g }\ng = { $f }\n$f\n",
             out(STARTUP, P, b"before\n", P, P, P), status="nonzero", stderr=deep_report),
        Case("recursion_with_arguments",
             before + b"f = { $f$((arg0 + 1) arg0) }\n$f$(0 0)\n",
             out(STARTUP, P, b"before\n", P, P), status="nonzero", stderr=deep_report),
        Case("recursion_through_exec",
             before + b's = "exec (s)"\nexec (s)\n',
             out(STARTUP, P, b"before\n", P, P), status="nonzero", stderr=deep_report),
        Case("recursion_through_also",
             before + b'also "again"\n',
             stdout_re=re.escape(out(STARTUP, P, b"before\n", P)) + rb"(reading file\.\.\.\nline 0\r\nOK\.\n){1000,}\Z",
             status="nonzero", stderr=deep_report, files={"again.MORV": b'also "again"\n'}),
        # Texts run inside each other nest no deeper in one text: exec and
        # also go as deep as calls do.
        Case("exec_ten_thousand_deep",
             exec_prog_line() + b"$print$(n)\n",
             out(STARTUP, P, P, b"10000\n", P),
             files={"prog": b'n = 0\ns = "n += 1\ncompare (n < 10000) { exec (s) }"\nexec (s)\n'}),
        Case("also_ten_thousand_deep",
             b"n = 0\nalso \"again\"\n$print$(n)\n",
             stdout_re=re.escape(out(STARTUP, P, P)) + rb"(reading file\.\.\.\nline 0\rline 1\r\nOK\.\n){10000}" +
             re.escape(out(P, b"10000\n", P)) + rb"\n?\Z",
             files={"again.MORV": b'n += 1\ncompare (n < 10000) { also "again" }\n'}),
        # Every level writes one x without a line end; all of them come out
        # before the report.
        Case("recursion_printing",
             exec_prog_line() + b"$f\n",
             stdout_re=re.escape(out(STARTUP, P, P)) + rb"x{1000,}\Z",
             status="nonzero", stderr=deep_report,
             files={"prog": b'f = {\n$print$("x" "nah")\n$f\n}\n'}),
    ]


# ---------------------------------------------------------------------------
# 8. Large inputs: a text of 70 MiB in a script, in an exec text and in a
# function body; a library snapshot of 80 MiB restored; lists nested
# thousands deep read back from their text. The large files are written when
# the case runs, so that no case holds them in memory before.

# A large case may take a few seconds; this is only against hangs.
LARGE_TIMEOUT = 5 * TIMEOUT_SECONDS
# The texts are 60 to 80 MiB; a run may hold a few copies of one, and the
# restore of a snapshot should stay within five times its size.
LARGE_MEMORY_MIB = 1024
LITERAL_SIZE = 70 * MB
# The snapshot holds one binary file of this many MiB and comes to more than
# SNAPSHOT_MIN_SIZE bytes as base64.
SNAPSHOT_DATA_MIB = 60
SNAPSHOT_MIN_SIZE = 64 * MB
# Characters a quoted text keeps as they are wherever it stands, inside a
# call's group and a block included.
LITERAL_BYTES = bytes(b for b in range(32, 127) if b not in b'"\'(){}$\\')

GREETING = STARTUP[:STARTUP.index(b"saving KVD")]
RESTORE_STARTUP = (GREETING + b"lib folder is missing! Standard library unavailable.\n\a"
                   b"Do you want to reconstruct the lib folder from a snapshot? y/n OK\n")


def literal_file(name, head, tail):
    """A setup that writes head, LITERAL_SIZE bytes of quotable text and tail into the file name."""
    def setup(binary, case, work):
        block = bytes(random.Random(70).choice(LITERAL_BYTES) for _ in range(MB))
        with open(os.path.join(work, name), "wb") as f:
            f.write(head)
            for _ in range(LITERAL_SIZE // MB):
                f.write(block)
            f.write(tail)
        return []
    return setup


def snapshot_setup(binary, case, work):
    """Snapshots, in the folder "first", a lib of a large binary file and a
    small script, and moves the KVD.BUF written there into the working directory."""
    lib = os.path.join(work, "first", "lib")
    os.makedirs(lib)
    rng = random.Random(60)
    with open(os.path.join(lib, "data.bin"), "wb") as f:
        for _ in range(SNAPSHOT_DATA_MIB):
            f.write(rng.randbytes(MB))
        f.write(b"\0\n\r\xff end")  # a final line end would not come back
    with open(os.path.join(lib, "small.MORV"), "wb") as f:
        f.write(b'$print$("from lib")\nx = 1\n\ny = (x + 1)')
    first = os.path.dirname(lib)
    code, stdout, stderr, seconds, peak_kib, killed = run_program(
        binary, b"", first, case.timeout, case.memory_mib * 1024)
    stdout = stdout.replace(first.encode(), b"{CWD}")
    if killed or code != 0 or stderr or stdout not in (STARTUP + P, STARTUP + P + b"\n"):
        return ["  the snapshot run failed (%s, status %s, %.2f s, %d MiB): %s %s"
                % (killed, code, seconds, peak_kib // 1024, shown(stdout[-200:]), shown(stderr[-300:]))]
    kvd = os.path.join(first, "KVD.BUF")
    if os.path.getsize(kvd) <= SNAPSHOT_MIN_SIZE:
        return ["  KVD.BUF of %d bytes, expected more than %d" % (os.path.getsize(kvd), SNAPSHOT_MIN_SIZE)]
    os.rename(kvd, os.path.join(work, "KVD.BUF"))
    return []


def restored_as_snapshotted(work):
    original, restored = os.path.join(work, "first", "lib"), os.path.join(work, "lib")
    if not os.path.isdir(restored):
        return ["  no folder lib after the restore"]
    want, got = sorted(os.listdir(original)), sorted(os.listdir(restored))
    if want != got:
        return ["  restored %s, expected %s" % (got, want)]
    return ["  lib/%s differs from its original" % name for name in want
            if not filecmp.cmp(os.path.join(original, name), os.path.join(restored, name), shallow=False)]


def deep_list_case(name, depth, level, text):
    """A list `depth` levels deep around the list of 1, each level made by the
    lines `level` (which add the inner list `cur` to `nxt`), written as `text`
    and read back."""
    build = (b"list cur\nadd cur 1\ni = 0\nuntil (i < %d) {\nlist nxt\n%s\ncur = nxt\ni += 1\n}\n"
             % (depth, level))
    return Case(name,
                exec_prog_line() + b"t = $encodelist$(cur)\n$print$($size$(t))\n"
                b"$print$(($encodelist$($decodelist$(t)) == t))\n",
                out(STARTUP, P, P, P, b"%d\n" % len(text), P, b"1\n", P),
                files={"prog": build})


def large_cases():
    size_line = b"%d\n" % LITERAL_SIZE
    script = literal_file("big.MORV", b'x = "', b'"\n$print$($size$(x))\n')
    large = dict(large=True, timeout=LARGE_TIMEOUT, memory_mib=LARGE_MEMORY_MIB)
    mixed = (b"".join(b"(%d " % i for i in reversed(range(10000))) + b"(1)" +
             b' "x y")' * 10000)
    return [
        Case("large_literal_script_by_also", b'also "big"\n',
             out(STARTUP, P, b"reading file...\nline 0\rline 1\r\nOK.\n", size_line, P),
             setup=script, **large),
        Case("large_literal_script_by_exec", b'exec ($_readfile$("big.MORV"))\n',
             out(STARTUP, P, size_line, P), setup=script, **large),
        Case("large_literal_in_function_body", b'exec ($_readfile$("fn.MORV"))\n',
             out(STARTUP, P, size_line, P),
             setup=literal_file("fn.MORV", b'f = {\nend $size$("', b'")\n}\n$print$($f)\n'),
             **large),
        # Only KVD.BUF (and the originals, in "first") in the working
        # directory: the answer y rebuilds lib, every byte as it was.
        Case("large_snapshot_restored", b"y\n", out(RESTORE_STARTUP, P),
             lib=False, setup=snapshot_setup, after=restored_as_snapshotted, **large),
        deep_list_case("list_deep_2500_read_back", 2500, b"add nxt cur",
                       b"(" * 2501 + b"1" + b")" * 2501),
        deep_list_case("list_deep_10000_mixed_read_back", 10000,
                       b'add nxt i\nadd nxt cur\nadd nxt "x y"', mixed),
    ]


# ---------------------------------------------------------------------------
# 9. The library snapshot and its restore: a restore that cannot finish
# writes nothing and keeps KVD.BUF; a restore never writes through a link;
# the restore reads KVD.BUF only when it is a plain file, and the save
# replaces whatever stands there; a save that fails keeps KVD.BUF; the
# snapshot leaves out what it cannot read back. Links, pipes and the files
# they point to are made inside the case's folder (or are the system's own
# devices, only read).

RESTORE_QUESTION = RESTORE_STARTUP[:-len(b"OK\n")]
LONG_NAME = b"n" * 300  # longer than any file name the file system takes


def untouched_after_refusal(kvd):
    """An after() for a restore that must end having written nothing: the
    folder holds KVD.BUF, unchanged, and nothing else."""
    def after(work):
        problems = []
        if sorted(os.listdir(work)) != ["KVD.BUF"]:
            problems.append("  the folder holds %s after a restore that could not finish" % sorted(os.listdir(work)))
        with open(os.path.join(work, "KVD.BUF"), "rb") as f:
            if f.read() != kvd:
                problems.append("  KVD.BUF changed")
        return problems
    return after


def refused_restore(name, kvd, report):
    return Case(name, b"y\n", RESTORE_QUESTION, status="nonzero", stderr=(REPORT, report),
                files={"KVD.BUF": kvd}, lib=False, after=untouched_after_refusal(kvd))


def links_in_lib(binary, case, work):
    """lib is a link to the folder "real", which holds a link "evil" and a
    hard link "hard" to a file outside it, and a pipe "p"."""
    os.mkdir(os.path.join(work, "real"))
    os.symlink("real", os.path.join(work, "lib"))
    with open(os.path.join(work, "outside.txt"), "wb") as f:
        f.write(b"precious")
    os.symlink("../outside.txt", os.path.join(work, "real", "evil"))
    os.link(os.path.join(work, "outside.txt"), os.path.join(work, "real", "hard"))
    os.mkfifo(os.path.join(work, "real", "p"))
    return []


def written_in_place_of_links(work):
    want = {"outside.txt": b"precious", "real/evil": b"PWNED", "real/hard": b"new",
            "real/p": b"pipe", "real/ok": b"ok"}
    problems = []
    for rel, data in want.items():
        path = os.path.join(work, rel)
        if os.path.islink(path) or not os.path.isfile(path):
            problems.append("  %s is not a plain file" % rel)
            continue
        with open(path, "rb") as f:
            if f.read() != data:
                problems.append("  %s does not hold %r" % (rel, data))
    if not os.path.islink(os.path.join(work, "lib")):
        problems.append("  lib is no longer the link it was")
    return problems


# The smallest file whose base64 text is longer than the longest text (1 GiB).
HUGE_FILE_SIZE = 3 * (1 << 28) + 1


def odd_entries(binary, case, work):
    """lib holds a file, a folder and five entries no snapshot can carry,
    one of them a file whose base64 text would pass 1 GiB (sparse: it
    takes no room on disk)."""
    lib = os.path.join(work, "lib")
    with open(os.path.join(lib, "ok"), "wb") as f:
        f.write(b"fine")
    os.mkdir(os.path.join(lib, "sub"))
    os.mkfifo(os.path.join(lib, "p"))
    os.symlink("/dev/zero", os.path.join(lib, "z"))
    os.symlink("/proc/self/mem", os.path.join(lib, "m"))  # its first page cannot be read
    os.symlink("nowhere", os.path.join(lib, "gone"))
    with open(os.path.join(lib, "huge"), "wb") as f:
        f.truncate(HUGE_FILE_SIZE)
    return []


def kept_file_and_folder(work):
    with open(os.path.join(work, "KVD.BUF"), "rb") as f:
        kvd = f.read()
    if kvd not in (b'(("ok" "sub") ("ZmluZQ==" ""))', b'(("sub" "ok") ("" "ZmluZQ=="))'):
        return ["  KVD.BUF holds %r" % kvd]
    return []


def kvd_made(make):
    """A setup that makes KVD.BUF with make(path, work)."""
    def setup(binary, case, work):
        make(os.path.join(work, "KVD.BUF"), work)
        return []
    return setup


def link_to_file(text):
    """make() for kvd_made: KVD.BUF is a link to the file "target" holding text."""
    def make(path, work):
        with open(os.path.join(work, "target"), "wb") as f:
            f.write(text)
        os.symlink("target", path)
    return make


def files_are(want):
    """An after() that wants these paths to be plain files holding these
    bytes (None: no such path), and nothing else in the folder but lib and
    KVD.BUF."""
    def after(work):
        problems = []
        for rel, data in want.items():
            path = os.path.join(work, rel)
            if data is None:
                if os.path.lexists(path):
                    problems.append("  %s exists" % rel)
            elif os.path.islink(path) or not os.path.isfile(path):
                problems.append("  %s is not a plain file" % rel)
            else:
                with open(path, "rb") as f:
                    if f.read() != data:
                        problems.append("  %s does not hold %r" % (rel, data))
        extra = set(os.listdir(work)) - {rel.split("/")[0] for rel in want} - {"lib", "KVD.BUF"}
        if extra:
            problems.append("  the folder also holds %s" % sorted(extra))
        return problems
    return after


def big_file_in_lib(binary, case, work):
    with open(os.path.join(work, "lib", "big"), "wb") as f:
        f.write(b"x" * (256 << 10))
    return []


def snapshot_cases():
    left_out = b"left out of the lib folder backup, "
    odd_lines = [left_out + b"it is neither a file nor a folder: p\n",
                 left_out + b"it is neither a file nor a folder: z\n",
                 left_out + b"it cannot be read: Input/output error: m\n",
                 left_out + b"it cannot be read: No such file or directory: gone\n",
                 left_out + b"its base64 text would be longer than the longest text: huge\n"]
    not_plain = (RESTORE_QUESTION + b"\alib folder backup file KVD.BUF is not a plain file, incapable of restoring.\n"
                 b"Standard library unavailable.\nOK\n" + P)
    saved = GREETING + b"saving KVD...\rsaved KVD.     \nOK\n" + P
    snap_a = b'(("a") ("QUFB"))'
    old_kvd = b'(("old") ("b2xk"))'
    return [
        # KVD.BUF that is no plain file is not read (a pipe would hang the
        # start, /dev/zero fill memory) and is said to be so.
        *[Case(name, b"y\n", not_plain, lib=False, setup=kvd_made(make), after=files_are({"lib": None}))
          for name, make in [("restore_kvd_is_a_pipe", lambda p, w: os.mkfifo(p)),
                             ("restore_kvd_is_a_link_to_dev_zero", lambda p, w: os.symlink("/dev/zero", p)),
                             ("restore_kvd_is_a_folder", lambda p, w: os.mkdir(p))]],
        Case("restore_kvd_is_a_link_to_a_snapshot", b"y\n", out(RESTORE_STARTUP, P), lib=False,
             setup=kvd_made(link_to_file(snap_a)), after=files_are({"lib/a": b"AAA", "target": snap_a})),
        # The save replaces what stands at KVD.BUF, and never writes into it.
        *[Case(name, b"", saved, setup=kvd_made(make), after=files_are(want))
          for name, make, want in [
              ("save_replaces_a_pipe_at_kvd", lambda p, w: os.mkfifo(p), {"KVD.BUF": b"(() ())"}),
              ("save_replaces_a_link_at_kvd", link_to_file(b"precious"),
               {"KVD.BUF": b"(() ())", "target": b"precious"})]],
        # A file-size limit makes the write of the new KVD.BUF fail: the
        # old one stays, the new file goes, and the prompt follows.
        Case("save_fails_and_keeps_kvd", b"",
             GREETING + b"saving KVD...\rlib folder backup not saved, writing it failed: File too large; "
             b"KVD.BUF is kept as it was\nOK\n" + P,
             files={"KVD.BUF": old_kvd}, setup=big_file_in_lib, fsize_limit=64 << 10,
             after=files_are({"KVD.BUF": old_kvd})),
        refused_restore("restore_text_not_base64", b'(("a" "b" "c") ("QUFB" "QkJC!" "Q0ND"))',
                        'entry 2, "b", has a text that is not base64'),
        refused_restore("restore_first_text_not_base64", b'(("a" "b") ("QUF" "QkJC"))',
                        'entry 1, "a", has a text that is not base64'),
        refused_restore("restore_name_with_nul", b'(("a" "b\0c") ("QUFB" "QkJC"))',
                        'entry 2, "b\\0c", has a NUL byte in its name'),
        refused_restore("restore_name_twice", b'(("a" "b" "a") ("QUFB" "QkJC" "Q0ND"))',
                        'entry 3, "a", has the name of an earlier entry'),
        # The write of the second entry fails: lib, which the restore made,
        # goes again, and the next start asks again.
        refused_restore("restore_write_fails", b'(("a" "' + LONG_NAME + b'" "c") ("QUFB" "QkJC" "Q0ND"))',
                        "cannot be written: File name too long; lib is still missing"),
        Case("restore_never_writes_through_a_link",
             b'$extractlib$($_readfile$("snap"))\n',
             stdout_re=re.escape(GREETING + b"saving KVD...\r") + rb"(" + re.escape(left_out) +
             rb"it is neither a file nor a folder: p\n)?" + re.escape(b"saved KVD.     \nOK\n" + P + P) +
             rb"\n?\Z",
             files={"snap": b'(("evil" "hard" "ok" "p") ("UFdORUQ=" "bmV3" "b2s=" "cGlwZQ=="))'},
             lib=False, setup=links_in_lib, after=written_in_place_of_links),
        Case("snapshot_leaves_out_what_it_cannot_read",
             b"",
             stdout_re=re.escape(GREETING + b"saving KVD...\r") +
             b"".join(b"(?=(?:.*\n){0,4}" + re.escape(line) + b")" for line in odd_lines) +
             rb"(?:" + re.escape(left_out) + rb".*\n){5}" + re.escape(b"saved KVD.     \nOK\n" + P) + rb"\n?\Z",
             setup=odd_entries, after=kept_file_and_folder),
    ]


def all_cases():
    return (long_line_cases() + many_lines_cases() + byte_cases() + crlf_cases() +
            nesting_cases() + list_cases() + recursion_cases() + large_cases() + snapshot_cases())


# ---------------------------------------------------------------------------
# Running and checking.

def peak_memory_kib(pid):
    """The program's resident high-water mark so far, from /proc (0 once it has ended)."""
    try:
        with open("/proc/%d/status" % pid, "rb") as f:
            for line in f:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def run_program(binary, stdin, cwd, timeout, memory_kib, fsize_limit=None):
    """Runs the program; gives (exit code, stdout, stderr, seconds, peak KiB, why it was killed)."""
    argv = [binary] if fsize_limit is None else ["prlimit", "--fsize=%d" % fsize_limit, "--", binary]
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    chunks = {"out": [], "err": []}

    def drain(stream, key):
        for chunk in iter(lambda: stream.read(1 << 16), b""):
            chunks[key].append(chunk)

    def feed():
        try:
            proc.stdin.write(stdin)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the program ended before it read everything
        finally:
            try:
                proc.stdin.close()
            except OSError:
                pass

    threads = [threading.Thread(target=drain, args=(proc.stdout, "out")),
               threading.Thread(target=drain, args=(proc.stderr, "err")),
               threading.Thread(target=feed)]
    for t in threads:
        t.daemon = True
        t.start()
    # The resource usage that wait4 reports would include the memory of this
    # runner, which the child had before it started the program, so the peak
    # is read from /proc while the program runs. A high-water mark needs no
    # close watch: a late look still sees an early peak.
    start = time.monotonic()
    killed = None
    peak = 0
    while True:
        peak = max(peak, peak_memory_kib(proc.pid))
        if proc.poll() is not None:
            break
        if time.monotonic() - start > timeout:
            killed = "no end after %d s" % timeout
        elif peak > memory_kib:
            killed = "memory above %d MiB" % (memory_kib // 1024)
        if killed:
            proc.kill()
            proc.wait()
            break
        time.sleep(0.005)
    seconds = time.monotonic() - start
    for t in threads:
        t.join(5)
    return proc.returncode, b"".join(chunks["out"]), b"".join(chunks["err"]), seconds, peak, killed


def shown(data, limit=300):
    """The start and end of some output, control characters spelt out."""
    text = repr(data)
    if len(text) > 2 * limit:
        text = text[:limit] + " ... " + text[-limit:]
    return text


def first_difference(expected, actual):
    i = 0
    while i < min(len(expected), len(actual)) and expected[i] == actual[i]:
        i += 1
    return ["  standard output differs at byte %d (expected %d bytes, got %d):" % (i, len(expected), len(actual)),
            "    expected ..." + shown(expected[max(0, i - 60):i + 120], 200),
            "    actual   ..." + shown(actual[max(0, i - 60):i + 120], 200)]


def check(case, code, stdout, stderr_bytes, cwd):
    problems = []
    stderr = stderr_bytes.decode("utf-8", "replace")
    for report in SANITIZER_REPORTS:
        if report in stderr:
            problems.append("  sanitizer report on standard error")
            break
    stderr_rest = ASAN_DEEP_STACK_WARNING.sub("", stderr)

    if code < 0:
        problems.append("  killed by signal %d" % -code)
    elif case.status == "nonzero":
        if code <= 0:
            problems.append("  exit status %d, expected a status above 0" % code)
        if not stderr_rest.strip():
            problems.append("  no report on standard error")
    elif case.status == "clean":
        if code == 0:
            if stderr_rest:
                problems.append("  exit status 0 but a report on standard error")
        elif code == 51:
            if not PARSER_MESSAGE.search(stdout):
                problems.append("  exit status 51 without the parser's message at the end of the output")
        elif REPORT not in stderr_rest:
            problems.append("  exit status %d without a report on standard error" % code)
    else:
        if code != case.status:
            problems.append("  exit status %d, expected %d" % (code, case.status))
        if stderr_rest and not case.stderr:
            problems.append("  unexpected standard error")
    for want in case.stderr:
        if want not in stderr:
            problems.append("  standard error lacks %r" % want)

    actual = stdout.replace(cwd.encode(), b"{CWD}")
    if case.stdout is not None:
        expected = case.stdout
        # At the end of input the last prompt line may be ended by a line end.
        if case.status == 0 and actual == expected + b"\n":
            actual = expected
        if actual != expected:
            problems.extend(first_difference(expected, actual))
    elif not re.fullmatch(case.stdout_re, actual, re.S):
        problems.append("  standard output does not match %s" % shown(case.stdout_re, 100))
        problems.append("    actual " + shown(actual))
    if problems and stderr:
        problems.extend("    stderr| " + line for line in stderr.splitlines()[-8:])
    return problems


def run_case(binary, case, keep):
    work = os.path.realpath(tempfile.mkdtemp(prefix="morv-stress-"))
    try:
        return run_case_in(binary, case, work)
    except Exception as e:  # a failure of the runner itself counts against the case
        return case.name, False, "", ["  could not run: %r" % e]
    finally:
        if keep:
            print("  kept %s: %s" % (case.name, work))
        else:
            shutil.rmtree(work, ignore_errors=True)


def run_case_in(binary, case, work):
    if case.lib:
        os.mkdir(os.path.join(work, "lib"))
    for name, data in case.files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    if case.setup:
        problems = case.setup(binary, case, work)
        if problems:
            return case.name, False, "setup failed", problems
    code, stdout, stderr, seconds, peak_kib, killed = run_program(
        binary, case.stdin, work, case.timeout, case.memory_mib * 1024, case.fsize_limit)
    if killed:
        problems = ["  %s: killed; output so far ends %s" % (killed, shown(stdout[-200:]))]
    else:
        problems = check(case, code, stdout, stderr, work)
        if not problems and case.after:
            problems = case.after(work)
    detail = "%6.2f s %6d MiB  status %d" % (seconds, peak_kib // 1024, code)
    return case.name, not problems, detail, problems


def sanitizer_build(binary):
    """Whether the program was built with AddressSanitizer."""
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


def main():
    # One case at a time by default, so that the times are the program's own.
    parser = runner_arguments(__doc__.split("\n")[0], 1)
    parser.add_argument("--all", action="store_true", help="also run the cases of known faults")
    args = parser.parse_args()

    binary = program_at(args.binary)
    if binary is None:
        return 2
    cases = [c for c in all_cases() if not args.only or args.only in c.name]
    sanitized = sanitizer_build(binary)

    def why_skipped(c):
        if c.expect_fixed and not args.all:
            return "known fault: " + c.expect_fixed
        if c.large and sanitized:
            return "large input, not run in the sanitizer build"
        return None

    skipped = [(c, why_skipped(c)) for c in cases if why_skipped(c)]
    torun = [c for c in cases if not why_skipped(c)]

    failed = passed = 0
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        for name, ok, detail, problems in pool.map(lambda c: run_case(binary, c, args.keep), torun):
            print("%s %-40s %s" % ("PASS" if ok else "FAIL", name, detail), flush=True)
            for line in problems:
                print(line)
            passed += ok
            failed += not ok
    for c, why in skipped:
        print("SKIP %-40s %s" % (c.name, why))
    print("%d passed, %d failed, %d skipped" % (passed, failed, len(skipped)))
    return 1 if failed or not torun else 0


if __name__ == "__main__":
    sys.exit(main())
