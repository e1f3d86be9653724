// The normal build's driver of a fuzz target: replays every file of the
// target's seed corpus and of its saved crash inputs through
// LLVMFuzzerTestOneInput, then the empty input and a fixed series of byte
// mutations of the corpus. A crash, a sanitizer report or a hang fails the
// run. It is compiled once; each target's program links it with a small
// generated file that names the target and its folders
// (tests/fuzz/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Defined by the target's generated file.
extern const char* const kFuzzTargetName;
extern const char* const kFuzzCorpusDir;
extern const char* const kFuzzCrashDir;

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
    const std::vector<std::filesystem::path> inputs = InputsOf(kFuzzCorpusDir);
    ASSERT_FALSE(inputs.empty()) << "no seed corpus for " << kFuzzTargetName << " in " << kFuzzCorpusDir;
    Replay(inputs);
}

TEST(FuzzReplay, SavedCrashInputs) { Replay(InputsOf(kFuzzCrashDir)); }

// Bytes that tend to matter to the parsers: quotes, brackets, separators,
// escapes, format conversions, line ends and the extremes.
constexpr char kInterestingBytes[] = "\"'[]{}<>=-;:,.\\/%$*&|#~!\n\r\t 0123456789dsSlxXL\x7f\x80\xfe\xff";

TEST(FuzzReplay, EmptyInputAndSeededMutations) {
    EXPECT_EQ(LLVMFuzzerTestOneInput(nullptr, 0), 0);
    std::vector<std::string> corpus;
    for (const auto& input : InputsOf(kFuzzCorpusDir)) {
        std::ifstream file(input, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(corpus.empty());
    std::mt19937 random(20261214);
    for (int i = 0; i < 1000; ++i) {
        std::string input = corpus[random() % corpus.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const size_t at = random() % input.size();
            switch (random() % 3) {
                case 0: input[at] = kInterestingBytes[random() % (sizeof(kInterestingBytes) - 1)]; break;
                case 1: input.erase(at, 1 + random() % 3); break;
                default: input.insert(at, 1, static_cast<char>(random() % 256)); break;
            }
        }
        SCOPED_TRACE(i);
        ASSERT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
    }
}

}  // namespace
