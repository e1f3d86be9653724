/*
 * Sets up libjpeg error handling that returns to the owner's setjmp instead of ending the process,
 * as the library's standard exit would.
 */
#include "graphics/jpeg_error.h"

namespace {

void DropMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InitJpegError(JPEG_ERROR& error, void (*exit)(j_common_ptr)) {
    jpeg_error_mgr* manager = jpeg_std_error(&error.manager);
    manager->error_exit = exit;
    manager->output_message = DropMessage;
    return manager;
}

// The cast needs manager to stay the first member of JPEG_ERROR.
void LeaveJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JPEG_ERROR*>(info->err)->back, 1); }
