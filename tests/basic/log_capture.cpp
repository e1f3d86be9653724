#include "tests/basic/log_capture.h"

#include "basic/debug_logger.h"
#include "tests/basic/log_test_support.h"

namespace {

std::vector<CAPTURED_LINE>& Kept() {
    static std::vector<CAPTURED_LINE> kept;
    return kept;
}

// Moves the lines the capture destination received into the kept list.
void Collect() {
    for (const log_test::CAPTURED_LINE& line : log_test::TakeCaptured()) {
        Kept().push_back(CAPTURED_LINE{line.channel, line.level, line.text});
    }
}

}  // namespace

LOG_CAPTURE::LOG_CAPTURE() {
    log_test::RegisterCaptureKind();
    DEBUG_LOGGER::Shutdown();
    log_test::MAP_CONFIG config({{"log_1", "capture,LOG_CAPTURE::5"}});
    DEBUG_LOGGER::Configure(config);
    // The replayed start-up lines are not the test's.
    log_test::TakeCaptured();
    Kept().clear();
}

LOG_CAPTURE::~LOG_CAPTURE() {
    DEBUG_LOGGER::Shutdown();
    log_test::TakeCaptured();
    Kept().clear();
}

std::vector<CAPTURED_LINE> LOG_CAPTURE::Lines() const {
    Collect();
    return Kept();
}

int LOG_CAPTURE::Count(const std::string& part) const {
    int n = 0;
    for (const CAPTURED_LINE& line : Lines()) {
        if (line.text.find(part) != std::string::npos) ++n;
    }
    return n;
}

std::string LOG_CAPTURE::Dump() const {
    std::string all;
    for (const CAPTURED_LINE& line : Lines()) {
        all += line.channel + "/" + std::to_string(line.level) + ": " + line.text + "\n";
    }
    return all;
}
