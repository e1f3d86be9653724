// Helpers shared by the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A fresh, empty folder below the system's temporary folder; removed with
// everything in it when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Path of a name inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A fresh temporary folder as the current folder for the object's
// lifetime (for code that writes beside the current folder, as the UI error
// log does); the previous current folder is back afterwards.
class TempCurrentFolder {
public:
    TempCurrentFolder();
    ~TempCurrentFolder();
    TempCurrentFolder(const TempCurrentFolder&) = delete;
    TempCurrentFolder& operator=(const TempCurrentFolder&) = delete;

    const TempDir& folder() const { return folder_; }

private:
    TempDir folder_;
    std::string previous_;
};

// Writes text (bytes) to a file, creating the folders on the way.
void WriteFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when it does not exist.
std::string ReadFile(const std::string& path);
// The text as UTF-16LE bytes, after the byte-order mark FF FE when mark is
// set.
std::string Utf16Le(const std::u16string& text, bool mark = false);
// The folder of the test fixtures (tests/fixtures).
std::string FixturePath(const std::string& relative);
// How often the part stands in the text (overlapping places count).
size_t CountOf(const std::string& text, const std::string& part);
// The 16-bit samples of a PCM WAV file's "data" chunk (none when absent).
std::vector<int16_t> WavSamples(const std::string& wav);

}  // namespace testing_support
