// OPERATION_LOG_SINK: a JOB_SINK that writes each operation down as one line
// ("copy <source> -> <target> <digest>", "delete <path> <flag>",
// "write <target> <content>", "rename <old> -> <new>") and answers true,
// as a real or a virtual sink.
#pragma once

#include <string>
#include <vector>

#include "app/engine/job_sink.h"
#include "tests/app/engine_test_support.h"

namespace engine_test {

class OPERATION_LOG_SINK : public JOB_SINK {
public:
    explicit OPERATION_LOG_SINK(bool isVirtual = false) : virtual_(isVirtual) {}

    bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& digest, const FILE_DATA*) override {
        ops.push_back("copy " + Narrow(source) + " -> " + Narrow(target) + " " + digest.ToHexString().GetText());
        return true;
    }
    bool AddDelete(const WSTRING& path, int32_t flag) override {
        ops.push_back("delete " + Narrow(path) + " " + std::to_string(flag));
        return true;
    }
    bool AddWriteFile(const WSTRING& target, const CSTRING& content) override {
        ops.push_back("write " + Narrow(target) + " " + std::string(content.GetText(), size_t(content.GetLength())));
        return true;
    }
    bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) override {
        ops.push_back("write " + Narrow(target) + " " + Narrow(content));
        return true;
    }
    bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) override {
        ops.push_back("rename " + Narrow(oldPath) + " -> " + Narrow(newPath));
        return true;
    }
    bool IsVirtual() override { return virtual_; }

    std::vector<std::string> ops;

private:
    bool virtual_;
};

}  // namespace engine_test
