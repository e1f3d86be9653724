#include "filesys/file_stream.h"

#include <cstring>
#include <new>

#include "basic/memory_buffer.h"

namespace {

// Units gathered before they are handed to the line.
constexpr int32_t LINE_BLOCK = 4096;

}  // namespace

FILE_STREAM* FILE_STREAM::Clone() { return nullptr; }

bool FILE_STREAM::IsRangeReady(int64_t, uint32_t) { return true; }

uint32_t FILE_STREAM::GetObjectSize() { return sizeof(FILE_STREAM); }

WSTRING FILE_STREAM::GetName() { return WSTRING(); }

int32_t FILE_STREAM::ReadLine(CSTRING& line) { return ReadLineBytewise(line); }

int32_t FILE_STREAM::ReadLineW(WSTRING& line) { return ReadLineUnitwise(line); }

MEMORY_BUFFER* FILE_STREAM::ReadAll(bool terminate) { return ReadAllThroughRead(terminate); }

int32_t FILE_STREAM::ReadLineBytewise(CSTRING& line) {
    char block[LINE_BLOCK];
    int32_t gathered = 0;
    bool handedOver = false;
    bool ended = false;
    for (;;) {
        char byte;
        const int32_t got = Read(&byte, 1);
        if (got < 0) return -2;
        if (got == 0) {
            ended = true;
            break;
        }
        if (byte == '\r') continue;
        if (byte == '\n') break;
        block[gathered++] = byte;
        if (gathered == LINE_BLOCK) {
            if (handedOver) {
                line.AppendChars(block, gathered);
            } else {
                line.AssignChars(block, gathered);
                handedOver = true;
            }
            gathered = 0;
        }
    }
    if (handedOver) {
        line.AppendChars(block, gathered);
    } else {
        line.AssignChars(block, gathered);
    }
    const int32_t length = line.GetLength();
    return ended && length == 0 ? -1 : length;
}

int32_t FILE_STREAM::ReadLineUnitwise(WSTRING& line) {
    char16_t block[LINE_BLOCK];
    int32_t gathered = 0;
    bool handedOver = false;
    bool ended = false;
    for (;;) {
        uint8_t bytes[2];
        int32_t got = Read(bytes, 2);
        if (got == 1) {
            // The second byte of the unit may come in a read of its own.
            const int32_t more = Read(bytes + 1, 1);
            if (more < 0) return -2;
            got += more;
        }
        if (got < 0) return -2;
        if (got < 2) {  // the end of the data (an odd last byte is dropped)
            ended = true;
            break;
        }
        const char16_t unit = static_cast<char16_t>(bytes[0] | (bytes[1] << 8));
        if (unit == u'\r' || unit == 0xFEFF) continue;
        if (unit == u'\n') break;
        block[gathered++] = unit;
        if (gathered == LINE_BLOCK) {
            if (handedOver) {
                line.AppendChars(block, gathered);
            } else {
                line.AssignChars(block, gathered);
                handedOver = true;
            }
            gathered = 0;
        }
    }
    if (handedOver) {
        line.AppendChars(block, gathered);
    } else {
        line.AssignChars(block, gathered);
    }
    const int32_t length = line.GetLength();
    return ended && length == 0 ? -1 : length;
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
