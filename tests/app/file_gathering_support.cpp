/*
 * Backs the gathering tests with configuration objects parsed from text and with stand-alone
 * doubles for the job sink and the header reader. The sink answers true to each Add call, so a
 * walk that stops early did so for a reason of its own. The reader swaps itself in through
 * SetContentHeaderReader and answers from its map.
 */
#include "tests/app/file_gathering_support.h"

#include "basic/stream_encoding.h"
#include "config/config_text_node.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"

namespace engine_test {

// A stream that can't be opened marks the test as failed but still returns an object, one with
// nothing loaded, so callers may dereference the result.
std::unique_ptr<CONFIG_FILE> GATHERING_ENVIRONMENT::LoadConfig(const std::string& devicePath,
                                                               const std::string& text) {
    Write(devicePath, text);
    std::unique_ptr<CONFIG_FILE> file(new CONFIG_FILE(false));
    std::unique_ptr<FILE_STREAM> stream(fileSystem_->GetRoot("root")->Open(
        CSTRING::ConstructCopy(devicePath.c_str()), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    EXPECT_TRUE(stream != nullptr) << devicePath;
    // The encoding is worked out from the same stream before Load starts, since it is an argument
    // of that call.
    if (stream) file->GetTextNode().Load(*stream, DetectStreamEncoding(*stream), nullptr, -1, WSTRING());
    return file;
}

bool RECORDING_SINK::AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                             const FILE_DATA*) {
    calls.push_back("copy " + Narrow(source) + " " + Narrow(target) + " " + expectedDigest.ToHexString().GetText());
    return true;
}

bool RECORDING_SINK::AddDelete(const WSTRING& path, int32_t ignoreErrors) {
    calls.push_back("delete " + Narrow(path) + " " + std::to_string(ignoreErrors));
    return true;
}

bool RECORDING_SINK::AddWriteFile(const WSTRING& target, const CSTRING& content) {
    // The content is appended as a C string, so the line ends at its first zero byte.
    calls.push_back("write " + Narrow(target) + " " + content.GetText());
    return true;
}

bool RECORDING_SINK::AddWriteFileWide(const WSTRING& target, const WSTRING& content) {
    calls.push_back("writew " + Narrow(target) + " " + Narrow(content));
    return true;
}

bool RECORDING_SINK::AddRename(const WSTRING& oldPath, const WSTRING& newPath) {
    calls.push_back("rename " + Narrow(oldPath) + " " + Narrow(newPath));
    return true;
}

// Keeps the reader that was installed before; nested instances must therefore end in reverse order
// of creation.
TEST_HEADER_READER::TEST_HEADER_READER() : previous_(SetContentHeaderReader(this)) {}

TEST_HEADER_READER::~TEST_HEADER_READER() { SetContentHeaderReader(previous_); }

bool TEST_HEADER_READER::ReadFileHeaders(FILESYS_ROOT*, const WSTRING& path, CONTENT_HEADER_LIST& out) {
    // Noted before the lookup, so asked also holds the paths that had no record.
    asked.push_back(Narrow(path));
    auto found = records.find(Narrow(path));
    if (found == records.end()) return false;
    out = found->second;
    return true;
}

bool TEST_HEADER_READER::ReadPackageHeader(FILESYS_ROOT*, const WSTRING& path, CONTENT_HEADER& record) {
    asked.push_back(Narrow(path));
    auto found = records.find(Narrow(path));
    // An empty list counts as no record, because front() needs at least one element.
    if (found == records.end() || found->second.empty()) return false;
    record = found->second.front();
    return true;
}

}  // namespace engine_test
