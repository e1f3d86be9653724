// LIMITED_FILE_LOG_TARGET: a rotating set of N log files (name_A.ext,
// name_B.ext, ...). Lines go to the current file until it has reached the
// size limit; then the next file in turn is emptied and written.
#pragma once

#include "basic/kvstring.h"
#include "basic/log_sink.h"

#include <cstdint>
#include <vector>

class LIMITED_FILE_LOG_TARGET : public LOG_TARGET {
public:
    // fileCount must lie in 2..26. At construction the existing files
    // count with their sizes, and the one written last becomes the current
    // file; names whose files cannot be read are deleted.
    LIMITED_FILE_LOG_TARGET(int32_t level, const char* filter, const char* fileTemplate, int64_t sizeLimit,
                            int32_t fileCount);

    void Write(const LOG_LINE& line) override;
    // The current file's name.
    const char* GetName() const override;

    // The file names derived from the template: every "\" turned into "/",
    // then directory, "/", base name, "_", 'A' + index, ".", extension.
    static std::vector<CSTRING> MakeFileNames(const char* fileTemplate, int32_t fileCount);

private:
    struct ENTRY {
        CSTRING fileName;
        int64_t bytesWritten;
    };
    std::vector<ENTRY> files_;
    int32_t current_ = 0;
    int64_t sizeLimit_;
};
