/*
 * Turns a path into a label on the caller's namer and fires a request event carrying that namer,
 * which later supplies the picture's name through GetId.
 */
#include "ui/screen/ui_screenshot_namer.h"

#include "basic/debug_logger.h"
#include "basic/kvstring.h"
#include "basic/outside_path.h"
#include "filesys/filesys.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"

std::string UI_SCREENSHOT_NAMER::GetId() {
    // SetPath leaves the counter alone, so numbering carries on across paths: after two Advance
    // calls "shots/a" gives "2_shots/a", the number preceding the folder part too.
    if (counter_ == 0) return path_;
    return std::to_string(counter_) + "_" + path_;
}

FILESYS_ROOT* UI_SCREENSHOT_NAMER::DefaultRoot() { return GetStandardRootSlots().app; }

bool RequestUiScreenshot(IEVENT_SERVER* server, UI_SCREENSHOT_NAMER& namer, const std::string& path) {
    SCREENSHOT_REQUEST request;
    // An empty path skips the check and leaves both the namer and request.namer untouched.
    if (!path.empty()) {
        if (!IsSafeRelativePath(CSTRING::ConstructFromChars(path.data(), int32_t(path.size())))) {
            LOG(main, 1, "__screenshot: the path '%s' leaves its folder; no screenshot", path.c_str());
            return false;
        }
        namer.SetPath(path);
        request.namer = &namer;
    }
    if (server == nullptr) return false;
    // The request is a local, so handlers must not keep its address once Fire returns.
    SCREENSHOT_REQUEST_EVENT::Fire(SCREENSHOT_REQUEST_EVENT::GetSignal(server), &request);
    return true;
}
