// Screenshot requests of the UI: the event each path asks for, and the
// namer's label.
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/callback_holder.h"
#include "ui/screen/ui_screenshot_namer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_screenshot_namer_test {
namespace {

// Values copied out of a request during the callback, so the checks do not depend on the request
// afterwards. The namer is kept for its address only.
struct SEEN_REQUEST {
    SCREENSHOT_NAMER* namer;
    bool emptyName;
    uint8_t flag;
};

class RequestRecorder {
public:
    explicit RequestRecorder(IEVENT_SERVER* server) {
        // The callback holds the recorder's address, so a recorder must stay where it was made.
        SCREENSHOT_REQUEST_EVENT::Connect(server, &holder_, NewCallback(this, &RequestRecorder::On), nullptr, 100);
    }
    // Ends the connection before the list that the callback writes to is destroyed.
    ~RequestRecorder() { holder_.Reset(0); }
    std::vector<SEEN_REQUEST> seen;

private:
    void On(const SCREENSHOT_REQUEST* request) {
        seen.push_back({request->namer, request->fileName.GetLength() == 0, request->flag});
    }
    CALLBACK_HOLDER holder_;
};

TEST(UiScreenshotNamerTest, RequestsCarryTheNamerOnlyForAPath) {
    // Declared before the recorder and so destroyed after it, which lets the recorder disconnect
    // from a living server.
    EVENT_SERVER events;
    RequestRecorder recorder(&events);
    UI_SCREENSHOT_NAMER namer;

    EXPECT_TRUE(RequestUiScreenshot(&events, namer, ""));
    EXPECT_TRUE(RequestUiScreenshot(&events, namer, "shots/menu"));
    ASSERT_EQ(recorder.seen.size(), 2u);
    // An empty path still sends a request, but without the namer.
    EXPECT_EQ(recorder.seen[0].namer, nullptr);
    EXPECT_EQ(recorder.seen[1].namer, &namer);
    for (const SEEN_REQUEST& request : recorder.seen) {
        EXPECT_TRUE(request.emptyName);
        EXPECT_EQ(request.flag, 1);
    }
}

TEST(UiScreenshotNamerTest, PathsThatLeaveTheirFolderAskForNothing) {
    EVENT_SERVER events;
    RequestRecorder recorder(&events);
    UI_SCREENSHOT_NAMER namer;
    // Set beforehand so that the last check can tell a refused path from one that was stored and
    // then refused.
    namer.SetPath("kept");
    for (const char* path : {"../up", "shots/../../up", "/etc/x", "\\root", "C:x", "C:\\x"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(RequestUiScreenshot(&events, namer, path));
    }
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(namer.GetPath(), "kept");
}

TEST(UiScreenshotNamerTest, TheLabelIsThePathThenNumbered) {
    UI_SCREENSHOT_NAMER namer;
    namer.SetPath("menu");
    EXPECT_EQ(namer.GetId(), "menu");
    // Two steps give the prefix "2_"; before the first step the label is the bare path.
    namer.Advance();
    namer.Advance();
    EXPECT_EQ(namer.GetId(), "2_menu");
}

}  // namespace
}  // namespace ui_screenshot_namer_test
