#!/usr/bin/env python3
"""velmora-rip's documentation held to its option tables, as --help shows
them: each command's usage line is the manual page's synopsis and the help
page's; every option of a command's table, and no other, is in the manual
page's OPTIONS, the bash completion's words for that command, the README and
the help page; every exit status the help names is in the manual page.
The help page is written for each system from its one source, as the build
writes it: each system's page holds the same velmora-rip part, and neither
names the other system's paths, drives or commands.

usage: cli_docs_test.py VELMORA_RIP MANUAL_PAGE COMPLETION README HELP_SOURCE
                        CMAKE HELP_PAGE_SCRIPT
"""

import html
import os
import re
import subprocess
import sys
import tempfile

NUMBERS = {"five": 5, "six": 6, "seven": 7, "eight": 8}

# What only one system's users meet: its paths, devices and commands.
FOREIGN = {
    "windows": [r"/dev/", r"/media/", r"/mnt/", r"/usr\b", r"/home/", r"~/", r"\.config\b",
                r"\.local/", r"\bsudo\b", r"\bu?mount -", r"\bfuseiso\b", r"\bfusermount\b",
                r"\bSIG[A-Z]+\b", r"\bsha256sum\b", r"\bddrescuelog\b", r"\bxdg-", r"^\$ ",
                r"\bDebian\b", r"\bas cp\b"],
    "linux": [r"%[A-Z]+%", r"\b[A-Z]:\\", r"\\\\\.\\", r"\bFile Explorer\b", r"\bPowerShell\b"],
}
# What each system's page must show its users.
OWN = {
    "windows": [r"\bD:\\", r"%LOCALAPPDATA%\\velmora\\", r"\bD: MY_FILM\b"],
    "linux": [r"/dev/sr0", r"~/\.config/velmora/", r"\bsudo mount\b"],
}


def system_pages(cmake, script, source, folder):
    """Each system's help page as the build writes it from the one source."""
    pages = {}
    for system in ("linux", "windows"):
        out = os.path.join(folder, f"help-{system}.htm")
        subprocess.run([cmake, f"-DSOURCE={source}", f"-DSYSTEM={system}", f"-DOUTPUT={out}",
                        "-P", script], check=True)
        with open(out, encoding="utf-8") as f:
            pages[system] = f.read()
    return pages


def page_text(page):
    return html.unescape(re.sub(r"<[^>]+>", "", page))


def system_problems(system, page):
    problems = []
    if re.search(r"<!--/?(linux|windows)-->", page):
        problems.append(f"{system} help page keeps a system marker")
    text = page_text(page)
    for pattern in FOREIGN[system]:
        for m in re.finditer(pattern, text, re.M):
            line = text[:m.start()].count("\n") + 1
            problems.append(f"{system} help page, line {line}: names another system's "
                            f"{m.group(0)!r}: {text.splitlines()[line - 1].strip()}")
    for pattern in OWN[system]:
        if not re.search(pattern, text):
            problems.append(f"{system} help page lacks {pattern}")
    return problems


def help_text(program, *args):
    done = subprocess.run([program, *args], capture_output=True, text=True, check=False)
    return done.stdout + done.stderr


def parse_command(text):
    """The synopsis (usage lines joined) and the option names of a command's help."""
    lines = text.splitlines()
    usage = [lines[0]]
    for line in lines[1:]:
        if not line.startswith(" "):
            break
        usage.append(line)
    synopsis = " ".join(" ".join(usage).split())[len("usage: velmora-rip "):]
    options = []
    if "\nOptions:\n" in text:
        block = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
        for line in block.splitlines():
            if line.startswith("  -"):
                names = line.strip().split("  ")[0]
                options += [n.split(" ")[0] for n in names.split(", ")]
    return synopsis, options


