// The handwriting canvas's ink on an 8-bit alpha plane (0 transparent to
// 32 opaque): the anti-aliased round pen, its stamps along a line, and the
// run-length coded undo data of one stroke (the bytes snapshot XOR plane
// over the stroke's box, records {0, n, b} for n copies of b and {1, n,
// b1 ... bn} for n literal bytes, n 1 to 255).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A square brush: size x size coverage levels, row by row.
struct CANVAS_PEN {
    std::vector<uint8_t> pixels;
    int32_t size = 0;
};

// An alpha plane the ink is drawn into (borrowed bytes, width x height).
struct INK_PLANE {
    uint8_t* bytes;
    int32_t width;
    int32_t height;
};

// {x0, y0, x1, y1}: columns x0 to x1 - 1 of rows y0 to y1 - 1.
struct INK_BOX {
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// Every pixel gets twice the number of its 4 x 4 sub-sample points inside
// the disc of diameter size centred in the square.
CANVAS_PEN BuildPenMask(int32_t size);
// The brush centred at (x, y): each pixel of it inside the plane rises to
// the brush value when that is larger.
void DrawPenDot(INK_PLANE plane, const CANVAS_PEN& pen, int32_t x, int32_t y);
// The points a line from a to b is stamped at, b first and a last: with
// n = max(|dx|, |dy|, 1), h = n, n - step, ... and 0 instead of the first h
// below step. None when a equals b.
std::vector<std::pair<int32_t, int32_t>> LineStamps(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t step);

// Collects bytes into run-length records.
class RLE_WRITER {
public:
    void Put(uint8_t byte);
    // Writes what is pending as records.
    void Flush();
    std::vector<uint8_t> Take();

private:
    // Literal records of pending bytes [from, to).
    void FlushLiterals(size_t from, size_t to);
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> out_;
};

// Reads the bytes back from run-length records; never past the data.
class RLE_READER {
public:
    explicit RLE_READER(const std::vector<uint8_t>& data) : data_(data) {}
    // The next byte; false at the end of the data or on a broken record.
    bool Next(uint8_t& byte);

private:
    const std::vector<uint8_t>& data_;
    size_t at_ = 0;
    int32_t left_ = 0;
    bool literal_ = false;
    uint8_t repeated_ = 0;
};

// The box cut to the plane.
INK_BOX ClampBox(INK_BOX box, int32_t width, int32_t height);
// The undo data of the box: snapshot XOR plane (both width x height).
std::vector<uint8_t> EncodeStrokeUndo(const uint8_t* snapshot, INK_PLANE plane, INK_BOX box);
// XORs the undo data back into the plane over the box (cut to the plane);
// stops where the data ends.
void ApplyStrokeUndo(const std::vector<uint8_t>& data, INK_PLANE plane, INK_BOX box);
