/*
 * Draws into 16-bit bitmaps and onto the screen for device contexts, and keeps the bitmaps,
 * brushes and pens they use. Handles of objects and memory contexts are numbers looked up in one
 * shared state, so a deleted or foreign handle is simply not found. A drawing call resolves its
 * context to a TARGET, which clips, converts between 5-6-5 and 5-5-5 and gathers the screen area
 * written; Finish then reports that area once. To draw into a bitmap, select it into a memory
 * context first; it can be deleted after another is selected there or the context is deleted.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/gapi.h"
#include "platform/screen_memory.h"
#include "platform/window.h"
#include "platform/window_picture.h"

namespace platform {

namespace {

enum class OBJECT_KIND { BITMAP, BRUSH, PEN };

// One table entry for all three kinds; kind tells which fields count. Brushes and pens use just
// the colour, bitmaps the size, layout and pixel words.
struct GDI_OBJECT {
    // The map's operator[] needs a default constructor to make an entry before it is assigned.
    GDI_OBJECT() = default;
    explicit GDI_OBJECT(OBJECT_KIND objectKind) : kind(objectKind) {}

    OBJECT_KIND kind = OBJECT_KIND::BRUSH;
    bool stock = false;
    int32_t selections = 0;  // memory contexts holding it
    COLORREF colour = 0;     // brushes and pens
    // Bitmaps: 16-bit rows, top down when topDown.
    int32_t width = 0;
    int32_t height = 0;
    // Bytes from one stored row to the next, a multiple of 4.
    int32_t stride = 0;
    bool topDown = true;
    bool is555 = false;
    // Held as 32-bit words so that each row starts on a 4-byte boundary; Row views them as bytes
    // and then as 16-bit pixels. It must not be resized after creation, since the caller of
    // CreateDIBSection keeps a pointer into it.
    std::vector<uint32_t> words;
};

// The handles selected into a memory context, not pointers: they are looked up again at each use.
struct MEMORY_DC {
    uintptr_t bitmap;
    uintptr_t brush;
    uintptr_t pen;
};

constexpr uintptr_t STOCK_BLACK_BRUSH = 1;
constexpr uintptr_t STOCK_BLACK_PEN = 2;
constexpr uintptr_t STOCK_BITMAP = 3;
// Bit 40 marks memory contexts and bit 41 is the screen context, so the two never compare equal
// and both stay clear of the small object numbers. The shifts need 64-bit pointers.
constexpr uintptr_t MEMORY_DC_TAG = uintptr_t(1) << 40;
constexpr uintptr_t SCREEN_DC_VALUE = uintptr_t(1) << 41;
// Keeps the size arithmetic small: the widest row takes 32768 bytes.
constexpr int32_t MAX_BITMAP_SIDE = 16384;

struct GDI_STATE {
    std::map<uintptr_t, GDI_OBJECT> objects;
    std::map<uintptr_t, MEMORY_DC> dcs;
    // Starts above the stock numbers 1 to 3 and just counts up, so the number of a deleted object
    // is not handed out again.
    uintptr_t nextObject = 0x100;
    uintptr_t nextDc = 1;
    // The screen context's brush and pen (it has no bitmap).
    uintptr_t screenBrush = STOCK_BLACK_BRUSH;
    uintptr_t screenPen = STOCK_BLACK_PEN;

    // The stock objects must exist before the first context, because new contexts name them by
    // number. Brush and pen keep the default colour 0, black; the bitmap is a single pixel whose
    // row is padded to 4 bytes.
    GDI_STATE() {
        GDI_OBJECT brush(OBJECT_KIND::BRUSH);
        brush.stock = true;
        objects[STOCK_BLACK_BRUSH] = brush;
        GDI_OBJECT pen(OBJECT_KIND::PEN);
        pen.stock = true;
        objects[STOCK_BLACK_PEN] = pen;
        GDI_OBJECT bitmap(OBJECT_KIND::BITMAP);
        bitmap.stock = true;
        bitmap.width = bitmap.height = 1;
        bitmap.stride = 4;
        bitmap.words.assign(1, 0);
        objects[STOCK_BITMAP] = bitmap;
    }
};

// Never destroyed, like the window system.
GDI_STATE& State() {
    static GDI_STATE* state = new GDI_STATE;
    return *state;
}

uintptr_t Value(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

// Null for an unknown handle, the null handle included. The pointer holds until that object is
// erased, as map entries do not move when others come or go.
GDI_OBJECT* Object(uintptr_t handle) {
    auto it = State().objects.find(handle);
    return it != State().objects.end() ? &it->second : nullptr;
}

MEMORY_DC* MemoryDc(HDC dc) {
    const uintptr_t value = Value(dc);
    // All bits from 40 upwards must be exactly the tag, which turns away the screen context (bit
    // 41) before any lookup.
    if ((value & ~(MEMORY_DC_TAG - 1)) != MEMORY_DC_TAG) return nullptr;
    auto it = State().dcs.find(value);
    return it != State().dcs.end() ? &it->second : nullptr;
}

// Widens green from 5 to 6 bits by repeating its top bit at the bottom, so that full green stays
// full: 0x7FFF becomes 0xFFFF, and green 16 becomes 33. Bit 15 is dropped.
uint16_t From555(uint16_t p) {
    const uint16_t green = (p >> 5) & 0x1F;
    return static_cast<uint16_t>(((p & 0x7C00) << 1) | (green << 6) | ((green >> 4) << 5) | (p & 0x1F));
}

// Drops the lowest green bit and moves red and green down by one: 0xFFFF becomes 0x7FFF. A 5-5-5
// value widened by From555 comes back unchanged.
uint16_t To555(uint16_t p) { return static_cast<uint16_t>((p & 0x1F) | ((p >> 1) & 0x7FE0)); }

uint16_t Colour565(COLORREF colour) { return Rgb565FromColorRef(colour); }

// Where a context draws: a bitmap, or the screen inside a clip rectangle
// (screen coordinates) with the context's origin at (originX, originY).
struct TARGET {
    // Points into the object table, so a TARGET is meant to live for one drawing call and not
    // across a deletion.
    GDI_OBJECT* bitmap = nullptr;
    bool screen = false;
    int32_t originX = 0;
    int32_t originY = 0;
    RECT clip = {0, 0, 0, 0};
    RECT touched = {0, 0, 0, 0};  // screen area written

    bool Valid() const { return bitmap != nullptr || screen; }

    uint16_t* Row(int32_t y) const {
        // Callers count y from the top; a bottom-up bitmap stores its last row first. With height
        // 4, y 0 is stored row 3. No range check here: y must have passed Inside.
        const int32_t row = bitmap->topDown ? y : bitmap->height - 1 - y;
        return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(bitmap->words.data()) +
                                           static_cast<size_t>(row) * bitmap->stride);
    }

    // Takes the context's own coordinates. For the screen they are moved by the origin first,
    // since the clip rectangle is in screen coordinates; right and bottom are exclusive.
    bool Inside(int32_t x, int32_t y) const {
        if (bitmap) return x >= 0 && y >= 0 && x < bitmap->width && y < bitmap->height;
        const int32_t sx = x + originX, sy = y + originY;
        return sx >= clip.left && sy >= clip.top && sx < clip.right && sy < clip.bottom;
    }

    // As 5-6-5; the caller checked Inside.
    uint16_t Get(int32_t x, int32_t y) const {
        if (bitmap) {
            const uint16_t p = Row(y)[x];
            return bitmap->is555 ? From555(p) : p;
        }
        return ReadScreenPixel565(x + originX, y + originY);
    }

    // A 16-bit value as the bitmap holds it (no conversion between two
    // bitmaps of the same kind).
    uint16_t GetRaw(int32_t x, int32_t y) const { return bitmap ? Row(y)[x] : Get(x, y); }

    // Writes without a bounds check, so the caller must have asked Inside. Screen writes are also
    // recorded for Finish; bitmap writes need no reporting.
    void Put(int32_t x, int32_t y, uint16_t pixel565) {
        if (bitmap) {
            Row(y)[x] = bitmap->is555 ? To555(pixel565) : pixel565;
            return;
        }
        const int32_t sx = x + originX, sy = y + originY;
        WriteScreenPixel565(sx, sy, pixel565);
        Touch(RECT{sx, sy, sx + 1, sy + 1});
    }

    // Adds a written screen area (not empty) to the touched one.
    void Touch(const RECT& area) {
        // An empty area means nothing was written yet. Merging with it would wrongly pull the
        // corner (0, 0) into the result, so the first area replaces it. Later ones grow one
        // bounding box, which may cover pixels that were not written.
        if (touched.right <= touched.left) {
            touched = area;
        } else {
            touched.left = std::min(touched.left, area.left);
            touched.top = std::min(touched.top, area.top);
            touched.right = std::max(touched.right, area.right);
            touched.bottom = std::max(touched.bottom, area.bottom);
        }
    }

    // The screen area written reaches the shown windows.
    void Finish() {
        // Call it once after the last write of an operation. Nothing happens for bitmaps or when
        // clipping left nothing, so the hook is not called for a draw without effect.
        if (bitmap || touched.right <= touched.left) return;
        ShowScreenRect(touched);
        CallScreenDrawHook();
    }
};

// Tries the screen, then memory contexts, then windows. For an unknown context, or a window
// without a rectangle, the result is not Valid, which callers must check before drawing.
TARGET TargetOf(HDC dc) {
    TARGET target;
    const SCREEN_DESCRIPTION screen = GetScreenDescription();
    if (IsScreenDC(dc)) {
        target.screen = true;
        target.clip = RECT{0, 0, screen.width, screen.height};
        return target;
    }
    if (MEMORY_DC* memory = MemoryDc(dc)) {
        target.bitmap = Object(memory->bitmap);
        return target;
    }
    const HWND window = WindowFromDC(dc);
    RECT rect;
    if (!window || !GetWindowRect(window, &rect)) return target;
    target.screen = true;
    target.originX = rect.left;
    target.originY = rect.top;
    // A window partly off the screen keeps its true origin and only the clip shrinks: with left at
    // -10, x 10 is the first visible column. Wholly off the screen, the clip is empty but the
    // target stays Valid, so drawing succeeds without writing.
    target.clip = RECT{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, screen.width),
                       std::min(rect.bottom, screen.height)};
    return target;
}

// Any context that is not a memory context gets the shared slot, even an unknown one, so callers
// check the context themselves before changing the slot or drawing with it.
uintptr_t* SelectedBrush(HDC dc) {
    if (MEMORY_DC* memory = MemoryDc(dc)) return &memory->brush;
    return &State().screenBrush;  // the screen and the windows share one
}

uintptr_t* SelectedPen(HDC dc) {
    if (MEMORY_DC* memory = MemoryDc(dc)) return &memory->pen;
    return &State().screenPen;
}

bool IsDc(HDC dc) { return IsScreenDC(dc) || MemoryDc(dc) != nullptr || WindowFromDC(dc) != nullptr; }

// Fills with a 5-6-5 pixel; right and bottom are exclusive and the rectangle is in the context's
// coordinates. The caller calls Finish, which lets several fills be reported together.
void Fill(TARGET& target, int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t pixel) {
    if (!target.bitmap && target.screen) {
        // The clipped area at once: the display probe at every start fills
        // the whole screen, which pixel by pixel took milliseconds.
        const RECT area{std::max(left + target.originX, target.clip.left),
                        std::max(top + target.originY, target.clip.top),
                        std::min(right + target.originX, target.clip.right),
                        std::min(bottom + target.originY, target.clip.bottom)};
        // A fully clipped rectangle must stop here, since Touch expects an area that is not empty.
        if (area.left >= area.right || area.top >= area.bottom) return;
        FillScreenRect565(area, pixel);
        target.Touch(area);
        return;
    }
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            if (target.Inside(x, y)) target.Put(x, y, pixel);
        }
    }
}

// Serves both blits: BitBlt passes equal sizes, which makes the scaling below an identity.
// Negative sizes are refused, so there is no mirroring. True means the request was valid, even if
// clipping left no pixel to copy.
bool Copy(HDC destination, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
          int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop) {
    if (rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
    TARGET to = TargetOf(destination);
    const TARGET from = TargetOf(source);
    if (!to.Valid() || !from.Valid()) return false;
    const bool sameKind = to.bitmap && from.bitmap && to.bitmap->is555 == from.bitmap->is555;
    for (int32_t row = 0; row < height; ++row) {
        // Picks the nearest source row, rounding down: 2 rows stretched to 4 are read as 0, 0, 1,
        // 1, and 4 shrunk to 2 as 0, 2. The product is taken in 64 bits because two large sizes
        // could overflow 32.
        const int32_t fromY = sourceY + static_cast<int32_t>(static_cast<int64_t>(row) * sourceHeight / height);
        for (int32_t column = 0; column < width; ++column) {
            const int32_t fromX =
                sourceX + static_cast<int32_t>(static_cast<int64_t>(column) * sourceWidth / width);
            // Pixels outside the source leave the destination as it was.
            if (!from.Inside(fromX, fromY) || !to.Inside(x + column, y + row)) continue;
            if (sameKind) {
                // Stores the bits untouched, so bit 15 of a 5-5-5 pixel survives, which a trip
                // through 5-6-5 would lose.
                to.Row(y + row)[x + column] = from.GetRaw(fromX, fromY);
            } else if (from.bitmap && !from.bitmap->is555) {
                // A 5-6-5 bitmap's values go out as they are, whatever they
                // hold (a 5-5-5 picture in a 5-6-5 bitmap stays 5-5-5).
                to.Put(x + column, y + row, from.GetRaw(fromX, fromY));
            } else {
                to.Put(x + column, y + row, from.Get(fromX, fromY));
            }
        }
    }
    to.Finish();
    return true;
}

}  // namespace

HGDIOBJ GetStockObject(int index) {
    switch (index) {
    case BLACK_BRUSH: return reinterpret_cast<HGDIOBJ>(STOCK_BLACK_BRUSH);
    case BLACK_PEN: return reinterpret_cast<HGDIOBJ>(STOCK_BLACK_PEN);
    default: return nullptr;
    }
}

HDC GetScreenDC() { return reinterpret_cast<HDC>(SCREEN_DC_VALUE); }

bool IsScreenDC(HDC dc) { return Value(dc) == SCREEN_DC_VALUE; }

// The given context is only checked, null being allowed. The new one starts with the one-pixel
// stock bitmap, so drawing is clipped to that pixel until a real bitmap is selected.
HDC CreateCompatibleDC(HDC like) {
    if (like && !IsDc(like)) return nullptr;
    GDI_STATE& state = State();
    const uintptr_t value = MEMORY_DC_TAG | state.nextDc++;
    state.dcs[value] = MEMORY_DC{STOCK_BITMAP, STOCK_BLACK_BRUSH, STOCK_BLACK_PEN};
    return reinterpret_cast<HDC>(value);
}

bool DeleteDC(HDC dc) {
    MEMORY_DC* memory = MemoryDc(dc);
    if (!memory) return false;
    // Releases the selections so that the objects can be deleted afterwards; the objects
    // themselves stay. This must come before the erase, which ends the life of what memory points
    // to.
    for (uintptr_t held : {memory->bitmap, memory->brush, memory->pen}) {
        if (GDI_OBJECT* object = Object(held)) --object->selections;
    }
    State().dcs.erase(Value(dc));
    return true;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO_MASKS* info, uint32_t usage, void** bits, void*, uint32_t) {
    // Cleared first, so that each failure below leaves the caller a null pointer.
    if (bits) *bits = nullptr;
    if (!info || !bits || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& header = info->header;
    const int32_t width = header.biWidth;
    // Negated in 64 bits, as the smallest 32-bit height has no positive counterpart.
    const int64_t height = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    if (header.biBitCount != 16 || header.biPlanes != 1 || width <= 0 || height <= 0 || width > MAX_BITMAP_SIDE ||
        height > MAX_BITMAP_SIDE) {
        return nullptr;
    }
    bool is555;
    if (header.biCompression == BI_RGB) {
        // Without masks, 16-bit pixels are 5-5-5 by the format's definition; 5-6-5 must be asked
        // for with masks.
        is555 = true;
    } else if (header.biCompression == BI_BITFIELDS && info->masks[0] == 0xF800 && info->masks[1] == 0x07E0 &&
               info->masks[2] == 0x001F) {
        is555 = false;
    } else if (header.biCompression == BI_BITFIELDS && info->masks[0] == 0x7C00 && info->masks[1] == 0x03E0 &&
               info->masks[2] == 0x001F) {
        is555 = true;
    } else {
        return nullptr;
    }
    GDI_OBJECT bitmap(OBJECT_KIND::BITMAP);
    bitmap.width = width;
    bitmap.height = static_cast<int32_t>(height);
    // Rounds the row up to 4 bytes: width 3 needs 6 and gets 8. With height 2 that makes 16 bytes,
    // or 4 zeroed words.
    bitmap.stride = (width * 2 + 3) & ~3;
    bitmap.topDown = header.biHeight < 0;
    bitmap.is555 = is555;
    bitmap.words.assign(static_cast<size_t>(bitmap.stride) * bitmap.height / 4, 0);
    GDI_STATE& state = State();
    const uintptr_t handle = state.nextObject++;
    // The caller's pixel pointer is taken from the stored object and stays good until
    // DeleteObject: the entry does not move and its words are not resized.
    GDI_OBJECT& stored = state.objects[handle] = std::move(bitmap);
    *bits = stored.words.data();
    return reinterpret_cast<HBITMAP>(handle);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    GDI_OBJECT brush(OBJECT_KIND::BRUSH);
    brush.colour = colour & 0xFFFFFF;
    const uintptr_t handle = State().nextObject++;
    State().objects[handle] = brush;
    return reinterpret_cast<HBRUSH>(handle);
}

HPEN CreatePen(int style, int, COLORREF colour) {
    if (style != PS_SOLID) return nullptr;
    GDI_OBJECT pen(OBJECT_KIND::PEN);
    pen.colour = colour & 0xFFFFFF;
    const uintptr_t handle = State().nextObject++;
    State().objects[handle] = pen;
    return reinterpret_cast<HPEN>(handle);
}

// Returns the handle that was selected before, so the caller can put it back; null means nothing
// changed. The object's kind picks the slot, and bitmaps go into memory contexts only.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    GDI_OBJECT* object = Object(Value(handle));
    if (!object || !IsDc(dc)) return nullptr;
    uintptr_t* slot = nullptr;
    switch (object->kind) {
    case OBJECT_KIND::BITMAP: {
        MEMORY_DC* memory = MemoryDc(dc);
        if (!memory) return nullptr;
        slot = &memory->bitmap;
        break;
    }
    case OBJECT_KIND::BRUSH: slot = SelectedBrush(dc); break;
    case OBJECT_KIND::PEN: slot = SelectedPen(dc); break;
    }
    const uintptr_t previous = *slot;
    // Selections in the slot shared by the screen and the windows are not counted; DeleteObject
    // deals with that slot itself.
    const bool counted = MemoryDc(dc) != nullptr;
    if (counted) {
        // Selecting the object already held lowers and raises the same count, leaving it
        // unchanged.
        if (GDI_OBJECT* old = Object(previous)) --old->selections;
        ++object->selections;
    }
    *slot = Value(handle);
    return reinterpret_cast<HGDIOBJ>(previous);
}

bool DeleteObject(HGDIOBJ handle) {
    GDI_STATE& state = State();
    GDI_OBJECT* object = Object(Value(handle));
    // Stock objects are refused by their flag whatever their count; others while a memory context
    // holds them, which keeps the handles stored there resolvable.
    if (!object || object->stock || object->selections > 0) return false;
    // The shared screen slots do not block deletion, so they fall back to the stock objects;
    // otherwise they would name an erased entry and Rectangle would fail.
    if (state.screenBrush == Value(handle)) state.screenBrush = STOCK_BLACK_BRUSH;
    if (state.screenPen == Value(handle)) state.screenPen = STOCK_BLACK_PEN;
    state.objects.erase(Value(handle));
    return true;
}

// Uses the brush passed in, not the selected one. Returns 1 also when the rectangle is empty or
// clipped away.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    GDI_OBJECT* object = Object(Value(brush));
    if (!rect || !object || object->kind != OBJECT_KIND::BRUSH) return 0;
    TARGET target = TargetOf(dc);
    if (!target.Valid()) return 0;
    Fill(target, rect->left, rect->top, rect->right, rect->bottom, Colour565(object->colour));
    target.Finish();
    return 1;
}

bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TARGET target = TargetOf(dc);
    const GDI_OBJECT* brush = Object(*SelectedBrush(dc));
    const GDI_OBJECT* pen = Object(*SelectedPen(dc));
    if (!target.Valid() || !brush || !pen || right <= left || bottom <= top) return false;
    // The interior goes first and the one-pixel outline over its edges. Right and bottom are
    // exclusive: for (0, 0, 10, 5) the outline takes rows 0 and 4 and columns 0 and 9.
    Fill(target, left, top, right, bottom, Colour565(brush->colour));
    const uint16_t outline = Colour565(pen->colour);
    Fill(target, left, top, right, top + 1, outline);
    Fill(target, left, bottom - 1, right, bottom, outline);
    Fill(target, left, top, left + 1, bottom, outline);
    Fill(target, right - 1, top, right, bottom, outline);
    target.Finish();
    return true;
}

COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF colour) {
    TARGET target = TargetOf(dc);
    // The failure value cannot be mistaken for a colour, as returned colours have their top 8 bits
    // clear.
    if (!target.Valid() || !target.Inside(x, y)) return 0xFFFFFFFFu;
    if (target.bitmap) {
        target.Put(x, y, Colour565(colour));
    } else {
        // Straight in the screen's own format, without a detour through
        // 5-6-5.
        const int32_t sx = x + target.originX, sy = y + target.originY;
        WriteScreenPixel(sx, sy, ScreenValueOfColour(colour));
        // This write bypasses Put, so the area must be recorded here or Finish would report
        // nothing.
        target.touched = RECT{sx, sy, sx + 1, sy + 1};
    }
    target.Finish();
    // The colour asked for, not the one rounded to the pixel format.
    return colour & 0xFFFFFF;
}

bool BitBlt(HDC destination, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop) {
    return Copy(destination, x, y, width, height, source, sourceX, sourceY, width, height, rop);
}

bool StretchBlt(HDC destination, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
                int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop) {
    return Copy(destination, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

// Answers queries about the screen: 1 when filled in, -1 when the set-up turns the query off or
// the buffer does not suit, 0 for another context or an unknown escape. Geometry comes from the
// reported description, whereas drawing uses GetScreenDescription.
int32_t ExtEscape(HDC dc, int32_t escape, int32_t, const void* input, int32_t outputSize, void* output) {
    if (!IsScreenDC(dc)) return 0;
    const SCREEN_SETUP setup = GetScreenSetup();
    const SCREEN_DESCRIPTION reported = GetReportedScreenDescription();
    if (escape == ESCAPE_RAW_FRAME_BUFFER) {
        if (!setup.rawQuery || !output || outputSize < static_cast<int32_t>(sizeof(RAW_FRAME_BUFFER_INFO))) return -1;
        RAW_FRAME_BUFFER_INFO info{};
        info.format = setup.format == SCREEN_FORMAT::RGB565 ? 1 : setup.format == SCREEN_FORMAT::RGB555 ? 2 : 3;
        info.bitsPerPixel = static_cast<uint16_t>(reported.bitsPerPixel);
        info.frame = reported.frame;
        info.xStride = reported.xPitch;
        info.yStride = reported.yPitch;
        info.width = reported.width;
        info.height = reported.height;
        std::memcpy(output, &info, sizeof info);
        return 1;
    }
    if (escape == ESCAPE_GAPI_INFO) {
        if (!setup.gapiQuery || !output || outputSize < static_cast<int32_t>(sizeof(GAPI_INFO_RECORD))) return -1;
        GAPI_INFO_RECORD record;
        // The output buffer is also input here: the caller must have set version to 100 in it. The
        // record is read first and written back whole, so fields not set below keep the caller's
        // values. Copying with memcpy asks no alignment of the buffer.
        std::memcpy(&record, output, sizeof record);
        if (record.version != 100) return -1;
        record.frame = reported.frame;
        record.stride = reported.yPitch;
        record.width = reported.width;
        record.height = reported.height;
        record.bitsPerPixel = reported.bitsPerPixel;
        record.format = static_cast<uint16_t>(GxFormatOfScreen());
        std::memcpy(output, &record, sizeof record);
        return 1;
    }
    (void)input;
    return 0;
}

}  // namespace platform
