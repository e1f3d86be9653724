// Debug files beside the executable: where the crash notes ("crash.txt")
// and the cache statistics ("cache.txt") go. With a debug-print callback
// installed, output goes to the callback instead of a file.
#pragma once

struct DEBUG_FILE;  // opaque handle

typedef void (*DEBUG_PRINT_CALLBACK)(const char* text);

// Installs the callback (null removes it); answers the previous one.
DEBUG_PRINT_CALLBACK SetDebugPrintCallback(DEBUG_PRINT_CALLBACK callback);

// Opens `name` in the executable's folder, else the bare name; `mode` 1
// appends text, 0 writes a new file. With a callback installed it answers
// a marker that sends the output to the callback. Null on failure.
DEBUG_FILE* OpenFileBesideExe(const char16_t* name, int mode);

// Writes the formatted text (the system's printf format, at most 1023
// characters) to the callback or the file. A null handle writes nothing.
void DebugPrintf(DEBUG_FILE* file, const char* format, ...);

// Closes the file; the callback marker and null are left alone.
void CloseDebugFile(DEBUG_FILE* file);
