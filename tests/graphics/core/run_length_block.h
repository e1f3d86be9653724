// Builds compressed bitmaps for the tests: the data block (palette, alpha
// table, row lengths, rows) and the row table, exactly as the run-length
// format lays them out.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/core/kvbitmap.h"

namespace graphics_test {

struct RUN_LENGTH_IMAGE {
    std::vector<uint16_t> palette;
    std::vector<uint8_t> alphaTable;  // empty: none
    std::vector<std::vector<uint8_t>> rows;
    int16_t width = 0;
    int16_t height = 0;  // output rows (twice the source rows when doubled)
    bool doubled = false;
};

inline std::vector<uint8_t> BuildBlock(const RUN_LENGTH_IMAGE& image, std::vector<uint32_t>* rowTable) {
    std::vector<uint8_t> block;
    for (uint16_t c : image.palette) {
        block.push_back(static_cast<uint8_t>(c));
        block.push_back(static_cast<uint8_t>(c >> 8));
    }
    block.insert(block.end(), image.alphaTable.begin(), image.alphaTable.end());
    std::vector<uint8_t> lengths;
    for (const auto& row : image.rows) {
        if (row.size() < 0xFF) {
            lengths.push_back(static_cast<uint8_t>(row.size()));
        } else {
            lengths.push_back(0xFF);
            lengths.push_back(static_cast<uint8_t>(row.size() >> 8));
            lengths.push_back(static_cast<uint8_t>(row.size()));
        }
    }
    block.insert(block.end(), lengths.begin(), lengths.end());
    rowTable->clear();
    for (const auto& row : image.rows) {
        rowTable->push_back(static_cast<uint32_t>(block.size()));
        block.insert(block.end(), row.begin(), row.end());
    }
    return block;
}

// A compressed bitmap of the image; extraFlags are ORed into the flags.
inline std::unique_ptr<KVBITMAP> MakeCompressed(const RUN_LENGTH_IMAGE& image, uint32_t extraFlags = 0) {
    std::vector<uint32_t> table;
    std::vector<uint8_t> block = BuildBlock(image, &table);
    std::unique_ptr<KVBITMAP> bitmap(new KVBITMAP());
    uint32_t flags = KVBITMAP::FLAG_COMPRESSED | extraFlags;
    if (!image.alphaTable.empty()) flags |= KVBITMAP::FLAG_ALPHA;
    if (image.doubled) flags |= KVBITMAP::FLAG_DOUBLED;
    bitmap->SetFlags(flags);
    bitmap->SetDimensions(image.width, image.height);
    bitmap->SetPitch(image.width);
    bitmap->SetPaletteCount(static_cast<uint16_t>(image.palette.size()));
    PLANE_PTR<void> data(AllocPlaneBytes(block.size()));
    std::memcpy(data.get(), block.data(), block.size());
    bitmap->SetColorData(std::move(data));
    bitmap->SetDataSize(static_cast<uint32_t>(block.size()));
    PLANE_PTR<uint32_t> rows = AllocPlane<uint32_t>(table.size());
    std::memcpy(rows.get(), table.data(), table.size() * 4);
    bitmap->SetRowTable(std::move(rows));
    return bitmap;
}

// Pixel (x, y) of an uncompressed bitmap.
inline uint16_t ColourAt(const KVBITMAP& b, int x, int y) { return b.GetColorPlane()[y * b.GetPitch() + x]; }
inline uint8_t AlphaAt(const KVBITMAP& b, int x, int y) { return b.GetAlphaPlane()[y * b.GetPitch() + x]; }

}  // namespace graphics_test
