#!/usr/bin/env python3
"""Runs every example command of the README and compares what it prints.

usage: readme_commands.py PARTIGEN SOURCE_DIR

An example is an indented block of lines that begin with "$ " (the
commands) and the lines that follow each command (what it prints: its
standard output, then its standard error). Each block runs in a fresh
directory holding a copy of examples/, with ./build/release/partigen
standing for the program under test. Exits 1 on the first difference.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile


def examples(readme):
    """Blocks of (command, expected output) pairs, in README order."""
    blocks, block, command, expected = [], [], None, []
    for line in readme.splitlines() + [""]:
        match = re.match(r"^( +)\$ (.*)$", line)
        if match:
            if command is not None:
                block.append((command, expected))
            command, expected, indent = match.group(2), [], match.group(1)
        elif command is not None and line.startswith(indent) and line.strip():
            expected.append(line[len(indent):])
        else:
            if command is not None:
                block.append((command, expected))
            if block:
                blocks.append(block)
            block, command, expected = [], None, []
    return blocks


def main():
    program, source = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        blocks = examples(f.read())
    commands = 0
    for block in blocks:
        with tempfile.TemporaryDirectory() as work:
            shutil.copytree(os.path.join(source, "examples"), os.path.join(work, "examples"))
            for command, expected in block:
                run = command.replace("./build/release/partigen", program)
                done = subprocess.run(["bash", "-c", run], cwd=work, capture_output=True, text=True)
                printed = (done.stdout + done.stderr).splitlines()
                commands += 1
                if printed != expected:
                    print(f"README example differs: $ {command}")
                    print("expected:\n  " + "\n  ".join(expected))
                    print("printed:\n  " + "\n  ".join(printed))
                    return 1
    if commands == 0:
        print("no README examples found")
        return 1
    print(f"{commands} README commands print what the README shows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
