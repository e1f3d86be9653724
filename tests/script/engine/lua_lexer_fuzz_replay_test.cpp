// Replays the lexer's fuzz corpus, and byte mutations of it, through the
// fuzz target.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The entry point libFuzzer calls; here the test calls it directly, without the fuzzer's own
// driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> ReadCorpus() {
    const char* top = std::getenv("MERGEBOX_SOURCE_DIR");
    std::vector<std::string> inputs;
    // Without the variable the result is empty, and the size check of the test then fails before
    // corpus[random() % corpus.size()] could divide by zero.
    if (top == nullptr) return inputs;
    const std::filesystem::path folder = std::filesystem::path(top) / "tests/fuzz/corpus/script_lexer";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return inputs;
}

TEST(LuaLexerFuzz, TheCorpusAndItsMutationsLexOrFailCleanly) {
    const std::vector<std::string> corpus = ReadCorpus();
    ASSERT_GE(corpus.size(), 5u);
    for (const std::string& input : corpus) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    // The fixed seed repeats the same random numbers, but inputs are picked by index and the
    // directory order is unspecified, so mutations may differ between machines.
    std::mt19937 random(53);
    const char interesting[] = "\"'[]=-\\\nLx0\r\xff";
    for (int i = 0; i < 3000; ++i) {
        std::string input = corpus[random() % corpus.size()];
        const int edits = 1 + static_cast<int>(random() % 4);
        // An erase can empty the input, and random() % 0 would follow; the loop stops first.
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const size_t at = random() % input.size();
            switch (random() % 3) {
                case 0:
                    // The - 1 leaves out the terminating zero of the literal.
                    input[at] = interesting[random() % (sizeof(interesting) - 1)];
                    break;
                case 1:
                    // Removes one to three bytes; erase stops at the end of the string by itself.
                    input.erase(at, 1 + random() % 3);
                    break;
                default:
                    input.insert(at, 1, static_cast<char>(random() % 256));
                    break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
}

}  // namespace
