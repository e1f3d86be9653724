#!/usr/bin/env python3
"""The configure step on small projects: a link to a layer library that does
not come through the mergebox_ helpers fails it."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CMAKE = os.environ.get("MERGEBOX_CMAKE") or shutil.which("cmake")

PROJECT = """cmake_minimum_required(VERSION 3.20)
project(layers LANGUAGES CXX)
include(%s/cmake/mergebox.cmake)
mergebox_layer(low)
mergebox_layer(middle USES low)
mergebox_layer(high USES middle)
mergebox_layer(tool USES middle  TESTS tests/tool)
mergebox_add_layers()
add_subdirectory(tests/tool)
{top}
mergebox_check_hand_links()
""" % TOP.replace("\\", "/")

FOLDERS = {
    "low": "mergebox_library(low)\n{low}",
    "middle": "mergebox_library(middle DEPS low)\n",
    "high": "mergebox_library(high DEPS middle)\n",
    "tool": "mergebox_program(tool SOURCES main.cpp LIBS middle)\n",
    "tests/tool": "mergebox_program(tool_check SOURCES check.cpp LIBS tool_support middle)\n"
                  "add_library(tool_support STATIC support.cpp)\n{tests}",
}

# (name, lines added to the top, to low/ and to tests/tool/, the text the
# failure must show or None when the configure step passes)
CASES = [
    ("links through the helpers pass", "", "", "", None),
    ("a hand-written whole-archive link to a higher library", "",
     'target_link_libraries(low PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,high>")\n', "",
     "low links high (high) by hand"),
    ("a hand-written plain link to a higher library", "", "target_link_libraries(low INTERFACE middle)\n", "",
     "low links middle (middle) by hand"),
    ("a program linked by hand, even to a library the table allows",
     "add_executable(other low/a.cpp)\ntarget_link_libraries(other PRIVATE low)\n", "", "",
     "other links low (low) by hand"),
    ("a test library linked by hand", "", "", "target_link_libraries(tool_support PUBLIC middle)\n",
     "tool_support links middle (middle) by hand"),
    ("a link for every later target of a folder", "", "link_libraries(high)\nadd_library(late STATIC a.cpp)\n", "",
     "late links high (high) by hand"),
    ("the helpers still hold links to the table", "", "mergebox_library(low_extra DEPS high)\n", "",
     "low_extra may not link high (high)"),
    ("a test program outside what its tests may use", "",
     "", "mergebox_program(tool_wide SOURCES check.cpp LIBS high)\n", "tool_wide may not link high (high)"),
]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def configure(top, add_top, add_low, add_tests):
    write(os.path.join(top, "CMakeLists.txt"), PROJECT.replace("{top}", add_top))
    for folder, text in FOLDERS.items():
        write(os.path.join(top, folder, "CMakeLists.txt"),
              text.replace("{low}", add_low).replace("{tests}", add_tests))
    for source in ("low/a.cpp", "middle/a.cpp", "high/a.cpp", "tests/tool/support.cpp"):
        write(os.path.join(top, source), "int f_%s() { return 0; }\n" % source.replace("/", "_").replace(".", "_"))
    for source in ("tool/main.cpp", "tests/tool/check.cpp"):
        write(os.path.join(top, source), "int main() { return 0; }\n")
    # Nothing is compiled: the compiler is taken as it is, not probed.
    result = subprocess.run([CMAKE, "-S", top, "-B", os.path.join(top, "build"), "-DCMAKE_CXX_COMPILER_FORCED=TRUE",
                             "-DCMAKE_CXX_COMPILER_ID_RUN=TRUE", "-DCMAKE_CXX_COMPILER_ID=GNU"],
                            capture_output=True, text=True)
    return result.returncode, " ".join((result.stdout + result.stderr).split())


class LayerLinksTest(unittest.TestCase):
    def test_cases(self):
        for name, add_top, add_low, add_tests, failure in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as top:
                code, output = configure(top, add_top, add_low, add_tests)
                if failure is None:
                    self.assertEqual(code, 0, output)
                else:
                    self.assertNotEqual(code, 0, output)
                    self.assertIn(failure, output)


if __name__ == "__main__":
    unittest.main()
