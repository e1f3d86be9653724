/*
 * Turns pen strokes into coverage levels on an alpha plane and packs what a stroke changed so that
 * it can be reverted. LineStamps lists the points of a segment, and DrawPenDot merges the brush
 * from BuildPenMask into the plane at one point. EncodeStrokeUndo sends snapshot XOR plane through
 * RLE_WRITER; ApplyStrokeUndo reads it back with RLE_READER. The data holds neither box nor plane
 * size, so both calls need the same ones.
 */
#include "ui/elements/canvas/canvas_ink.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t RUN = 0;
constexpr uint8_t LITERAL = 1;
// A count is stored in one byte, so 300 equal bytes become runs of 255 and 45.
constexpr size_t MAX_COUNT = 255;
// Equal bytes worth a run record of their own.
constexpr size_t MIN_RUN = 3;

}  // namespace

CANVAS_PEN BuildPenMask(int32_t size) {
    CANVAS_PEN pen;
    if (size <= 0) return pen;
    pen.size = size;
    pen.pixels.assign(size_t(size) * size_t(size), 0);
    const float centre = float(size / 2);
    const float radius2 = centre * centre;
    for (int32_t row = 0; row < size; ++row) {
        for (int32_t column = 0; column < size; ++column) {
            uint8_t level = 0;
            // Each of the 16 sample points inside adds 2, so a full pixel reaches 32. With size 4,
            // centre is 2 and radius2 is 4: pixel (1, 1) gets 32, while corner pixel (0, 0) has 3
            // points inside and gets 6.
            for (int32_t sy = 0; sy < 4; ++sy) {
                for (int32_t sx = 0; sx < 4; ++sx) {
                    const float x = float(column) + float(sx) * 0.25f - centre;
                    const float y = float(row) + float(sy) * 0.25f - centre;
                    if (x * x + y * y < radius2) level = uint8_t(level + 2);
                }
            }
            pen.pixels[size_t(row) * size_t(size) + size_t(column)] = level;
        }
    }
    return pen;
}

void DrawPenDot(INK_PLANE plane, const CANVAS_PEN& pen, int32_t x, int32_t y) {
    const int32_t left = x - pen.size / 2;
    const int32_t top = y - pen.size / 2;
    for (int32_t row = 0; row < pen.size; ++row) {
        const int32_t py = top + row;
        if (py < 0 || py >= plane.height) continue;
        for (int32_t column = 0; column < pen.size; ++column) {
            const int32_t px = left + column;
            if (px < 0 || px >= plane.width) continue;
            uint8_t& target = plane.bytes[size_t(py) * size_t(plane.width) + size_t(px)];
            // Taking the larger value keeps overlapping stamps from adding up along a line.
            target = std::max(target, pen.pixels[size_t(row) * size_t(pen.size) + size_t(column)]);
        }
    }
}

std::vector<std::pair<int32_t, int32_t>> LineStamps(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t step) {
    std::vector<std::pair<int32_t, int32_t>> stamps;
    if (ax == bx && ay == by) return stamps;
    const int32_t dx = bx - ax;
    const int32_t dy = by - ay;
    const int32_t n = std::max({std::abs(dx), std::abs(dy), 1});
    const int32_t s = std::max(step, 1);
    // From (0, 0) to (10, 0) with step 4, h is 10, 6, 2, 0: a remainder below the step is still
    // stamped before the jump to 0. That jump keeps h from going negative and missing the exit
    // test.
    for (int32_t h = n;; h = (h > 0 && h < s) ? 0 : h - s) {
        stamps.emplace_back(ax + dx * h / n, ay + dy * h / n);
        if (h == 0) break;
    }
    return stamps;
}

// --- Run-length coding ---

void RLE_WRITER::Put(uint8_t byte) { pending_.push_back(byte); }

