#!/usr/bin/env python3
"""Compares the stand-in runtime's record with an expected file, line by line.

  check_record.py [--split-batches] [--status N] RECORD EXPECTED STATUS STDERR

EXPECTED holds one Python regular expression per record line, matched in
full and in order; lines starting with # are comments. A line starting with
"+ " stands for a run of one or more record lines its expression matches, "* "
for zero or more (repeated progress events, whose number depends on how the
bytes arrive); a run ends before the first line that the expected line after
it matches, so that line can pin the run's last one. --split-batches records
each event of a posted batch as a line of its own, "event [HANDLER,EVENT]",
since how events fall into batches depends on timing too. STATUS is
Launcher.exe's exit status, which must be N (0 unless --status says). Prints each line's verdict; exits
1 on any difference, showing STDERR.
"""

import json
import re
import sys

BATCH = re.compile(r'posted \{"doc":"[^"]*","batch":(\[.*\])\}')


def split_batches(record):
    lines = []
    for line in record:
        batch = BATCH.fullmatch(line)
        if not batch:
            lines.append(line)
            continue
        for event in json.loads(batch.group(1)):
            lines.append("event " + json.dumps(event, separators=(",", ":"), ensure_ascii=False))
    return lines


def read_expected(path):
    lines = []
    for line in open(path, encoding="utf-8").read().splitlines():
        if not line or line.startswith("#"):
            continue
        least = {"+ ": 1, "* ": 0}.get(line[:2])
        lines.append((line[2:], least) if least is not None else (line, None))
    return lines


def compare(record, expected):
    """Returns (verdict lines, failures); stops at the first difference."""
    verdicts, failures = [], []
    at = 0
    for number, (pattern, least) in enumerate(expected, 1):
        if least is None:
            got = record[at] if at < len(record) else "<nothing>"
            if at >= len(record) or not re.fullmatch(pattern, got):
                failures.append(f"expected line {number}, record line {at + 1}\n  got:      {got}\n  expected: {pattern}")
                return verdicts, failures
            verdicts.append(f"ok: {got}")
            at += 1
            continue
        following = expected[number][0] if number < len(expected) else None
        taken = 0
        while at + taken < len(record) and re.fullmatch(pattern, record[at + taken]):
            if following is not None and re.fullmatch(following, record[at + taken]):
                break
            taken += 1
        if taken < least:
            got = record[at] if at < len(record) else "<nothing>"
            failures.append(f"expected line {number} (a run), record line {at + 1}\n  got:      {got}\n  expected: {pattern}")
            return verdicts, failures
        verdicts.append(f"ok: {taken} line(s) like {pattern}")
        at += taken
    for extra in record[at:]:
        failures.append(f"record line {at + 1} not expected: {extra}")
        at += 1
    return verdicts, failures


def main():
    arguments = sys.argv[1:]
    split, expected_status = False, "0"
    while arguments and arguments[0].startswith("--"):
        option = arguments.pop(0)
        if option == "--split-batches":
            split = True
        elif option == "--status":
            expected_status = arguments.pop(0)
        else:
            sys.exit(f"check_record.py: unknown option {option}")
    record_path, expected_path, status, stderr_path = arguments
    try:
        record = open(record_path, encoding="utf-8").read().splitlines()
    except FileNotFoundError:
        record = []
    if split:
        record = split_batches(record)
    verdicts, failures = compare(record, read_expected(expected_path))
    if status != expected_status:
        failures.insert(0, f"Launcher.exe ended with status {status}, expected {expected_status}")
    for verdict in verdicts:
        print(verdict)
    for failure in failures:
        print("FAILED: " + failure)
    if failures:
        print("--- launcher's stderr:")
        print(open(stderr_path, encoding="utf-8", errors="replace").read())
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
