#!/usr/bin/env python3
"""The include check on small generated trees, and on this tree."""
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(TOP, "tools", "check_includes.py")

TABLE = """
# A comment: mergebox_layer(ignored USES nothing)
mergebox_layer(platform)
mergebox_layer(basic     USES platform  TESTS tests/basic tests/support)
mergebox_layer(kvcore    USES basic)
mergebox_layer(filesys   USES kvcore)
mergebox_layer(kvcore/implementation/storage  USES filesys  TESTS tests/kvcore/storage)
mergebox_layer(services/shared  USES filesys)
mergebox_layer(services/fonts   USES services/shared)
mergebox_layer(services/layout  USES services/fonts)
mergebox_layer(app              USES services/layout  TESTS tests/app bench)
"""

HEADERS = ["platform/p.h", "basic/b.h", "kvcore/k.h", "filesys/f.h", "kvcore/implementation/storage/s.h",
           "tests/support/test_support.h", "tests/kvcore/kvcore_test_support.h", "tests/filesys/f_support.h",
           "services/shared/h.h", "services/fonts/font.h", "services/layout/layout.h"]

# (name, file that includes, what it includes, expected failure lines)
CASES = [
    ("a lower library may not include a higher one",
     "basic/a.cpp", ["filesys/f.h"],
     ["basic/a.cpp:1: basic may not include filesys/f.h of filesys"]),
    ("every failing include is listed with its line",
     "platform/a.cpp", ["basic/b.h", "platform/p.h", "kvcore/k.h"],
     ["platform/a.cpp:1: platform may not include basic/b.h of basic",
      "platform/a.cpp:3: platform may not include kvcore/k.h of kvcore"]),
    ("a library uses what its uses use", "filesys/a.cpp", ["platform/p.h", "basic/b.h", "kvcore/k.h"], []),
    ("a header of the same folder by its own name", "filesys/a.cpp", ["f.h"], []),
    ("a path that climbs out to a higher library", "basic/a.cpp", ["../filesys/f.h"],
     ["basic/a.cpp:1: basic may not include filesys/f.h of filesys"]),
    ("a sub-library is not part of the folder that holds it",
     "kvcore/implementation/a.cpp", ["kvcore/implementation/storage/s.h"],
     ["kvcore/implementation/a.cpp:1: kvcore may not include kvcore/implementation/storage/s.h"
      " of kvcore/implementation/storage"]),
    ("a sub-library uses the libraries below it", "kvcore/implementation/storage/a.cpp",
     ["filesys/f.h", "kvcore/k.h"], []),
    ("code may not include test support", "kvcore/a.cpp", ["tests/kvcore/kvcore_test_support.h"],
     ["kvcore/a.cpp:1: kvcore may not include tests/kvcore/kvcore_test_support.h of tests of kvcore"]),
    ("tests use their library, what it uses, lower test support and shared support",
     "tests/kvcore/storage/a_test.cpp",
     ["kvcore/implementation/storage/s.h", "filesys/f.h", "tests/kvcore/kvcore_test_support.h",
      "tests/filesys/f_support.h", "tests/support/test_support.h"], []),
    ("tests may not include a higher library",
     "tests/basic/a_test.cpp", ["filesys/f.h"],
     ["tests/basic/a_test.cpp:1: tests of basic may not include filesys/f.h of filesys"]),
    ("tests may not include higher test support",
     "tests/kvcore/a_test.cpp", ["tests/filesys/f_support.h"],
     ["tests/kvcore/a_test.cpp:1: tests of kvcore may not include tests/filesys/f_support.h of tests of filesys"]),
    ("a fuzz target is a test of its folder", "tests/fuzz/filesys/a_fuzz.cpp",
     ["filesys/f.h", "tests/support/test_support.h"], []),
    ("shared test support stays at the base library", "tests/support/a.cpp", ["kvcore/k.h"],
     ["tests/support/a.cpp:1: tests of basic may not include kvcore/k.h of kvcore"]),
    ("headers outside the tree are not checked", "basic/a.cpp", ["gtest/gtest.h", "<vector>"], []),
    ("an angle-bracket include is checked like a quoted one",
     "basic/a.cpp", ["<filesys/f.h>", "<platform/p.h>"],
     ["basic/a.cpp:1: basic may not include filesys/f.h of filesys"]),
    ("an angle-bracket name is not looked for beside the file", "filesys/a.cpp", ["<f.h>"], []),
    ("a services folder uses the folders below it", "services/layout/a.cpp",
     ["services/fonts/font.h", "services/shared/h.h"], []),
    ("a services folder may not include a higher one", "services/fonts/a.cpp",
     ["services/shared/h.h", "services/layout/layout.h"],
     ["services/fonts/a.cpp:2: services/fonts may not include services/layout/layout.h of services/layout"]),
    ("only the platform layer includes system headers",
     "basic/a.cpp", ["<unistd.h>", "<SDL2/SDL.h>", "<dlfcn.h>", "<SDL.h>", "<sys/stat.h>", "<cstdio>"],
     ["basic/a.cpp:1: basic may not include the system header <unistd.h>",
      "basic/a.cpp:2: basic may not include the system header <SDL2/SDL.h>",
      "basic/a.cpp:3: basic may not include the system header <dlfcn.h>",
      "basic/a.cpp:4: basic may not include the system header <SDL.h>",
      "basic/a.cpp:5: basic may not include the system header <sys/stat.h>"]),
    ("tests above the platform layer may not include system headers either",
     "tests/app/a_test.cpp", ["<pthread.h>", "fcntl.h"],
     ["tests/app/a_test.cpp:1: tests of app may not include the system header <pthread.h>",
      "tests/app/a_test.cpp:2: tests of app may not include the system header <fcntl.h>"]),
    ("the platform layer and its tests include system headers",
     "platform/a.cpp", ["<unistd.h>", "<SDL2/SDL.h>", "<dlfcn.h>", "<pthread.h>"], []),
    ("the platform tests include system headers", "tests/platform/a_test.cpp", ["<sys/socket.h>", "<SDL.h>"], []),
    ("an exception the check lists with its reason", "bench/frame/frame_cases.cpp", ["<SDL2/SDL.h>"], []),
    ("the exception is for that file only", "bench/frame/other.cpp", ["<SDL2/SDL.h>"],
     ["bench/frame/other.cpp:1: tests of app may not include the system header <SDL2/SDL.h>"]),
    ("a source file outside every library", "misc/a.cpp", [],
     ["misc/a.cpp: belongs to no library of the layer table"]),
]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def run(top):
    result = subprocess.run([sys.executable, SCRIPT, top], capture_output=True, text=True)
    lines = result.stdout.splitlines()
    return result.returncode, [l for l in lines if not l.endswith("break the layer table in CMakeLists.txt")]


