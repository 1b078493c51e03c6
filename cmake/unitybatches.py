#!/usr/bin/env python3
"""Splits source files into unity batches (cmake/UnityBatches.cmake).

    unitybatches.py MAX_LINES FILE...

Prints one line per file: the number of its batch, or "-" when the file
compiles alone. Files go into batches in the order given, each into the first
batch that has room for its lines and declares none of its names: a batch is
one translation unit, so two files of a batch must not both define the same
helper at namespace scope (in an anonymous namespace, `static`, or a macro),
which compiles fine in files of their own. A `using namespace` at file scope
reaches the files after it in the batch, so files share a batch only with
files that have the same ones; a file that includes the X11 headers (or
SDL_syswm.h, which includes them), whose macros and type names reach
everything after them, compiles alone. The names are found by a plain scan
of the text, not by a compiler; it errs towards keeping files apart.
"""

import re
import sys

# Comments, string and character literals (raw strings too): blanked out
# before the braces are counted.
TOKENS = re.compile(
    r'//[^\n]*'
    r'|/\*.*?\*/'
    r'|R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"'
    r'|"(?:\\.|[^"\\\n])*"'
    r"|'(?:\\.|[^'\\\n])*'",
    re.S)

TYPE = re.compile(r'^\s*(?:template\s*<.*>\s*)?(?:struct|class|enum(?:\s+class)?|union)\s+(?:\[\[\w+\]\]\s*)?(\w+)\b(?!\s*;)')
ALIAS = re.compile(r'^\s*(?:template\s*<.*>\s*)?using\s+(\w+)\s*=')
NAMED = re.compile(
    r'^\s*(?:template\s*<.*>\s*)?(?:\[\[[\w:]+\]\]\s*)?'
    r'(?:(?:static|inline|constexpr|constinit|const|thread_local|extern)\s+)*'
    r'(?!(?:return|else|delete|new|case|goto|using|namespace|typedef|friend|throw)\b)'
    r'[A-Za-z_][\w:<>,*&\s]*?[\s*&](\w+)\s*(?:\(|=|\[|\{|;)')
DEFINE = re.compile(r'^\s*#\s*define\s+(\w+)')
USING_NAME = re.compile(r'^\s*using\s+((?:::)?[\w:]*::(\w+))\s*;')
USING_NAMESPACE = re.compile(r'^\s*using\s+namespace\s+([\w:]+)\s*;')
ALONE = re.compile(r"^\s*#\s*include\s*<(?:X11/|(?:SDL2/)?SDL_syswm\.h)")
NOT_NAMES = {'operator', 'if', 'for', 'while', 'switch', 'return', 'sizeof', 'decltype', 'alignof'}


def blank(match):
    # Keeps the line breaks so that line numbers and lines stay as they were.
    return re.sub(r'[^\n]', ' ', match.group(0)) if match.group(0).startswith(('/', 'R')) else '""'


def names_of(path):
    """The names a file declares at namespace scope (each with where it comes
    from: the file itself, or the name a using-declaration brings in), the
    namespaces its using-directives open, whether it must compile alone, and
    its line count."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    lines = TOKENS.sub(blank, text).split('\n')
    names = {}
    directives = set()
    alone = False
    scopes = []  # True for a namespace (or extern "C") block, False for any other
    previous = ''
    for line in lines:
        stripped = line.strip()
        if stripped.startswith('#'):
            match = DEFINE.match(line)
            if match:
                names[match.group(1)] = path
            if ALONE.match(line):
                alone = True
            continue
        if all(scopes) and stripped and not stripped.startswith(('TEST', 'EXPECT', 'ASSERT', 'INSTANTIATE')):
            match = USING_NAMESPACE.match(line)
            if match:
                if not match.group(1).lstrip(':').startswith('std'):
                    directives.add(match.group(1).lstrip(':'))
                continue
            match = USING_NAME.match(line)
            if match:
                names[match.group(2)] = match.group(1).lstrip(':')
                continue
            for pattern in (TYPE, ALIAS, NAMED):
                match = pattern.match(line)
                if match:
                    if match.group(1) not in NOT_NAMES:
                        names[match.group(1)] = path
                    break
        before = previous
        for i, ch in enumerate(line):
            if ch == '{':
                head = (before + ' ' + line[:i]).strip()
                scopes.append(bool(re.search(r'(?:^|[;}\s])namespace(?:\s+[\w:]+)?\s*$|extern\s*""\s*$', head)))
                before = ''
            elif ch == '}':
                if scopes:
                    scopes.pop()
                before = ''
        if stripped:
            previous = stripped if '{' not in line and '}' not in line else ''
    return names, frozenset(directives), alone, len(lines)


def clash(names, others):
    return any(others.get(name, origin) != origin for name, origin in names.items())


def main():
    max_lines = int(sys.argv[1])
    files = sys.argv[2:]
    batches = []  # [lines, names, directives, members]
    placed = []
    for path in files:
        names, directives, alone, count = names_of(path)
        if alone:
            placed.append(len(batches))
            batches.append([max_lines + 1, {}, directives, [path]])
            continue
        for index, batch in enumerate(batches):
            if batch[0] + count <= max_lines and batch[2] == directives and not clash(names, batch[1]):
                batch[0] += count
                batch[1].update(names)
                batch[3].append(path)
                placed.append(index)
                break
        else:
            placed.append(len(batches))
            batches.append([count, dict(names), directives, [path]])
    for index in placed:
        print(index if len(batches[index][3]) > 1 else '-')


if __name__ == '__main__':
    main()
