/*
 * Writes the camera state as text, one formatted line at a time. Each line is split into bytes by
 * hand, so the file is little-endian whatever the byte order of the machine.
 */
#include "kvcore/implementation/storage/camera_section.h"

#include <cstdint>
#include <vector>

#include "basic/string_format.h"
#include "filesys/stream_sink.h"

namespace {

struct CAMERA_STATE {
    int32_t x = 0;
    int32_t y = 0;
    double zoom = 0.0;
    int32_t tilt = 0;
    int32_t rotation = 0;
    int32_t engine = 0;
};

const CAMERA_STATE g_camera;

// The text's units as little-endian bytes, without a terminating zero.
bool WriteUtf16Le(STREAM_SINK& stream, const WSTRING& text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(text.GetLength()) * 2);
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t unit = text.GetText()[i];
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        // The low byte goes first: 'g' (0x0067) becomes 67 00.
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    // An empty text succeeds without a write; otherwise a short write counts as a failure.
    return size == 0 || stream.Write(bytes.data(), size) == static_cast<int32_t>(size);
}

}  // namespace

bool WriteCameraSection(STREAM_SINK& stream) {
    // The byte-order mark U+FEFF in little-endian order.
    const uint8_t mark[2] = {0xFF, 0xFE};
    bool ok = stream.Write(mark, 2) == 2;
    // The write stands left of `&& ok`, so it is tried even after an earlier failure, while the
    // result stays false once a write has failed. Swapping the operands would skip the remaining
    // lines.
    ok = WriteUtf16Le(stream, WSTRING::ConstructLiteral(u"[camera]\n")) && ok;
    ok = WriteUtf16Le(stream, FormatWString(u"gcx=%d\n", g_camera.x)) && ok;
    ok = WriteUtf16Le(stream, FormatWString(u"gcy=%d\n", g_camera.y)) && ok;
    ok = WriteUtf16Le(stream, FormatWString(u"zoom=%f\n", g_camera.zoom)) && ok;
    ok = WriteUtf16Le(stream, FormatWString(u"tilt=%d\n", g_camera.tilt)) && ok;
    ok = WriteUtf16Le(stream, FormatWString(u"rotation=%d\n", g_camera.rotation)) && ok;
    ok = WriteUtf16Le(stream, FormatWString(u"engine=%d\n", g_camera.engine)) && ok;
    return ok;
}