class CheckIncludesTest(unittest.TestCase):
    def test_cases(self):
        for name, user, includes, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                write(os.path.join(top, "CMakeLists.txt"), TABLE)
                for header in HEADERS:
                    write(os.path.join(top, header), "#pragma once\n")
                write(os.path.join(top, "build", "x", "ignored.cpp"), '#include "filesys/f.h"\n')
                write(os.path.join(top, user), "".join(("#include %s\n" if h.startswith("<") else '#include "%s"\n') % h
                                                     for h in includes))
                code, lines = run(top)
                self.assertEqual(lines, expected)
                self.assertEqual(code, 1 if expected else 0)

    def test_a_table_line_may_only_use_earlier_lines(self):
        with tempfile.TemporaryDirectory() as top:
            write(os.path.join(top, "CMakeLists.txt"), "mergebox_layer(basic USES platform)\nmergebox_layer(platform)\n")
            code, lines = run(top)
            self.assertEqual(code, 1)
            self.assertEqual(lines, ["CMakeLists.txt: mergebox_layer(basic) uses platform, which is not an earlier layer"])

    def test_this_tree_keeps_its_layers(self):
        code, lines = run(TOP)
        self.assertEqual(lines, [])
        self.assertEqual(code, 0)


if __name__ == "__main__":
    unittest.main()
