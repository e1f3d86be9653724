#include "platform/debug_output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/utf8_text.h"

namespace platform {

void OutputFaultText(const char* data, size_t left) {
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // diagnostics never fail their caller
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

namespace {

std::atomic<MESSAGE_BOX_HOOK> messageBoxHook{nullptr};

// One write per line so that lines of several threads do not interleave.
void WriteLine(std::string line) {
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    OutputFaultText(line.data(), line.size());
}

}  // namespace

void OutputDebugString(const char16_t* text) {
    WriteLine(Utf16ToUtf8(text));
}

void OutputDebugStringUtf8(const char* text) {
    WriteLine(text ? text : "");
}

MESSAGE_BOX_HOOK SetMessageBoxHook(MESSAGE_BOX_HOOK hook) {
    return messageBoxHook.exchange(hook);
}

int32_t DefaultMessageBoxAnswer(uint32_t style) {
    // A default button the set does not have falls back to the first.
    static const int32_t buttons[][3] = {
        {IDOK, IDOK, IDOK},               // MB_OK
        {IDOK, IDCANCEL, IDOK},           // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},     // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},          // MB_YESNOCANCEL
        {IDYES, IDNO, IDYES},             // MB_YESNO
        {IDRETRY, IDCANCEL, IDRETRY},     // MB_RETRYCANCEL
    };
    const uint32_t set = style & 0xF;
    if (set > MB_RETRYCANCEL) return IDOK;
    const uint32_t which = (style >> 8) & 0xF;
    return buttons[set][which < 3 ? which : 0];
}

int32_t MessageBox(const char16_t* text, const char16_t* caption, uint32_t style) {
    const char16_t empty[] = {0};
    if (!text) text = empty;
    if (!caption) caption = empty;
    if (MESSAGE_BOX_HOOK hook = messageBoxHook.load()) return hook(text, caption, style);
    WriteLine(Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text));
    return DefaultMessageBoxAnswer(style);
}

}  // namespace platform
