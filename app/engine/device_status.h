// DEVICE_STATUS: what the device tells a program that prepares update
// media, written as "device_status.ini" into the medium's root when the
// device status is stored: free and total space, capabilities and the
// operating system. Read back from the medium before an update, where
// its capabilities decide how the device checksum is computed.
//
// The file is narrow text without a section header, lines joined by LF,
// no line end after the last line:
//   freesize = <free>
//   totalsize = <total>
//   capabilities="store_md5_files"
//   os_name="..." / os_version="..." / os_build_version="..." (when known)
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"

class CAPACITY_DATAS;
class JOB_SINK;
class SYNC_DATA;

enum DEVICE_CAPABILITY : int32_t {
    DEVICE_CAPABILITY_STORE_MD5_FILES = 1,
};

class DEVICE_STATUS {
public:
    explicit DEVICE_STATUS(SYNC_DATA* syncData = nullptr);
    // Destroys the installed device-information provider.
    ~DEVICE_STATUS();
    DEVICE_STATUS(const DEVICE_STATUS&) = delete;
    DEVICE_STATUS& operator=(const DEVICE_STATUS&) = delete;

    // The file is "device_status.ini" in the root path. Answers true.
    bool SetPath(const WSTRING& rootPath);
    // Takes the sizes of the device's first space checking path, every
    // capability bit, and the operating-system texts of the installed
    // device-information provider. Answers true.
    bool Fill(const CAPACITY_DATAS& deviceCapacities);
    // The file's text from the current values.
    CSTRING BuildText() const;
    // Hands the file to the sink (AddWriteFile); answers true whatever the
    // sink answered.
    bool AddJobs(JOB_SINK* sink);
    // Reads the file at the path: sizes, capabilities (names matched
    // exactly) and nothing else. False, with everything zero, when the file
    // cannot be read.
    bool Read();

    const WSTRING& GetPath() const { return path_; }
    uint64_t GetFreeSize() const { return freeSize_; }
    uint64_t GetTotalSize() const { return totalSize_; }
    int32_t GetCapabilities() const { return capabilities_; }
    bool HasCapability(int32_t bit) const { return (capabilities_ & bit) != 0; }
    void SetSizes(uint64_t freeSize, uint64_t totalSize) {
        freeSize_ = freeSize;
        totalSize_ = totalSize;
    }
    const CSTRING& GetOsName() const { return osName_; }
    const CSTRING& GetOsVersion() const { return osVersion_; }
    const CSTRING& GetOsBuildVersion() const { return osBuildVersion_; }

private:
    struct CAPABILITY {
        int32_t bit;
        CSTRING name;
    };

    WSTRING path_;
    WSTRING unused_;  // emptied with the path
    SYNC_DATA* syncData_;
    uint64_t freeSize_ = 0;
    uint64_t totalSize_ = 0;
    int32_t capabilities_ = 0;
    CSTRING osName_;
    CSTRING osVersion_;
    CSTRING osBuildVersion_;
    std::vector<CAPABILITY> capabilityTable_;
};
