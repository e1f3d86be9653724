#!/usr/bin/env python3
"""Checks that every source file includes only headers its library may use.

Usage: tools/check_includes.py [TOP]
(default: the tree this script sits in).

The layer table is the list of mergebox_layer(...) lines in TOP/CMakeLists.txt:

    mergebox_layer(FOLDER [USES FOLDER...] [TESTS FOLDER...])

Each line names a library (or program) by its folder, the libraries it may use
directly, and the folders of its tests when they are not tests/FOLDER (its
fuzz targets live in tests/fuzz/FOLDER). A
library may use what it uses directly and, through those, everything they may
use. A file belongs to the library with the longest folder that holds it
(kvcore/implementation/storage/x.h belongs to that library, not to kvcore).

A test file belongs to the tests of the library with the longest tests folder
that holds it. Tests may include what their library may include, the library
itself, the test headers of those libraries, and the shared helpers in
tests/support/.

Every `#include "..."` and `#include <...>` that resolves to a file of the
tree is checked; the failures are printed as
"file:line: <lib> may not include <header> of <lib2>" and the exit status is
1. A source file that belongs to no library fails too.

Only platform/ and its tests include the operating system's own headers
(POSIX, SDL2, dlfcn.h; see SYSTEM_HEADERS); any other file that does fails
with "file:line: <lib> may not include the system header <header>", unless
SYSTEM_HEADER_EXCEPTIONS names it with its reason.
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inl")
SHARED_TEST_SUPPORT = "tests/support"
LAYER_LINE = re.compile(r"^\s*mergebox_layer\(([^)]*)\)", re.MULTILINE)
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')

# The headers of the operating system that only the stand-in layer includes:
# POSIX beyond the C and C++ standard libraries, Linux and glibc extensions,
# SDL2 and the loader.
SYSTEM_HEADERS = re.compile(
    r"^(?:aio|cpio|dirent|dlfcn|execinfo|fcntl|fmtmsg|fnmatch|ftw|glob|grp|iconv|langinfo|libgen"
    r"|link|monetary|mqueue|ndbm|netdb|nl_types|poll|pthread|pwd|regex|sched|search|semaphore|spawn"
    r"|strings|stropts|syslog|tar|termios|trace|ucontext|ulimit|unistd|utime|utmpx|wordexp)\.h$"
    r"|^(?:arpa|linux|net|netinet|sys|SDL2)/"
    r"|^SDL(?:_[A-Za-z0-9_]+)?\.h$")
PLATFORM = "platform"
# Files above platform/ that may include system headers anyway, with the reason.
SYSTEM_HEADER_EXCEPTIONS = {
    "bench/frame/frame_cases.cpp": "the frame benchmark's peer is SDL2's own software blitter",
}


class Layer:
    def __init__(self, folder, uses, tests):
        self.folder = folder
        self.uses = uses
        self.tests = (tests or ["tests/" + folder]) + ["tests/fuzz/" + folder]
        self.reach = set()  # the folders of every library it may use


def read_layers(top):
    """The layer table of TOP/CMakeLists.txt, lowest first, or an error text."""
    with open(os.path.join(top, "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    layers = {}
    order = []
    for match in LAYER_LINE.finditer(text):
        words = match.group(1).split()
        folder, lists, key = words[0], {"USES": [], "TESTS": []}, None
        for word in words[1:]:
            if word in lists:
                key = word
            elif key is None:
                return None, "mergebox_layer(%s): %s is not USES or TESTS" % (folder, word)
            else:
                lists[key].append(word)
        layer = Layer(folder, lists["USES"], lists["TESTS"])
        for used in layer.uses:
            if used not in layers:
                return None, "mergebox_layer(%s) uses %s, which is not an earlier layer" % (folder, used)
            layer.reach |= {used} | layers[used].reach
        layers[folder] = layer
        order.append(folder)
    if not order:
        return None, "no mergebox_layer(...) lines in CMakeLists.txt"
    return [layers[f] for f in order], None


def longest_prefix(path, folders):
    best = None
    for folder in folders:
        if (path + "/").startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


class Owners:
    """Maps a file of the tree to its library, or to the tests of one."""

    def __init__(self, layers):
        self.by_folder = {l.folder: l for l in layers}
        self.by_tests = {t: l for l in layers for t in l.tests}

    def owner(self, path):
        """(layer, is_test) for a tree-relative path, or (None, False)."""
        tests = longest_prefix(path, self.by_tests)
        if tests is not None:
            return self.by_tests[tests], True
        folder = longest_prefix(path, self.by_folder)
        if folder is not None and not path.startswith("tests/"):
            return self.by_folder[folder], False
        return None, False

    @staticmethod
    def label(layer, is_test):
        return ("tests of " if is_test else "") + layer.folder

    def allowed(self, user, user_is_test, header_path):
        """None when the file may include the header, else the header's label."""
        if user_is_test and header_path.startswith(SHARED_TEST_SUPPORT + "/"):
            return None
        lib, is_test = self.owner(header_path)
        if lib is None:
            return "no library"
        may = lib.folder == user.folder or lib.folder in user.reach
        if may and (not is_test or user_is_test):
            return None
        return self.label(lib, is_test)


def source_files(top):
    for folder, dirs, files in os.walk(top):
        rel = os.path.relpath(folder, top)
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not (rel == "." and d.startswith("build")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/")


def resolve(top, including, name):
    """The tree-relative path an include names, or None outside the tree;
    `including` is None for a name looked for only from the top."""
    for base in ((os.path.dirname(including), "") if including else ("",)):
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(top, candidate)):
            return candidate
    return None


def check(top):
    """The failure lines for the tree at TOP (empty when it is clean)."""
    layers, error = read_layers(top)
    if error:
        return ["CMakeLists.txt: " + error]
    owners = Owners(layers)
    failures = []
    for path in source_files(top):
        user, user_is_test = owners.owner(path)
        if user is None:
            failures.append("%s: belongs to no library of the layer table" % path)
            continue
        with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                quoted, angled = match.groups()
                # A quoted name is looked for beside the file first; an
                # angle-bracket name only from the top of the tree.
                header = resolve(top, path, quoted) if quoted else resolve(top, None, angled)
                if header is None:
                    if (SYSTEM_HEADERS.search(quoted or angled) and user.folder != PLATFORM
                            and path not in SYSTEM_HEADER_EXCEPTIONS):
                        failures.append("%s:%d: %s may not include the system header <%s>"
                                        % (path, number, Owners.label(user, user_is_test), quoted or angled))
                    continue
                other = owners.allowed(user, user_is_test, header)
                if other is not None:
                    failures.append("%s:%d: %s may not include %s of %s"
                                    % (path, number, Owners.label(user, user_is_test), header, other))
    return failures


def main(argv):
    top = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    failures = check(top)
    for failure in failures:
        print(failure)
    if failures:
        print("%d include(s) break the layer table in CMakeLists.txt" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
