// A skin whose UI file nests its tags deeper than a description may: the
// program reports the loader error with the file and the line and ends,
// as it does for any UI file the loader rejects, instead of running out
// of stack while it builds the elements.
#include "tests/app/headless/ui_device.h"

#include <string>

namespace deep_ui_run_test {
namespace {

using headless_run::RUN_RESULT;
using headless_run::UI_DEVICE;

// A state showing a layer whose one element nests `levels` elements deep,
// one tag a line; the layer's tag is on line 3.
std::string DeepUi(int levels) {
    std::string ui = "<state main><uselayer L/></state>\n\n<LAYER L>\n";
    for (int i = 0; i < levels; ++i) ui += "<DIV>\n";
    for (int i = 0; i < levels; ++i) ui += "</DIV>\n";
    return ui + "</LAYER>\n";
}

TEST(DeepUiRunTest, ATooDeepUiFileEndsTheProgramWithTheLoaderError) {
    for (const int levels : {8000, 100000}) {
        SCOPED_TRACE(levels);
        UI_DEVICE device(DeepUi(levels));
        const std::string name = "deep" + std::to_string(levels);
        const RUN_RESULT run =
            device.Device().RunWith({"--screenshot", device.Device().Scratch(name + ".bmp")}, name);
        // Ended by the loader, not by a signal.
        EXPECT_NE(run.exitCode, 0u) << run.out << run.err;
        EXPECT_LT(run.exitCode, 128u) << run.out << run.err;
        const std::string log = device.Device().LastRunLog();
        // The layer is level 1; level 257, the 256th DIV, is on line 259.
        EXPECT_NE(log.find("mergebox.ui line 259: tags nested more than 256 levels deep"), std::string::npos)
            << log.substr(0, 4000);
        EXPECT_NE(log.find("Exiting"), std::string::npos) << log.substr(0, 4000);
        EXPECT_EQ(log.find("Switch state to main"), std::string::npos);
        EXPECT_EQ(log.find("Document too large"), std::string::npos);
        EXPECT_LT(log.size(), 100000u);
    }
}

}  // namespace
}  // namespace deep_ui_run_test
