#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when the scripts, the CMake files or the tests start a program that the table of
scripts/check-deps.sh lacks (that table is how the check knows which packages a program needs).

    tests/deps/undeclared_programs.py SOURCE_DIR

Shell scripts are read word by word as bash reads them (quotes, $(...), heredocs, comments,
assignments, wrappers such as env and sudo); a word in command position counts when it names a
program that the PATH finds (a function, a builtin or a word the PATH does not know is not a
program). CMake files count with their COMMAND lines, C++ tests with the programs they hand to
QProcess. Before the tree, a fixture with known answers checks the reader itself.
"""
import os
import re
import shutil
import subprocess
import sys

DEBIAN_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
PREFIX_WORDS = {"if", "then", "elif", "else", "do", "while", "until", "!", "{", "time", "exec", "command",
                "builtin", "nohup", "nice", "sudo"}
NOT_COMMANDS_UNTIL_SEPARATOR = {"for", "case", "select", "function", "[[", "in", "local", "declare", "export",
                                "readonly", "unset", "trap", "return", "exit", "shift", "wait", "read", "printf",
                                "echo", "cd", "mapfile", "set", "source", "."}
ENDING_WORDS = {"fi", "done", "esac", "}", "]]"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=")
HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")


def strip_heredocs(text):
    lines, out, tag = text.split("\n"), [], None
    for line in lines:
        if tag is not None:
            out.append("")
            if line.strip() == tag:
                tag = None
            continue
        match = HEREDOC.search(line.replace("<<<", "   "))
        if match:
            tag = match.group(2)
            line = line[:match.start()] + line[match.end():]
        out.append(line)
    return "\n".join(out)


def balanced(text, i, opening, closing):
    """The index after the bracket that closes the one before i, skipping quotes."""
    depth = 1
    while i < len(text) and depth:
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if c == "'":
            i = text.find("'", i + 1) + 1 or len(text)
            continue
        if c == '"':
            i = quoted_end(text, i + 1)
            continue
        if c == opening:
            depth += 1
        elif c == closing:
            depth -= 1
        i += 1
    return i


def quoted_end(text, i):
    while i < len(text) and text[i] != '"':
        if text[i] == "\\":
            i += 1
        elif text.startswith("$(", i) and not text.startswith("$((", i):
            i = balanced(text, i + 2, "(", ")") - 1
        i += 1
    return i + 1


class Reader:
    """Collects (word, line) of words in command position, and the functions defined."""

    def __init__(self):
        self.commands = []
        self.functions = set()

    def read(self, text, line=1):
        text = strip_heredocs(text)
        i, word, raw, at_command, skip_next, after_timeout = 0, "", "", True, False, False
        start_line = line

        def finish():
            nonlocal word, raw, at_command, skip_next, after_timeout
            if raw == "":
                return
            w, r = word, raw
            word, raw = "", ""
            if skip_next:
                skip_next = False
                return
            if not at_command:
                return
            if after_timeout and re.fullmatch(r"[0-9.]+[smhd]?", w):
                after_timeout = False
                return
            after_timeout = False
            if ASSIGNMENT.match(r):
                return
            if w in PREFIX_WORDS or w == "env" or r.startswith("-") or "$" in r and not r.startswith("$("):
                if w == "env":
                    self.commands.append((w, start_line))
                return
            if w in ("timeout", "xargs", "setpriv"):
                self.commands.append((w, start_line))
                after_timeout = w == "timeout"
                return
            at_command = False
            if w in NOT_COMMANDS_UNTIL_SEPARATOR or w in ENDING_WORDS:
                return
            self.commands.append((w, start_line))

        while i < len(text):
            c = text[i]
            if c == "\\" and i + 1 < len(text):
                if text[i + 1] == "\n":
                    line += 1
                else:
                    word += text[i + 1]
                    raw += text[i:i + 2]
                i += 2
                continue
            if c in " \t":
                finish()
                i += 1
                continue
            if c == "\n":
                finish()
                at_command, skip_next, line = True, False, line + 1
                start_line = line
                i += 1
                continue
            if raw == "":
                start_line = line
            if c == "#" and raw == "":
                end = text.find("\n", i)
                i = len(text) if end < 0 else end
                continue
            if c == "'":
                end = text.find("'", i + 1)
                end = len(text) if end < 0 else end
                line += text.count("\n", i, end)
                word += text[i + 1:end]
                raw += text[i:end + 1]
                i = end + 1
                continue
            if c == '"':
                end = quoted_end(text, i + 1)
                inner = text[i + 1:end - 1]
                for match in re.finditer(r"\$\((?!\()", inner):
                    close = balanced(inner, match.end(), "(", ")")
                    self.read(inner[match.end():close - 1], line + inner.count("\n", 0, match.end()))
                line += text.count("\n", i, end)
                word += inner
                raw += text[i:end]
                i = end
                continue
            if text.startswith("$((", i):
                end = balanced(text, i + 3, "(", ")")
                end = balanced(text, end, "(", ")") if end < len(text) and text[end - 1] == ")" else end
                raw += text[i:end]
                word += "$"
                i = end
                continue
            if text.startswith("$(", i) or text.startswith("<(", i) or text.startswith(">(", i):
                end = balanced(text, i + 2, "(", ")")
                self.read(text[i + 2:end - 1], line)
                line += text.count("\n", i, end)
                if c != "$":
                    finish()
                    skip_next = False  # it was the redirection's target
                    i = end
                    continue
                raw += "$(...)"
                word += "$"
                i = end
                continue
            if text.startswith("${", i):
                end = balanced(text, i + 2, "{", "}")
                raw += text[i:end]
                word += "$"
                i = end
                continue
            if c == "`":
                end = text.find("`", i + 1)
                self.read(text[i + 1:end], line)
                raw += "$(...)"
                word += "$"
                i = end + 1
                continue
            if c == "(" and raw.endswith("="):
                end = balanced(text, i + 1, "(", ")")
                line += text.count("\n", i, end)
                raw += text[i:end]
                i = end
                continue
            if c == "(" and raw and text[i + 1:i + 2] == ")":
                self.functions.add(word)
                word, raw = "", ""
                i += 2
                continue
            if text.startswith("((", i) and raw == "":
                end = balanced(text, i + 2, "(", ")")
                end = balanced(text, end, "(", ")") if end < len(text) and text[end - 1] == ")" else end
                line += text.count("\n", i, end)
                at_command = False
                i = end
                continue
            if c in "<>":
                if re.fullmatch(r"[0-9]*|\{[A-Za-z_][A-Za-z0-9_]*\}", raw):
                    word, raw = "", ""
                finish()
                while i < len(text) and text[i] in "<>&|":
                    i += 1
                if text[i:i + 1] == "-" or text[i:i + 1].isdigit():
                    i += 1
                else:
                    skip_next = True
                continue
            if c in "|&;()":
                finish()
                at_command, skip_next = True, False
                i += 1
                continue
            word += c
            raw += c
            i += 1
        finish()


def builtins():
    out = subprocess.run(["bash", "-c", "compgen -b; compgen -k"], capture_output=True, text=True, check=True)
    return set(out.stdout.split())


def program_of(word, source_dir):
    """The program a command word starts, or None when it is not a program outside the tree (nor
    one of DictraDesk's own, as the package installs them)."""
    if os.path.basename(word).startswith("dictradesk"):
        return None
    if "/" in word:
        if not word.startswith("/") or word.startswith(source_dir + "/"):
            return None
        return word
    if shutil.which(word, path=DEBIAN_PATH) or shutil.which(word):
        return word
    return None


def undeclared(reader, table, skip, source_dir, where):
    found = []
    for word, line in reader.commands:
        if word in skip or word in reader.functions:
            continue
        program = program_of(word, source_dir)
        if program and program not in table:
            found.append(f"{where}:{line}: {program}")
    return found


FIXTURE = r'''
# a comment naming tac
value=$(tac file | shuf)
list=(cksum paste)
helper() { nl "$1"; }
if fold x && expand y; then env A=1 B=2 unexpand z; fi
python3 -c '
import os
' && cat <<EOF
split inside a heredoc
EOF
"${sudo[@]}" rev file >/dev/null 2>&1
exec {fd}<> <(:)
look x
timeout 5 fmt < input | tr a b
echo "$(pr x)" > out
'''
FIXTURE_EXPECTED = {"tac", "shuf", "nl", "fold", "expand", "env", "unexpand", "python3", "cat", "rev", "timeout", "fmt",
                    "tr", "pr", "look"}


def main():
    source_dir = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else ".")
    table = set(subprocess.run([os.path.join(source_dir, "scripts/check-deps.sh"), "--programs"],
                               capture_output=True, text=True, check=True).stdout.split())
    skip = builtins()

    fixture = Reader()
    fixture.read(FIXTURE)
    got = {problem.split(": ")[-1] for problem in undeclared(fixture, set(), skip, source_dir, "fixture")}
    if got != FIXTURE_EXPECTED:
        print(f"undeclared_programs: the reader found {sorted(got)} in its fixture, "
              f"not {sorted(FIXTURE_EXPECTED)}", file=sys.stderr)
        return 1

    problems = []
    scripts = [os.path.join(source_dir, ".ci/run")]
    for folder in ("scripts",):
        for name in sorted(os.listdir(os.path.join(source_dir, folder))):
            if name.endswith(".sh"):
                scripts.append(os.path.join(source_dir, folder, name))
    for path in scripts:
        reader = Reader()
        with open(path, encoding="utf-8") as f:
            reader.read(f.read())
        problems += undeclared(reader, table, skip, source_dir, os.path.relpath(path, source_dir))

    cmake_command = re.compile(r"\bCOMMAND\s+(?:env\s+(?:[A-Za-z_]+=\S*\s+)*)?([^\s)$\"]+)")
    process_call = re.compile(r"(?:\.start|startDetached|::execute|findExecutable|runTool|\brun)\("
                              r"(?:QStringLiteral\()?\"([A-Za-z][A-Za-z0-9_.+-]*)\"")
    for top in ("CMakeLists.txt", "cmake", "src", "tests", "bench", "fuzz", "data"):
        base = os.path.join(source_dir, top)
        walk = [(source_dir, [], ["CMakeLists.txt"])] if top == "CMakeLists.txt" else os.walk(base)
        for folder, _, files in walk:
            for name in files:
                path = os.path.join(folder, name)
                if name == "CMakeLists.txt" or name.endswith(".cmake"):
                    pattern = cmake_command
                elif name.endswith(".cpp") and top in ("tests", "bench"):
                    pattern = process_call
                else:
                    continue
                with open(path, encoding="utf-8") as f:
                    for number, text in enumerate(f, 1):
                        for match in pattern.finditer(text):
                            program = program_of(match.group(1), source_dir)
                            if program and program not in table:
                                problems.append(f"{os.path.relpath(path, source_dir)}:{number}: {program}")

    if problems:
        print("undeclared_programs: started but missing from the table in scripts/check-deps.sh:", file=sys.stderr)
        for problem in problems:
            print("  " + problem, file=sys.stderr)
        return 1
    print(f"undeclared_programs: every program started by {len(scripts)} scripts, the CMake files and the tests "
          f"is in the table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