def roff_text(lines):
    """What a reader sees of roff lines: font macros joined as groff joins them."""
    words = []
    for line in lines:
        m = re.match(r"\.(B|I|BR|RB|IR|RI|BI|IB)\s+(.*)", line)
        if m:
            args = re.findall(r'"([^"]*)"|(\S+)', m.group(2))
            args = [a or b for a, b in args]
            words.append(" ".join(args) if m.group(1) in ("B", "I") else "".join(args))
        elif not line.startswith("."):
            words.append(line)
    text = " ".join(words)
    text = re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-").replace("\\(lq", '"')
    return " ".join(text.split())


def main():
    program, manual_path, completion_path, readme_path, source_path, cmake, script = sys.argv[1:8]
    with tempfile.TemporaryDirectory() as folder:
        pages = system_pages(cmake, script, source_path, folder)
    problems = []
    for system, page in pages.items():
        problems += system_problems(system, page)
        problems += page_problems(program, manual_path, completion_path, readme_path, page,
                                  "help page" if system == "linux" else f"{system} help page")
    for line in problems:
        print(line)
    return 1 if problems else 0


def page_problems(program, manual_path, completion_path, readme_path, page, page_name):
    top = help_text(program, "--help")
    names = re.findall(r"^  ([a-z]+) ", top, re.M)
    commands = {}
    for name in names:
        commands[name] = parse_command(help_text(program, name, "--help"))
    all_options = {o for _, options in commands.values() for o in options}
    problems = []

    with open(manual_path, encoding="utf-8") as f:
        manual = f.read()
    with open(completion_path, encoding="utf-8") as f:
        completion = f.read()
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()

    # The manual page's synopsis, one command a .br.
    synopsis = manual.split(".SH SYNOPSIS", 1)[1].split(".SH", 1)[0]
    manual_synopses = [roff_text(part.strip().splitlines()) for part in synopsis.split(".br")]
    for name, (usage, _) in commands.items():
        if "velmora-rip " + usage not in manual_synopses:
            problems.append(f"manual page synopsis lacks: velmora-rip {usage}")

    # OPTIONS: the options each .TP item names.
    section = manual.split(".SH OPTIONS", 1)[1].split(".SH", 1)[0]
    in_manual = set()
    for item in re.findall(r"^\.TP\n(.*)$", section, re.M):
        in_manual |= set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", roff_text([item])))
    for option in sorted(all_options - in_manual):
        problems.append(f"manual page OPTIONS lacks {option}")
    for option in sorted(in_manual - all_options - {"-h", "--help", "-V", "--version"}):
        problems.append(f"manual page OPTIONS names {option}, which no command takes")

    # The completion: each command's words, and the options taking a value.
    for name, (_, options) in commands.items():
        m = re.search(r"^\s*(?:[a-z| ]*\b)?" + name + r"\b[a-z| ]*\)\s*(?:\n\s*)?"
                      r'COMPREPLY=\(\$\(compgen -W "([^"]*)"', completion, re.M)
        words = set(m.group(1).split()) if m else set()
        if words != set(options) | {"--help"}:
            problems.append(f"completion's words for {name}: {sorted(words)}, "
                            f"the table's: {sorted(set(options) | {'--help'})}")
    valued = set()
    for name in commands:
        text = help_text(program, name, "--help")
        block = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0] if "\nOptions:\n" in text else ""
        for line in block.splitlines():
            names = line.strip().split("  ")[0]
            if line.startswith("  -") and " " in names.split(", ")[-1]:
                valued |= {n.split(" ")[0] for n in names.split(", ")}
    for pattern in re.findall(r"@\(([^)]*)\)", completion):
        words = {w.strip() for w in pattern.split("|")}
        if words != valued:
            problems.append(f"completion's options with a value: {sorted(words)}, "
                            f"the table's: {sorted(valued)}")

    # The README's and the help page's velmora-rip parts name the table's
    # options, and none it does not have.
    cli_readme = readme.split("## velmora-rip", 1)[1].split("\n## ", 1)[0]
    cli_page = html.unescape(re.sub(r"<[^>]+>", "", page.split('id="cli"', 1)[1].split("<h2", 1)[0]))
    for where, text in (("README", cli_readme), (page_name, cli_page)):
        named = set(re.findall(r"(?<![\w./-])(--?[a-z][a-z-]*)(?![\w-])", text))
        for option in sorted(all_options - named):
            problems.append(f"{where} lacks {option}")
        # Other programs' short options may be named ("ulimit -f").
        for option in sorted({n for n in named if n.startswith("--")} - all_options -
                             {"--help", "--version"}):
            problems.append(f"{where} names {option}, which no command takes")

    # The help page's table of commands: each row's synopsis is the usage.
    rows = re.findall(r"<tr><td><code>(.*?)</code></td>", page.split('id="cli"', 1)[1], re.S)
    page_synopses = [" ".join(html.unescape(re.sub(r"<[^>]+>", "", r)).split()) for r in rows]
    for name, (usage, _) in commands.items():
        if usage not in page_synopses:
            problems.append(f"{page_name}'s command table lacks: {usage}")
    for row in page_synopses:
        if row not in [u for u, _ in commands.values()]:
            problems.append(f"{page_name}'s command table has a row no command has: {row}")
    m = re.search(r"It has (\w+) commands", cli_page)
    if not m or NUMBERS.get(m.group(1)) != len(commands):
        problems.append(f"{page_name} does not say it has {len(commands)} commands")

    # Exit statuses the help names are in the manual page's section.
    exit_section = manual.split(".SH EXIT STATUS", 1)[-1].split(".SH", 1)[0]
    statuses = set()
    for text in [help_text(program, n, "--help") for n in commands]:
        for part in re.findall(r"Exit status:(.*?)(?:\n\n|\Z)", text, re.S):
            statuses |= set(re.findall(r"\b(\d+)\b", part))
    for status in sorted(statuses, key=int):
        if not re.search(r"^\.B " + status + r"$", exit_section, re.M):
            problems.append(f"manual page lacks exit status {status}")

    # The promise a rip makes about what stands under a file's name, in the
    # same words everywhere it is written.
    promise = ("A file under its final name is either a whole copy, proved, or a partial "
               "copy with its map beside it saying what is missing.")
    rip_help = help_text(program, "rip", "--help")
    for where, text in (("README", readme),
                        (page_name, page_text(page)),
                        ("manual page", re.sub(r"^\.\S+\s?", "", manual, flags=re.M)),
                        ("rip --help", rip_help)):
        if promise not in " ".join(text.split()):
            problems.append(f"{where} does not state the promise: {promise}")
    if len(commands) < 6 or not all_options or not statuses:
        problems.append("--help named too few commands, options or exit statuses: the parser is stale")
    print(f"{page_name}: {len(commands)} commands, {len(all_options)} options, "
          f"{len(statuses)} exit statuses")
    return problems


if __name__ == "__main__":
    sys.exit(main())
