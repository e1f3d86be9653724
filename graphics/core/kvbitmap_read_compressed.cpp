// Reading a run-length file into a compressed bitmap. The file is outside
// input: every table and row is checked against the block before the
// bitmap keeps it, so later drawing never needs to trust the file.
#include <cstring>
#include <vector>

#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/run_length_codes.h"

namespace {

using namespace run_length;

constexpr uint32_t HEADER_BYTES = 12;
// The file starts with the bytes 0x52 0x4C, "RL", which Word reads low byte first.
constexpr uint16_t MAGIC = 0x4C52;
constexpr uint16_t HEADER_ALPHA = 0x1;
constexpr uint16_t HEADER_BIT1 = 0x2;
// The largest value the signed 16-bit width and height members can hold.
constexpr int32_t MAX_SIZE = 32767;

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// True when the codes of the row [start, end) cover exactly width pixels
// and name only entries below entries.
bool RowIsSound(const uint8_t* block, uint32_t start, uint32_t end, uint32_t width, uint32_t entries) {
    // covered cannot overflow: a code adds at most 255 and the width is tested after each one. An
    // empty row ends with 0 covered and is refused, as the caller demands a width of at least 1.
    uint32_t covered = 0;
    uint32_t base = 0;
    uint32_t pos = start;
    while (pos < end) {
        const uint8_t code = block[pos++];
        if (code == CODE_TRANSPARENT) {
            covered += 1;
        } else if (code <= CODE_LAST_SINGLE) {
            // The sum reaches at most 65535 + 252, so it cannot wrap around and pass as a small
            // entry.
            if (base + code >= entries) return false;
            covered += 1;
        } else if (code == CODE_BASE) {
            // Measured against the row's end, not the block's, so a code cannot borrow bytes from
            // the next row.
            if (end - pos < 2) return false;
            base = block[pos] + 256u * block[pos + 1];
            pos += 2;
        } else if (code == CODE_RUN) {
            if (end - pos < 2) return false;
            if (base + block[pos] >= entries) return false;
            covered += block[pos + 1];
            pos += 2;
        } else {  // CODE_TRANSPARENT_RUN
            if (end - pos < 1) return false;
            covered += block[pos++];
        }
        if (covered > width) return false;
    }
    return covered == width;
}

// The row table of a block, or null when a table or a row does not fit or
// a row is damaged.
PLANE_PTR<uint32_t> BuildRowTable(const uint8_t* block, uint32_t size, uint32_t paletteBytes, uint32_t rows,
                                  uint32_t width, uint32_t entries) {
    PLANE_PTR<uint32_t> table = AllocPlane<uint32_t>(rows);
    if (!table) return table;
    // All lengths stand before the first row's codes, so they are collected first; only then is
    // the start of row 0 known.
    std::vector<uint32_t> lengths(rows);
    uint32_t pos = paletteBytes;
    for (uint32_t r = 0; r < rows; ++r) {
        if (pos >= size) return nullptr;
        uint32_t length = block[pos++];
        // The bytes FF 01 2C mean 300. A row of exactly 255 bytes also needs the long form, FF 00
        // FF.
        if (length == 0xFF) {
            if (size - pos < 2) return nullptr;
            length = (block[pos] << 8) | block[pos + 1];
            pos += 2;
        }
        lengths[r] = length;
    }
    // Rows follow one another without gaps. With 4 palette bytes and two rows of lengths 3 and 5,
    // the lengths sit at 4 and 5 and the rows start at 6 and 9, so the block needs 14 bytes.
    uint64_t offset = pos;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint64_t end = offset + lengths[r];
        // Once end is within size, the narrowing casts below lose nothing.
        if (end > size) return nullptr;
        if (!RowIsSound(block, static_cast<uint32_t>(offset), static_cast<uint32_t>(end), width, entries)) {
            return nullptr;
        }
        table.get()[r] = static_cast<uint32_t>(offset);
        offset = end;
    }
    return table;
}

}  // namespace

bool KVBITMAP::ReadCompressed(FILE_STREAM& stream, bool doubled) {
    uint8_t header[HEADER_BYTES];
    const int64_t fileSize = stream.GetSize();
    bool made = false;
    // The tests run from left to right, so the size is known to fit before anything is read. The
    // upper bound also makes the later cast of the size to 32 bits exact.
    if (stream.Seek(0, 0) && fileSize >= HEADER_BYTES && fileSize - HEADER_BYTES <= 0x7FFFFFFF &&
        ReadStreamExactly(stream, header, HEADER_BYTES) && Word(header) == MAGIC) {
        const uint16_t headerFlags = Word(header + 2);
        const int32_t width = Word(header + 4);
        const int32_t height = Word(header + 6);
        const uint32_t count = Word(header + 8);
        const uint32_t size = static_cast<uint32_t>(fileSize - HEADER_BYTES);
        const int32_t factor = doubled ? 2 : 1;
        // Two colour bytes per entry, plus one alpha byte when the header asks for it; at most
        // 65535 * 3, far from overflowing.
        const uint32_t paletteBytes = count * ((headerFlags & HEADER_ALPHA) ? 3u : 2u);
        PLANE_PTR<uint8_t> block;
        PLANE_PTR<uint32_t> rows;
        // The doubled size is what must fit: a doubled width of 16383 gives 32766 and passes,
        // 16384 gives 32768 and is refused.
        if (width >= 1 && height >= 1 && width * factor <= MAX_SIZE && height * factor <= MAX_SIZE &&
            paletteBytes <= size) {
            block = AllocPlane<uint8_t>(size);
            if (block && ReadStreamExactly(stream, block.get(), size)) {
                // Takes the header's own sizes, not the doubled ones, because the codes describe
                // source pixels.
                rows = BuildRowTable(block.get(), size, paletteBytes, static_cast<uint32_t>(height),
                                     static_cast<uint32_t>(width), count);
            }
        }
        // The row table exists only if every check passed. No member has been changed up to here,
        // so a failure leaves the bitmap as it was.
        if (rows) {
            uint32_t flags = FLAG_COMPRESSED;
            if (headerFlags & HEADER_ALPHA) flags |= FLAG_ALPHA;
            if (headerFlags & HEADER_BIT1) flags |= FLAG_FILE_BIT1;
            if (doubled) flags |= FLAG_DOUBLED;
            // The block changes owner from the byte pointer to the untyped one, so it is released
            // rather than copied.
            color_.reset(block.release());
            alpha_.reset();
            rowTable_ = std::move(rows);
            flags_ = flags;
            paletteCount_ = static_cast<uint16_t>(count);
            dataSize_ = size;
            width_ = static_cast<int16_t>(width * factor);
            height_ = static_cast<int16_t>(height * factor);
            pitch_ = width_;
            // Must follow the assignments above, because it counts from the members.
            UpdateAccounting();
            made = true;
        }
    }
    stream.Seek(0, 0);
    return made;
}