void RLE_WRITER::FlushLiterals(size_t from, size_t to) {
    while (from < to) {
        const size_t count = std::min(to - from, MAX_COUNT);
        out_.push_back(LITERAL);
        out_.push_back(uint8_t(count));
        out_.insert(out_.end(), pending_.begin() + std::ptrdiff_t(from), pending_.begin() + std::ptrdiff_t(from + count));
        from += count;
    }
}

void RLE_WRITER::Flush() {
    size_t literalStart = 0;
    size_t at = 0;
    while (at < pending_.size()) {
        size_t run = 1;
        while (at + run < pending_.size() && pending_[at + run] == pending_[at] && run < MAX_COUNT) ++run;
        // A run record takes three bytes, so two equal bytes are cheaper left among the literals.
        // 5 5 5 7 7 8 becomes {0, 3, 5} and {1, 3, 7, 7, 8}.
        if (run >= MIN_RUN) {
            FlushLiterals(literalStart, at);
            out_.push_back(RUN);
            out_.push_back(uint8_t(run));
            out_.push_back(pending_[at]);
            literalStart = at + run;
        }
        at += run;
    }
    FlushLiterals(literalStart, pending_.size());
    pending_.clear();
}

std::vector<uint8_t> RLE_WRITER::Take() {
    Flush();
    std::vector<uint8_t> taken;
    std::swap(taken, out_);
    return taken;
}

bool RLE_READER::Next(uint8_t& byte) {
    if (left_ == 0) {
        if (at_ + 2 > data_.size()) return false;
        const uint8_t kind = data_[at_];
        const uint8_t count = data_[at_ + 1];
        // A zero count must be refused here, because the decrement below would take left_ under
        // zero.
        if ((kind != RUN && kind != LITERAL) || count == 0) return false;
        at_ += 2;
        literal_ = kind == LITERAL;
        left_ = count;
        if (!literal_) {
            if (at_ >= data_.size()) return false;
            repeated_ = data_[at_++];
        }
    }
    if (literal_) {
        if (at_ >= data_.size()) return false;
        byte = data_[at_++];
    } else {
        byte = repeated_;
    }
    --left_;
    return true;
}

// --- Undo data ---

INK_BOX ClampBox(INK_BOX box, int32_t width, int32_t height) {
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, width);
    box.y1 = std::min(box.y1, height);
    // A box wholly outside becomes empty: x 120 to 130 on width 100 ends as 120 to 120, so the
    // loops over it do nothing.
    if (box.x1 < box.x0) box.x1 = box.x0;
    if (box.y1 < box.y0) box.y1 = box.y0;
    return box;
}

std::vector<uint8_t> EncodeStrokeUndo(const uint8_t* snapshot, INK_PLANE plane, INK_BOX box) {
    box = ClampBox(box, plane.width, plane.height);
    RLE_WRITER writer;
    for (int32_t y = box.y0; y < box.y1; ++y) {
        for (int32_t x = box.x0; x < box.x1; ++x) {
            const size_t at = size_t(y) * size_t(plane.width) + size_t(x);
            // Unchanged pixels give 0 and pack into runs, which may continue from one row into the
            // next.
            writer.Put(uint8_t(snapshot[at] ^ plane.bytes[at]));
        }
    }
    return writer.Take();
}

void ApplyStrokeUndo(const std::vector<uint8_t>& data, INK_PLANE plane, INK_BOX box) {
    box = ClampBox(box, plane.width, plane.height);
    RLE_READER reader(data);
    for (int32_t y = box.y0; y < box.y1; ++y) {
        for (int32_t x = box.x0; x < box.x1; ++x) {
            uint8_t byte = 0;
            if (!reader.Next(byte)) return;
            // XOR is its own inverse: snapshot 5 and plane 12 store 9, 12 ^ 9 gives 5, and
            // applying the same data again gives 12.
            plane.bytes[size_t(y) * size_t(plane.width) + size_t(x)] ^= byte;
        }
    }
}
