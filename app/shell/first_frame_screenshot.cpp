/*
 * Saves one presented frame as a picture in a host file. The request is kept in g_job, so
 * SetFirstFrameScreenshot must run before StartFirstFrameScreenshot, which does nothing while the
 * path is empty. The frame observer then writes the file once and, if asked, sets the exit code
 * before it requests the close.
 */
#include "app/shell/first_frame_screenshot.h"

#include <cstdio>

#include "basic/debug_logger.h"
#include "filesys/stream_sink.h"
#include "graphics/gui.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr int32_t JPEG_QUALITY = 80;

// Writes into a host file.
class HOST_FILE_SINK : public STREAM_SINK {
public:
    // The sink only borrows the file; WriteHostFile opens and closes it.
    explicit HOST_FILE_SINK(std::FILE* file) : file_(file) {}
    int32_t GetError() const override { return error_; }
    int32_t Write(const void* data, uint32_t length) override {
        const size_t written = std::fwrite(data, 1, length, file_);
        // The error stays set, so a later complete write cannot hide an earlier short one.
        if (written != length) error_ = 1;
        return static_cast<int32_t>(written);
    }
    bool Flush() override { return std::fflush(file_) == 0; }

private:
    std::FILE* file_;
    int32_t error_ = 0;
};

struct SCREENSHOT_JOB {
    std::string path;
    bool closeWhenWritten = false;
    bool done = false;
};
SCREENSHOT_JOB g_job;

void OnFrame(GUI_IMP* gui, bool presented) {
    if (g_job.done || !presented) return;
    // Set before the writing, so a failed screenshot is not tried again on the next frame.
    g_job.done = true;
    const bool written = WriteScreenshotFile(gui, g_job.path);
    if (written) {
        LOG(main, 3, "Screenshot written to %s", g_job.path.c_str());
    } else {
        LOG(main, 1, "Screenshot to %s failed", g_job.path.c_str());
    }
    if (!g_job.closeWhenWritten) return;
    WIN_APP_MAIN::Get().exitCode = written ? 0 : 1;
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
}

}  // namespace

void StartFirstFrameScreenshot() {
    if (g_job.path.empty()) return;
    SERVICE_REF<IGUI> gui;
    if (!gui.Acquire()) return;
    GUI_IMP* implementation = dynamic_cast<GUI_IMP*>(gui.Get());
    if (implementation == nullptr) return;
    implementation->SetFrameObserver([implementation](ISURFACE*, bool presented) { OnFrame(implementation, presented); });
}

bool WriteScreenshotFile(IGUI* gui, const std::string& path) {
    return WriteHostFile(path,
                         [&](STREAM_SINK* sink) { return gui->CaptureScreenshot(sink, IsJpegName(path), JPEG_QUALITY); });
}

bool WriteHostFile(const std::string& path, const std::function<bool(STREAM_SINK*)>& write) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    HOST_FILE_SINK sink(file);
    bool written = write(&sink);
    // fclose stands first so that the file is closed even after a failed write; it can also report
    // buffered data that could not be written.
    written = std::fclose(file) == 0 && written && sink.GetError() == 0;
    if (!written) std::remove(path.c_str());
    return written;
}

bool IsJpegName(const std::string& path) {
    auto endsWith = [&](const std::string& tail) {
        // The length check keeps the subtraction from wrapping for short names. The comparison is
        // case-sensitive, so "a.JPG" is written as BMP.
        return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
    };
    return endsWith(".jpg") || endsWith(".jpeg");
}

void SetFirstFrameScreenshot(const std::string& path, bool closeWhenWritten) {
    g_job.path = path;
    g_job.closeWhenWritten = closeWhenWritten;
    g_job.done = false;
}
