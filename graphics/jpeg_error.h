// The libjpeg error manager both JPEG paths use: the library's standard
// manager with a way back out of the library. The owner installs an error
// exit that logs and then calls LeaveJpeg, which jumps to the point the
// owner marked with setjmp(back); the library's own messages are dropped.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

struct JPEG_ERROR {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// The standard manager with exit as its error exit and no message output;
// the answer is what the library's err field takes.
jpeg_error_mgr* InitJpegError(JPEG_ERROR& error, void (*exit)(j_common_ptr));
// Back to the owner's setjmp; never returns.
[[noreturn]] void LeaveJpeg(j_common_ptr info);
