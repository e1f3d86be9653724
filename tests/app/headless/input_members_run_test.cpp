// The input members in the running program: a date input of the skin's UI
// file takes only what the current date format's mask allows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace input_members_run_test {
namespace {

using namespace headless_run;
using testing_support::CountOf;

// A screenshot run of the fault program with the settings added to
// "sys_sync.txt" and the environment words before the program; its log.
std::string RunUi(const std::string& uiText, const std::string& settings, const std::string& environment) {
    SAMPLE_DEVICE device({}, MERGEBOX_FAULTY_EXE);
    std::filesystem::create_directories(device.Path("mergebox/ovu/800_480/ui"));
    testing_support::WriteFile(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"), uiText);
    device.AppendToSysSync(settings);
    std::vector<std::string> args{"/usr/bin/env", environment};
    std::vector<std::string> program = device.Args("");
    program.back() = "--screenshot";
    program.push_back(device.Scratch("members.bmp"));
    args.insert(args.end(), program.begin(), program.end());
    std::unique_ptr<CHILD> child(new CHILD(args, device.Scratch("members.out"), device.Scratch("members.err")));
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 0u) << run.out << run.err;
    const std::string log = device.LastRunLog();
    EXPECT_NE(log.find("Screenshot written to"), std::string::npos) << log;
    return log;
}

// The date formats of "regional"/"dateformat": 7 is DD.MM.YYYY, 10 is
// MM/DD/YYYY. Each character the mask takes changes the input once.
TEST(InputMembersRunTest, ADateInputTakesOnlyWhatTheDateFormatsMaskAllows) {
    const std::string ui = ReadFile(testing_support::FixturePath("ui/date_input/mergebox.ui"));
    const std::string masked = "VALIDATOR=\"date\"";
    ASSERT_NE(ui.find(masked), std::string::npos);
    std::string plain = ui;
    plain.replace(plain.find(masked), masked.size(), "VALIDATOR=\"none\"");
    const struct {
        const std::string* text;
        int32_t format;
        const char* chars;
        size_t changes;
    } cases[] = {
        {&ui, 7, "3x1.0", 4},     // the letter is refused
        {&ui, 7, "2905", 2},      // a digit where the mask has its full stop
        {&ui, 7, "00", 1},        // day 00 is no date
        {&ui, 10, "13", 1},       // month 13 is no date
        {&plain, 7, "3x1.0", 5},  // no mask: everything is typed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chars) + " format " + std::to_string(c.format));
        const std::string log = RunUi(*c.text, "[regional]\ndateformat = " + std::to_string(c.format) + "\n",
                                      std::string("MERGEBOX_TEST_CHARS_AT_RUNNING=") + c.chars);
        EXPECT_EQ(CountOf(log, "the date changed"), c.changes) << log;
    }
}

}  // namespace

}  // namespace input_members_run_test
