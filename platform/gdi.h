// Drawing through device contexts: the screen's (GetDC of null), a
// window's (GetDC of the window, or BeginPaint) and memory contexts with a
// device-independent bitmap selected. The screen's and the windows'
// contexts draw on the screen memory (screen_memory.h), a window's at the
// window's position and clipped to it; what they draw reaches the shown
// windows' pictures at once. Memory contexts draw into their bitmap.
//
// Only what the display surfaces use is here: 16-bit device-independent
// bitmaps (5-6-5 bit fields or 5-5-5), solid brushes and pens, the black
// stock brush and pen, rectangles, single pixels, plain and stretching
// copies that copy the source unchanged (SRCCOPY, nearest neighbour), and
// the display driver's two frame buffer escapes. Main thread only.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

struct GDIOBJ_TAG;
typedef GDIOBJ_TAG* HGDIOBJ;  // nullptr is "no object"
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HBRUSH;
typedef HGDIOBJ HPEN;

// Raster operation: the destination becomes the source.
constexpr uint32_t SRCCOPY = 0x00CC0020u;

// Stock objects.
constexpr int BLACK_BRUSH = 4;
constexpr int BLACK_PEN = 7;
HGDIOBJ GetStockObject(int index);

// Pen styles.
constexpr int PS_SOLID = 0;

// Bitmap compression: plain RGB (16 bits: 5-5-5) or bit fields.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    uint32_t biSize;  // 40
    int32_t biWidth;
    int32_t biHeight;  // negative: rows top down
    uint16_t biPlanes;  // 1
    uint16_t biBitCount;  // 16
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

// A header followed by the red, green and blue masks (BI_BITFIELDS).
struct BITMAPINFO_MASKS {
    BITMAPINFOHEADER header;
    uint32_t masks[3];
};

// The screen's device context; ReleaseDC(nullptr, dc) gives it back.
HDC GetScreenDC();
bool IsScreenDC(HDC dc);

// A memory context with the 1 × 1 stock bitmap selected; `like` may be
// null or any context. Null when the context is not a device context.
HDC CreateCompatibleDC(HDC like);
// Only memory contexts are deleted; the objects selected into them stay.
bool DeleteDC(HDC dc);

// A 16-bit bitmap whose pixels the caller writes directly through *bits
// (rows of ((width × 2 + 3) & ~3) bytes, top down for a negative height).
// Null (and *bits null) for another depth, a size of 0 or a size too
// large, or masks other than 5-6-5 and 5-5-5.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO_MASKS* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset);

HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);

// Selects a bitmap (memory contexts only), a brush or a pen; answers the
// object of the same kind selected before, null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// False for a stock object, an unknown one, or one selected into a
// context.
bool DeleteObject(HGDIOBJ object);

// Fills the rectangle (right and bottom exclusive) with the brush.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Fills {left, top, right, bottom} with the selected brush and draws its
// outline with the selected pen.
bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Answers the colour set, or -1 (0xFFFFFFFF) outside the context.
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF colour);

// Copies width × height pixels from (sourceX, sourceY) of `source` to (x, y)
// of `destination`; only SRCCOPY.
bool BitBlt(HDC destination, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
            int32_t sourceY, uint32_t rop);
// The same, scaled from sourceWidth × sourceHeight to width × height by the
// nearest source pixel.
bool StretchBlt(HDC destination, int32_t x, int32_t y, int32_t width, int32_t height, HDC source, int32_t sourceX,
                int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop);

// The display driver's escapes on the screen's context; a negative answer
// is a failure, 0 an escape the driver does not know.
constexpr int32_t ESCAPE_GAPI_INFO = 0x00020000;
constexpr int32_t ESCAPE_RAW_FRAME_BUFFER = 0x00020001;
int32_t ExtEscape(HDC dc, int32_t escape, int32_t inputSize, const void* input, int32_t outputSize, void* output);

// The answer of ESCAPE_RAW_FRAME_BUFFER. Formats: 1 5-6-5, 2 5-5-5, 3
// other.
struct RAW_FRAME_BUFFER_INFO {
    uint16_t format;
    uint16_t bitsPerPixel;
    uint8_t* frame;
    int32_t xStride;
    int32_t yStride;
    int32_t width;
    int32_t height;
};

// The answer of ESCAPE_GAPI_INFO; `version` must be 100 when asked.
struct GAPI_INFO_RECORD {
    uint32_t version;
    uint8_t* frame;
    int32_t stride;  // bytes per row
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    uint16_t format;  // GAPI format flags (gapi.h)
};

}  // namespace platform
