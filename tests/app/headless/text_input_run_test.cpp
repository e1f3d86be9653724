// The text input of a skin's UI file in the running program: characters
// sent to the main window are typed into the input that the first state
// shows (the keyboard's target once its layer shows), run its ONCHANGE
// handler once each and appear in the screenshot in the input's colour;
// the file's CURSOR_VISIBLE=0 keeps the cursor hidden.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace text_input_run_test {
namespace {

using namespace headless_run;

// The pixels of one colour (three bytes, blue first) in the box of an
// 800 x 480 screenshot (BMP rows bottom up).
int32_t ColourInBox(const std::string& picture, const std::string& colour, uint32_t x, uint32_t y, uint32_t w,
                    uint32_t h) {
    auto offset = [](uint32_t column, uint32_t row) { return 54 + size_t(480 - 1 - row) * 800 * 3 + size_t(column) * 3; };
    int32_t count = 0;
    for (uint32_t row = y; row < y + h; ++row) {
        for (uint32_t column = x; column < x + w; ++column) count += picture.substr(offset(column, row), 3) == colour;
    }
    return count;
}

const std::string WHITE("\xff\xff\xff", 3);   // the input's VALUECOLOR
const std::string BLACK("\0\0\0", 3);         // the default cursor's glyph

TEST(TextInputRunTest, CharactersOnTheMainWindowAreTypedIntoTheSkinsInput) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    std::filesystem::create_directories(device.Path("mergebox/ovu/800_480/ui"));
    testing_support::WriteFile(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"),
                               ReadFile(testing_support::FixturePath("ui/text_input/mergebox.ui")));
    const struct {
        const char* chars;
        size_t changes;
        bool shown;
    } cases[] = {
        {"", 0, false},
        {"ab1", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        const std::string bmp = device.Scratch("input.bmp");
        std::vector<std::string> args{"/usr/bin/env", std::string("MERGEBOX_TEST_CHARS_AT_RUNNING=") + c.chars};
        std::vector<std::string> program = device.Args("");
        program.back() = "--screenshot";
        program.push_back(bmp);
        args.insert(args.end(), program.begin(), program.end());
        std::unique_ptr<CHILD> child(new CHILD(args, device.Scratch("input.out"), device.Scratch("input.err")));
        const RUN_RESULT run = child->Wait();
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device.LastRunLog();
        size_t changes = 0;
        for (size_t at = log.find("the input changed"); at != std::string::npos; at = log.find("the input changed", at + 1)) {
            ++changes;
        }
        EXPECT_EQ(changes, c.changes) << log;
        const std::string picture = ReadFile(bmp);
        ASSERT_EQ(picture.size(), 54u + 800u * 3u * 480u) << log;
        EXPECT_EQ(ColourInBox(picture, WHITE, 100, 100, 400, 60) > 50, c.shown);
        // CURSOR_VISIBLE=0 in the file: no cursor, typed or not.
        EXPECT_EQ(ColourInBox(picture, BLACK, 100, 100, 400, 60), 0);
    }
}

}  // namespace

}  // namespace text_input_run_test
