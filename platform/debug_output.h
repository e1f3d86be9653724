// Debugger output and message boxes. Debugger output goes to stderr as UTF-8
// lines. A message box goes to the installed hook (the display layer installs
// one); without a hook its caption and text are printed to stderr and the
// style's default button is the answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/slots.h"

namespace platform {

// One line of debugger output (a missing line end is added).
void OutputDebugString(const char16_t* text);
void OutputDebugStringUtf8(const char* text);
// Writes the bytes as they are, with write(2) alone: no allocation, no
// lock, so a fault handler can use it.
void OutputFaultText(const char* text, size_t length);

// Message box styles: the buttons (low four bits) and the default button.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;

// Message box answers.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

// Shows a message box through the hook, else prints "caption: text" to
// stderr and answers DefaultMessageBoxAnswer(style). Null texts are empty.
int32_t MessageBox(const char16_t* text, const char16_t* caption, uint32_t style);

// The button a style makes the default (IDOK for an unknown button set).
int32_t DefaultMessageBoxAnswer(uint32_t style);

}  // namespace platform
