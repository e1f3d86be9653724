/*
 * Sends debug text to an installed callback or to a stdio stream, both behind one opaque handle.
 * The target is settled on opening: the marker if a callback is set, else a stream cast to the
 * handle type. Printing and closing must compare with the marker before they treat the handle as a
 * stream.
 */
#include "kvcore/implementation/debug_file.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "basic/format_engine.h"
#include "basic/kvstring.h"
#include "basic/text_convert.h"
#include "platform/confined_paths.h"
#include "platform/exe_path.h"

namespace {

std::atomic<DEBUG_PRINT_CALLBACK> g_debugPrintCallback{nullptr};

// The handle that stands for "the callback".
char g_callbackMarkerTarget;
// The address of a static of this file cannot be that of an open stream, so the comparison is
// unambiguous.
DEBUG_FILE* CallbackMarker() { return reinterpret_cast<DEBUG_FILE*>(&g_callbackMarkerTarget); }

std::FILE* AsFile(DEBUG_FILE* file) { return reinterpret_cast<std::FILE*>(file); }

}  // namespace

DEBUG_PRINT_CALLBACK SetDebugPrintCallback(DEBUG_PRINT_CALLBACK callback) {
    return g_debugPrintCallback.exchange(callback);
}

DEBUG_FILE* OpenFileBesideExe(const char16_t* name, int mode) {
    if (g_debugPrintCallback.load()) return CallbackMarker();
    if (!name || !*name) return nullptr;
    const CSTRING narrowName = WideToUtf8(name);
    const bool append = mode == 1;
    const std::string folder = platform::GetExecutableFolder();
    if (!folder.empty()) {
        const std::string path = folder + "/" + narrowName.GetText();
        if (std::FILE* file = platform::OpenConfinedStream(path, append)) return reinterpret_cast<DEBUG_FILE*>(file);
    }
    return reinterpret_cast<DEBUG_FILE*>(platform::OpenConfinedStream(narrowName.GetText(), append));
}

void DebugPrintf(DEBUG_FILE* file, const char* format, ...) {
    if (!file || !format) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    const int length = FormatToBufferV(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    if (file == CallbackMarker()) {
        // The callback is looked up for each print, so one installed later gets the text, and
        // after its removal the text is dropped. The local copy keeps test and call on the same
        // pointer.
        if (DEBUG_PRINT_CALLBACK callback = g_debugPrintCallback.load()) callback(text);
        return;
    }
    std::fputs(text, AsFile(file));
}

void CloseDebugFile(DEBUG_FILE* file) {
    if (!file || file == CallbackMarker()) return;
    std::fclose(AsFile(file));
}
