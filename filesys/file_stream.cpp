#include "filesys/file_stream.h"

#include <cstring>
#include <new>

#include "basic/memory_buffer.h"

namespace {

// Units gathered before they are handed to the line.
constexpr int32_t LINE_BLOCK = 4096;

enum UNIT_RESULT { UNIT_READ, UNIT_SKIP, UNIT_END, UNIT_ERROR };

// Reads units through readUnit up to a line feed or the end, in blocks so
// that the line grows a block at a time. Answers the line's length, -1 at
// the end of the data with nothing read, -2 on a read error.
template <typename UNIT, typename LINE, typename READ_UNIT>
int32_t GatherLine(LINE& line, READ_UNIT readUnit) {
    UNIT block[LINE_BLOCK];
    int32_t gathered = 0;
    bool handedOver = false;
    bool ended = false;
    auto handOver = [&] {
        if (handedOver) {
            line.AppendChars(block, gathered);
        } else {
            line.AssignChars(block, gathered);
            handedOver = true;
        }
        gathered = 0;
    };
    for (;;) {
        UNIT unit = 0;
        const UNIT_RESULT result = readUnit(unit);
        if (result == UNIT_ERROR) return -2;
        if (result == UNIT_END) {
            ended = true;
            break;
        }
        if (result == UNIT_SKIP) continue;
        if (unit == UNIT('\n')) break;
        block[gathered++] = unit;
        if (gathered == LINE_BLOCK) handOver();
    }
    handOver();
    const int32_t length = line.GetLength();
    return ended && length == 0 ? -1 : length;
}

}  // namespace

FILE_STREAM* FILE_STREAM::Clone() { return nullptr; }

bool FILE_STREAM::IsRangeReady(int64_t, uint32_t) { return true; }

uint32_t FILE_STREAM::GetObjectSize() { return sizeof(FILE_STREAM); }

WSTRING FILE_STREAM::GetName() { return WSTRING(); }

int32_t FILE_STREAM::ReadLine(CSTRING& line) { return ReadLineBytewise(line); }

int32_t FILE_STREAM::ReadLineW(WSTRING& line) { return ReadLineUnitwise(line); }

MEMORY_BUFFER* FILE_STREAM::ReadAll(bool terminate) { return ReadAllThroughRead(terminate); }

int32_t FILE_STREAM::ReadLineBytewise(CSTRING& line) {
    return GatherLine<char>(line, [this](char& byte) {
        const int32_t got = Read(&byte, 1);
        if (got < 0) return UNIT_ERROR;
        if (got == 0) return UNIT_END;
        return byte == '\r' ? UNIT_SKIP : UNIT_READ;
    });
}

int32_t FILE_STREAM::ReadLineUnitwise(WSTRING& line) {
    return GatherLine<char16_t>(line, [this](char16_t& unit) {
        uint8_t bytes[2];
        int32_t got = Read(bytes, 2);
        if (got == 1) {
            // The second byte of the unit may come in a read of its own.
            const int32_t more = Read(bytes + 1, 1);
            if (more < 0) return UNIT_ERROR;
            got += more;
        }
        if (got < 0) return UNIT_ERROR;
        if (got < 2) return UNIT_END;  // an odd last byte is dropped
        unit = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
        return unit == u'\r' || unit == 0xFEFF ? UNIT_SKIP : UNIT_READ;
    });
}

MEMORY_BUFFER* FILE_STREAM::ReadAllThroughRead(bool terminate) {
    const int64_t size = GetSize();
    const int64_t position = GetPosition();
    if (size == -1 || position == -1) return nullptr;
    // A position past the end, or a rest that one read cannot count,
    // cannot be read whole.
    if (position > size || size - position > int64_t(INT32_MAX - 2)) return nullptr;
    const uint32_t n = static_cast<uint32_t>(size - position);
    const uint32_t total = terminate ? n + 2 : n;
    MEMORY_BUFFER* buffer = new (std::nothrow) MEMORY_BUFFER(total, nullptr, true, true);
    if (buffer == nullptr) return nullptr;
    if (total != 0 && buffer->GetData() == nullptr) {
        delete buffer;
        return nullptr;
    }
    const int32_t count = n != 0 ? Read(buffer->GetData(), n) : 0;
    if (count < 0 || position + count != size) {
        delete buffer;
        return nullptr;
    }
    if (terminate) {
        buffer->GetData()[n] = 0;
        buffer->GetData()[n + 1] = 0;
    }
    return buffer;
}
