#!/usr/bin/env python3
"""Writes the seed corpus of the precompiled-chunk reader's fuzz target:
small chunks of the script engine's format in both byte orders, with and
without debug information.

    tools/make_script_chunks.py [FOLDER]   (default tests/fuzz/corpus/script_chunk_reader)
"""
import os
import struct
import sys

OP = {"MOVE": 0, "LOADK": 1, "GETUPVAL": 4, "GETGLOBAL": 5, "SETGLOBAL": 7, "ADD": 12, "JMP": 22,
      "EQ": 23, "CALL": 28, "RETURN": 30, "CLOSURE": 36, "BAND": 38}


def abc(op, a, b, c):
    return OP[op] | (a << 6) | (c << 14) | (b << 23)


def abx(op, a, bx):
    return OP[op] | (a << 6) | (bx << 14)


def asbx(op, a, sbx):
    return abx(op, a, sbx + 131071)


class Writer:
    def __init__(self, big):
        self.order = ">" if big else "<"
        self.out = bytearray(b"\x1bLuaQ\x00" + (b"\x00" if big else b"\x01") + b"\x04\x04\x04\x04\x01")

    def int(self, v):
        self.out += struct.pack(self.order + "i", v)

    def word(self, v):
        self.out += struct.pack(self.order + "I", v)

    def string(self, s):
        if s is None:
            self.int(0)
            return
        data = s.encode() + b"\x00"
        self.int(len(data))
        self.out += data

    def wide(self, s):
        units = [ord(ch) for ch in s] + [0]
        self.int(len(units))
        for u in units:
            self.out += struct.pack(self.order + "H", u)

    def function(self, f, strip):
        self.string(None if strip else f.get("source"))
        self.int(f.get("line", 0))
        self.int(f.get("last", 0))
        self.out += bytes([f.get("upvalues", 0), f.get("params", 0), f.get("vararg", 2), f.get("stack", 2)])
        self.int(len(f["code"]))
        for w in f["code"]:
            self.word(w)
        self.int(len(f["constants"]))
        for k in f["constants"]:
            if k is None:
                self.out += b"\x00"
            elif isinstance(k, bool):
                self.out += b"\x01" + (b"\x01" if k else b"\x00")
            elif isinstance(k, int):
                self.out += b"\x03"
                self.int(k)
            elif isinstance(k, tuple):  # ("w", text): a wide string
                self.out += b"\x09"
                self.wide(k[1])
            else:
                self.out += b"\x04"
                self.string(k)
        self.int(len(f.get("protos", [])))
        for p in f.get("protos", []):
            self.function(p, strip)
        lines = [] if strip else f.get("lines", [])
        self.int(len(lines))
        for n in lines:
            self.int(n)
        locals_ = [] if strip else f.get("locals", [])
        self.int(len(locals_))
        for name, start, end in locals_:
            self.string(name)
            self.int(start)
            self.int(end)
        names = [] if strip else f.get("upvalue_names", [])
        self.int(len(names))
        for n in names:
            self.string(n)


INNER = {
    "line": 2, "last": 2, "upvalues": 1, "vararg": 0,
    "code": [abc("GETUPVAL", 0, 0, 0), abc("RETURN", 0, 2, 0), abc("RETURN", 0, 1, 0)],
    "constants": [], "lines": [2, 2, 2], "upvalue_names": ["a"],
}

MAIN = {
    "source": "=seed", "stack": 4,
    "code": [abx("LOADK", 0, 0), abx("LOADK", 1, 1), abc("ADD", 2, 0, 257), abc("BAND", 2, 2, 256),
             abc("EQ", 1, 2, 258), asbx("JMP", 0, 1), abx("GETGLOBAL", 3, 1),
             abx("CLOSURE", 3, 0), abc("MOVE", 0, 0, 0), abx("SETGLOBAL", 3, 1),
             abx("GETGLOBAL", 3, 1), abc("CALL", 3, 1, 2), abc("RETURN", 0, 1, 0)],
    "constants": [7, "x", ("w", "ab"), None, True, False, -2147483648],
    "protos": [INNER],
    "lines": [1] * 13, "locals": [("a", 1, 13), ("b", 2, 13)],
}

EMPTY = {"source": "=empty", "code": [abc("RETURN", 0, 1, 0)], "constants": []}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz", "corpus", "script_chunk_reader")
    os.makedirs(folder, exist_ok=True)
    for name, f in (("empty", EMPTY), ("closure", MAIN)):
        for big in (False, True):
            for strip in (False, True):
                w = Writer(big)
                w.function(f, strip)
                file = "%s_%s%s.luac" % (name, "big" if big else "little", "_stripped" if strip else "")
                with open(os.path.join(folder, file), "wb") as out:
                    out.write(bytes(w.out))


if __name__ == "__main__":
    main()
