// The normal build's driver of a fuzz target: replays every file of the
// target's seed corpus and of its saved crash inputs through
// LLVMFuzzerTestOneInput, as one test each. A crash, a sanitizer report or
// a hang fails the run. FUZZ_TARGET_NAME, FUZZ_CORPUS_DIR and
// FUZZ_CRASH_DIR come from tests/fuzz/CMakeLists.txt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> InputsOf(const char* folder) {
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name != ".gitkeep") inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

void Replay(const std::vector<std::filesystem::path>& inputs) {
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.string());
        std::ifstream file(input, std::ios::binary);
        ASSERT_TRUE(file.good());
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

TEST(FuzzReplay, SeedCorpus) {
    const std::vector<std::filesystem::path> inputs = InputsOf(FUZZ_CORPUS_DIR);
    ASSERT_FALSE(inputs.empty()) << "no seed corpus for " FUZZ_TARGET_NAME " in " FUZZ_CORPUS_DIR;
    Replay(inputs);
}

TEST(FuzzReplay, SavedCrashInputs) { Replay(InputsOf(FUZZ_CRASH_DIR)); }

}  // namespace
