// The device root "/" is a fresh temporary folder while a DEVICE_ROOT
// exists: device paths ("/base/x.txt", or "base/x.txt" alike) name files
// below it.
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace testing_support {

class DEVICE_ROOT {
public:
    DEVICE_ROOT();
    ~DEVICE_ROOT();
    DEVICE_ROOT(const DEVICE_ROOT&) = delete;
    DEVICE_ROOT& operator=(const DEVICE_ROOT&) = delete;

    const std::string& path() const { return dir_.path(); }
    // Host path of a name below the root ('/' separated, no leading '/').
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The host path of a device path.
    std::string Host(const std::string& devicePath) const;
    void Write(const std::string& devicePath, const std::string& bytes) const;
    // Empty when the file does not exist.
    std::string Read(const std::string& devicePath) const;
    bool Exists(const std::string& devicePath) const;
    // Makes the folder and the folders on the way.
    void MakeFolder(const std::string& devicePath) const;

private:
    TempDir dir_;
};

}  // namespace testing_support
