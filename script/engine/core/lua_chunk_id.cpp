/*
 * Builds the printable chunk name in the caller's buffer by appending pieces left to right, with a
 * running length kept in step with the terminator. The first character of the source picks one of
 * three forms.
 */
#include "script/engine/core/lua_chunk_id.h"

#include <cstring>

namespace {

// out receives the pieces in order, always zero-terminated.
void Append(char* out, size_t* length, const char* text, size_t n) {
    std::memcpy(out + *length, text, n);
    *length += n;
    out[*length] = '\0';
}

}  // namespace

void LuaChunkId(char* out, const char* source, size_t size) {
    size_t length = 0;
    out[0] = '\0';
    if (source[0] == '=') {
        const size_t n = std::strlen(source + 1);
        Append(out, &length, source + 1, n < size - 1 ? n : size - 1);
        return;
    }
    if (source[0] == '@') {
        const char* path = source + 1;
        const size_t n = std::strlen(path);
        // With size 60 the room is 52, so a cut path takes 3 + 52 characters and the terminator,
        // 56 in all.
        const size_t room = size - 8;  // the room that " '...' " leaves
        if (n > room) {
            Append(out, &length, "...", 3);
            Append(out, &length, path + (n - room), room);
        } else {
            Append(out, &length, path, n);
        }
        return;
    }
    static const char kOpening[] = "[string \"";
    static const char kClosing[] = "\"]";
    const size_t room = size - 17;  // the room that the frame and "..." leave
    const size_t lineLength = std::strcspn(source, "\n\r");
    // With size 60 the room is 43: a 50-character line keeps its last 43 characters, from offset
    // 7, behind "...".
    const size_t n = lineLength < room ? lineLength : room;
    Append(out, &length, kOpening, sizeof(kOpening) - 1);
    if (source[lineLength] == '\0' && lineLength <= room) {
        Append(out, &length, source, lineLength);
    } else {
        Append(out, &length, "...", 3);
        Append(out, &length, source + (lineLength - n), n);
    }
    Append(out, &length, kClosing, sizeof(kClosing) - 1);
}
