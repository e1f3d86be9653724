// Test tools for the update description and file data: configuration files
// loaded from text, a sink that records what it is told, and a reader
// that hands out content header records by path.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/engine/content_headers.h"
#include "app/engine/job_sink.h"
#include "config/config_file.h"
#include "tests/app/engine_test_support.h"

namespace engine_test {

// The engine environment with configuration files read from text.
class GATHERING_ENVIRONMENT : public ENGINE_ENVIRONMENT {
protected:
    // A configuration file object read from the text, written to the
    // device at devicePath first.
    std::unique_ptr<CONFIG_FILE> LoadConfig(const std::string& devicePath, const std::string& text);
};

// Records every call as one line: "copy <src> <dst> <digest>", "delete
// <path> <flag>", "write <path> <bytes>", "rename <from> <to>".
class RECORDING_SINK : public JOB_SINK {
public:
    bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                 const FILE_DATA* fileData) override;
    bool AddDelete(const WSTRING& path, int32_t ignoreErrors) override;
    bool AddWriteFile(const WSTRING& target, const CSTRING& content) override;
    bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) override;
    bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) override;
    bool IsVirtual() override { return true; }

    std::vector<std::string> calls;
};

// Header records by path (as UTF-8 with '\'), installed while it lives.
class TEST_HEADER_READER : public CONTENT_HEADER_READER {
public:
    TEST_HEADER_READER();
    ~TEST_HEADER_READER() override;
    bool ReadFileHeaders(FILESYS_ROOT* root, const WSTRING& path, CONTENT_HEADER_LIST& records) override;
    bool ReadPackageHeader(FILESYS_ROOT* root, const WSTRING& path, CONTENT_HEADER& record) override;

    std::map<std::string, CONTENT_HEADER_LIST> records;
    std::vector<std::string> asked;

private:
    CONTENT_HEADER_READER* previous_;
};

}  // namespace engine_test
