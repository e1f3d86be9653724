// SYNC_FIXTURE: a SYNC_DATA prepared from real files: "sys_sync.txt" and
// "sync_files.ini" written to the device, the file groups read, both file
// sets initialised and gathered. The medium's root is \media\update; the
// device checksum folder \dev\checksum, the medium's \media\update\checksum.
// A configuration server with one writable layer serves the engine's
// settings.
#pragma once

#include <memory>
#include <string>

#include "app/engine/sync_data.h"
#include "config/config_file.h"
#include "config/sysconfig.h"
#include "tests/app/file_gathering_support.h"

namespace engine_test {

class SYNC_FIXTURE : public GATHERING_ENVIRONMENT {
protected:
    void SetUp() override;
    void TearDown() override;

    // A setting read through the configuration server.
    void Setting(const std::string& section, const std::string& key, const std::string& value);
    // A fresh SYNC_DATA from the groups text ("sync_files.ini"); false
    // when a step fails.
    bool Prepare(const std::string& groups);
    // The groups of the default layout: \dev\copy (copy, "*.dat" and
    // "*.md5") and \dev\pseudo (pseudocopy, "*.fbl" and "*.md5") with the
    // medium folders "copy" and "pseudo".
    static std::string DefaultGroups();

    std::unique_ptr<SYSCONFIG> config_;
    CONFIG_FILE* settings_ = nullptr;  // owned by the server
    std::unique_ptr<CONFIG_FILE> description_;
    std::unique_ptr<CONFIG_FILE> directory_;
    std::unique_ptr<SYNC_DATA> sync_;
};

}  // namespace engine_test
