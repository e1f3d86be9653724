// Replays the seed corpus of every fuzz target.
#include "tests/fuzz/fuzz_targets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, so it would be replayed as empty input and
// still counted as a seed.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzReplayTest, EveryTargetRunsItsSeedCorpus) {
    for (const fuzz::FUZZ_TARGET_ENTRY& target : fuzz::FUZZ_TARGETS) {
        const std::filesystem::path folder = std::filesystem::path(FUZZ_CORPUS_DIR) / target.name;
        // A missing folder ends the whole test here, before directory_iterator could throw on it;
        // later targets are then not run.
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        int seeds = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            const std::vector<uint8_t> bytes = ReadBytes(entry.path());
            SCOPED_TRACE(entry.path().string());
            target.run(bytes.data(), bytes.size());
            ++seeds;
        }
        EXPECT_GT(seeds, 0) << target.name;
        // Targets must also accept a null pointer with size 0, whatever their seeds hold.
        target.run(nullptr, 0);
    }
}

}  // namespace
