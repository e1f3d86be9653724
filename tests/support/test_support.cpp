#include "tests/support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// Names the folder that holds the temporary folders of the processes a test
// program starts; they inherit it through the environment.
const char* const CHILD_FOLDER_VARIABLE = "MERGEBOX_TEST_CHILD_TMP";

std::string MakeFolder(const fs::path& parent, const char* prefix) {
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + parent.string());
    return pattern;
}

// A death test's child often ends with exit or _exit, so its TempDirs (a
// fixture re-run by the "threadsafe" style, or a folder made inside the
// statement) are never destroyed. The test program makes one folder for all
// of them and removes it when it ends.
class CHILD_FOLDER {
public:
    CHILD_FOLDER() {
        if (std::getenv(CHILD_FOLDER_VARIABLE) != nullptr) return;  // a child: the program's folder holds ours
        path_ = MakeFolder(fs::temp_directory_path(), "mergebox-test-children");
        setenv(CHILD_FOLDER_VARIABLE, path_.c_str(), 1);
    }
    ~CHILD_FOLDER() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    CHILD_FOLDER(const CHILD_FOLDER&) = delete;
    CHILD_FOLDER& operator=(const CHILD_FOLDER&) = delete;

    // True in the test program itself (and in a copy of it made by fork).
    bool Owned() const { return !path_.empty(); }

private:
    std::string path_;  // empty in a child
};

const CHILD_FOLDER g_childFolder;

// Where a TempDir goes: the inherited children's folder in a started
// process, else the system's temporary folder.
fs::path TempDirParent() {
    const char* children = std::getenv(CHILD_FOLDER_VARIABLE);
    if (children == nullptr || *children == 0 || g_childFolder.Owned()) return fs::temp_directory_path();
    // A forked child that ended with exit may have removed it already.
    fs::create_directories(children);
    return children;
}

}  // namespace

TempDir::TempDir() : path_(MakeFolder(TempDirParent(), "mergebox-test")) {}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Utf16Le(const std::u16string& text, bool mark) {
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string FixturePath(const std::string& relative) {
    const char* root = std::getenv("MERGEBOX_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/fixtures/" + relative;
}

TempCurrentFolder::TempCurrentFolder() : previous_(std::filesystem::current_path().string()) {
    std::filesystem::current_path(folder_.path());
}

TempCurrentFolder::~TempCurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::vector<int16_t> WavSamples(const std::string& wav) {
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        uint32_t size = 0;
        std::memcpy(&size, wav.data() + at + 4, 4);
        if (wav.compare(at, 4, "data") == 0) {
            const size_t bytes = std::min<size_t>(size, wav.size() - at - 8);
            std::vector<int16_t> samples(bytes / 2);
            if (!samples.empty()) std::memcpy(samples.data(), wav.data() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace testing_support
