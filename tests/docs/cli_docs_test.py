#!/usr/bin/env python3
"""Every command, option and exit status that velmora-rip's --help names is
in the manual page, and every command and option in the bash completion.

usage: cli_docs_test.py VELMORA_RIP MANUAL_PAGE COMPLETION
"""

import re
import subprocess
import sys


def help_text(program, *args):
    done = subprocess.run([program, *args], capture_output=True, text=True, check=False)
    return done.stdout + done.stderr


def named(texts):
    """Commands, options and exit statuses the help texts name."""
    top = texts[0]
    commands = set(re.findall(r"^  ([a-z]+) ", top, re.M))
    options = set()
    statuses = set()
    for text in texts:
        options |= set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", text))
        for part in re.findall(r"Exit status:(.*?)(?:\n\n|\Z)", text, re.S):
            statuses |= set(re.findall(r"\b(\d+)\b", part))
    return commands, options, statuses


def main():
    program, manual_path, completion_path = sys.argv[1:4]
    top = help_text(program, "--help")
    commands = set(re.findall(r"^  ([a-z]+) ", top, re.M))
    texts = [top] + [help_text(program, c, "--help") for c in sorted(commands)]
    commands, options, statuses = named(texts)

    with open(manual_path, encoding="utf-8") as f:
        # The page's words as a reader sees them: roff's escaped minus signs
        # and font changes taken out.
        manual = re.sub(r"\\f[BIRP]", "", f.read()).replace("\\-", "-")
    with open(completion_path, encoding="utf-8") as f:
        completion = f.read()
    exit_section = manual.split(".SH EXIT STATUS", 1)[-1].split(".SH", 1)[0]

    def has_word(text, word):
        return re.search(r"(?<![\w-])" + re.escape(word) + r"(?![\w-])", text) is not None

    missing = []
    for word in sorted(commands | options):
        if not has_word(manual, word):
            missing.append(f"manual page lacks {word}")
        if not has_word(completion, word):
            missing.append(f"completion lacks {word}")
    for status in sorted(statuses, key=int):
        if not re.search(r"^\.B " + status + r"$", exit_section, re.M):
            missing.append(f"manual page lacks exit status {status}")

    if not commands or not options or not statuses:
        missing.append("--help named no commands, options or exit statuses: the parser is stale")
    for line in missing:
        print(line)
    print(f"{len(commands)} commands, {len(options)} options, {len(statuses)} exit statuses")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
