// The screen's screenshot requests ("ui"."__screenshot"): the namer that
// labels the pictures of a script's request with the path it gave, and the
// request itself. Main thread only.
#pragma once

#include "graphics/screenshot_state.h"

#include <cstdint>
#include <string>

class IEVENT_SERVER;

class UI_SCREENSHOT_NAMER : public SCREENSHOT_NAMER {
public:
    UI_SCREENSHOT_NAMER() : SCREENSHOT_NAMER(nullptr, std::u16string()) {}

    void SetPath(const std::string& path) { path_ = path; }
    const std::string& GetPath() const { return path_; }
    int32_t GetCounter() const { return counter_; }

    void Advance() override { ++counter_; }
    // The label: the path, or "<counter>_<path>" once the counter moved.
    std::string GetId() override;

protected:
    // Names without a root of their own land in the "app" root.
    FILESYS_ROOT* DefaultRoot() override;

private:
    int32_t counter_ = 0;
    std::string path_;
};

// Asks the display for a picture (SCREENSHOT_REQUEST_EVENT on the server):
// an empty path with the default namer, else with the namer labelled by
// the path. A path that could leave its folder (absolute, a drive, a ".."
// part) is refused with a log line and asks for nothing. False when
// nothing was asked.
bool RequestUiScreenshot(IEVENT_SERVER* server, UI_SCREENSHOT_NAMER& namer, const std::string& path);
