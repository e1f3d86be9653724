// The soft keyboard in the running program: a skin's UI file holds a text
// input and a keyboard layer whose key buttons have hot keys; the program's
// keyboard panel file names that layer. Keys sent to the main window press
// the buttons: a key button types its key into the input in the case the
// modifiers give (the input's capitalisation turns shift on while it is
// empty, the shift button goes on to caps lock and then off), and the
// screenshot shows the typed character. The input becomes the keyboard's
// target as it shows: its ONSELECT runs once and moves a marker layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace soft_keyboard_run_test {
namespace {

using namespace headless_run;
using testing_support::CountOf;

constexpr uint32_t WIDTH = 800;
constexpr uint32_t HEIGHT = 480;

// The pixels of a box of a BMP screenshot (rows bottom up), top row first.
std::string Box(const std::string& picture, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    std::string pixels;
    for (uint32_t row = y; row < y + h; ++row) {
        pixels += picture.substr(54 + size_t(HEIGHT - 1 - row) * WIDTH * 3 + size_t(x) * 3, size_t(w) * 3);
    }
    return pixels;
}

int32_t Count(const std::string& pixels, const std::string& colour) {
    int32_t count = 0;
    for (size_t at = 0; at + 3 <= pixels.size(); at += 3) count += pixels.compare(at, 3, colour) == 0;
    return count;
}

const std::string WHITE("\xff\xff\xff", 3);   // the input's VALUECOLOR
const std::string BLUE("\xff\0\0", 3);          // the marker's COLOR

TEST(SoftKeyboardRunTest, KeyButtonsTypeTheirKeyInTheCaseOfTheModifiers) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    std::filesystem::create_directories(device.Path("mergebox/ovu/800_480/ui"));
    testing_support::WriteFile(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"),
                               ReadFile(testing_support::FixturePath("ui/soft_keyboard/mergebox.ui")));
    testing_support::WriteFile(device.Path("mergebox/keyboard.ini"),
                               ReadFile(testing_support::FixturePath("ui/soft_keyboard/keyboard.ini")));
    const struct {
        const char* keys;
        size_t changes;
    } cases[] = {
        {"", 0},
        {"81", 1},            // key_q with shift: "Q"
        {"112,112,81", 1},    // shift to caps lock, then off: "q"
    };
    std::vector<std::string> inputs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string bmp = device.Scratch("keys.bmp");
        std::vector<std::string> args{"/usr/bin/env", std::string("MERGEBOX_TEST_KEYS_AT_RUNNING=") + c.keys};
        std::vector<std::string> program = device.Args("");
        program.back() = "--screenshot";
        program.push_back(bmp);
        args.insert(args.end(), program.begin(), program.end());
        std::unique_ptr<CHILD> child(new CHILD(args, device.Scratch("keys.out"), device.Scratch("keys.err")));
        const RUN_RESULT run = child->Wait();
        EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
        const std::string log = device.LastRunLog();
        EXPECT_EQ(CountOf(log, "the input changed"), c.changes) << log;
        EXPECT_EQ(CountOf(log, "the input is selected"), 1u) << log;
        const std::string picture = ReadFile(bmp);
        ASSERT_EQ(picture.size(), 54u + WIDTH * 3u * HEIGHT) << log;
        const std::string input = Box(picture, 100, 40, 400, 60);
        EXPECT_EQ(Count(input, WHITE) > 20, c.changes > 0);
        // ONSELECT moved the marker from the left to the right.
        EXPECT_EQ(Count(Box(picture, 0, 400, 100, 80), BLUE), 0);
        EXPECT_EQ(Count(Box(picture, 700, 400, 100, 80), BLUE), 100 * 80);
        // The key buttons show their captions.
        EXPECT_GT(Count(Box(picture, 100, 200, 100, 80), WHITE), 20) << "key_q";
        inputs.push_back(input);
    }
    // Upper and lower case differ on the screen.
    EXPECT_NE(inputs[1], inputs[2]);
}

}  // namespace

}  // namespace soft_keyboard_run_test
