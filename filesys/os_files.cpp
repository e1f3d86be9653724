/*
 * Carries file operations from the program's string, time and info types over to the platform
 * layer. Paths become UTF-8 system paths, results are converted back, and failures show as an
 * invalid handle, -1, false or null. A set alternate flag makes the file operations give up before
 * the platform is reached. Several path operations pass their failure through LogLinkRefusal,
 * which relies on the platform's last error still being the one from the failed call.
 */
#include "filesys/os_files.h"

#include <new>

#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "filesys/os_path_text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/replace_rename.h"
#include "platform/system_time.h"
#include "platform/utf8_text.h"

std::string ToSystemPath(const WSTRING& path) { return platform::Utf16ToUtf8(path.GetText()); }

// The bytes are taken as they are, with no conversion, so the text must already be in the system's
// encoding.
std::string ToSystemPath(const CSTRING& path) { return std::string(path.GetText()); }

WSTRING FromSystemPath(const std::string& path) {
    return Utf8ToWString(path.c_str(), static_cast<int32_t>(path.size()));
}

// Answers false in every case, so a caller can write "operation || LogLinkRefusal(...)" and still
// return the failure. Call it straight after the failed operation, because another file call in
// between could replace the last error it reads. Errors other than a link refusal are not logged.
bool LogLinkRefusal(const char* operation, const std::string& systemPath) {
    const int error = platform::GetLastFileError();
    if (platform::IsLinkRefusal(error)) {
        LOG(file, 1, "OS::%s refused <%s>: a symbolic link lies on its way", operation, systemPath.c_str());
    }
    return false;
}

namespace {

DATETIMETYPE ToDateTime(uint64_t fileTime) {
    DATETIMETYPE result;
    // A time of -1 marks the result as unset; it remains when the conversion fails, and ToFileTime
    // refuses such a value.
    result.time.value = -1;
    platform::SYSTEM_TIME st;
    if (!platform::FileTimeToSystemTime(fileTime, &st)) return result;
    result.date.Set(st.year, st.month, st.day);
    result.time.Set(st.hour, st.minute, st.second, st.milliseconds);
    return result;
}

bool ToFileTime(const DATETIMETYPE& time, uint64_t* fileTime) {
    const int32_t ms = time.time.value;
    if (ms < 0) return false;
    platform::SYSTEM_TIME st;
    st.year = static_cast<uint16_t>(time.date.GetYear());
    st.month = static_cast<uint16_t>(time.date.GetMonth());
    st.dayOfWeek = 0;
    st.day = static_cast<uint16_t>(time.date.GetDay());
    // The time of day is one count of milliseconds: 45296789 splits into 12 hours, 34 minutes, 56
    // seconds and 789 milliseconds.
    st.hour = static_cast<uint16_t>(ms / 3600000);
    st.minute = static_cast<uint16_t>(ms / 60000 % 60);
    st.second = static_cast<uint16_t>(ms / 1000 % 60);
    st.milliseconds = static_cast<uint16_t>(ms % 1000);
    return platform::SystemTimeToFileTime(st, fileTime);
}

// Null means either that the attributes could not be read or that memory ran out. Otherwise the
// caller receives a new FILE_INFO.
FILE_INFO* InfoOf(const std::string& systemPath) {
    platform::FIND_DATA data;
    if (!platform::GetFileAttributes(systemPath, &data)) return nullptr;
    FILE_INFO* info = new (std::nothrow) FILE_INFO();
    if (info == nullptr) return nullptr;
    info->writable = data.readOnly ? 0 : 1;
    info->directory = data.directory ? 1 : 0;
    info->hidden = data.hidden ? 1 : 0;
    info->size = static_cast<int64_t>(data.size);
    info->created = ToDateTime(data.creationTime);
    info->modified = ToDateTime(data.lastWriteTime);
    return info;
}

}  // namespace

namespace OS {

// The failure is logged here but the handle is still returned, so callers test for INVALID_OS_FILE
// themselves.
OS_FILE_HANDLE OpenFile(const WSTRING& path, int32_t kind, uint32_t access, bool alternate) {
    if (alternate) return INVALID_OS_FILE;
    const std::string systemPath = ToSystemPath(path);
    const OS_FILE_HANDLE handle = platform::OpenFile(systemPath, kind, access);
    if (handle == INVALID_OS_FILE) LogLinkRefusal("OpenFile", systemPath);
    return handle;
}

OS_FILE_HANDLE OpenFile(const CSTRING& path, int32_t kind, uint32_t access, bool alternate) {
    if (alternate) return INVALID_OS_FILE;
    const std::string systemPath = ToSystemPath(path);
    const OS_FILE_HANDLE handle = platform::OpenFile(systemPath, kind, access);
    if (handle == INVALID_OS_FILE) LogLinkRefusal("OpenFile", systemPath);
    return handle;
}

void CloseFile(OS_FILE_HANDLE handle, bool alternate) {
    // An invalid handle is ignored, so cleanup code may pass one whose open failed.
    if (alternate || handle == INVALID_OS_FILE) return;
    platform::CloseFile(handle);
}

// A refused call and a failed read both answer less than 0, but only the failed read is logged. A
// count below the one asked for is passed on as it is, so callers that need every byte must
// compare.
int32_t ReadFile(OS_FILE_HANDLE handle, void* buffer, uint32_t count, bool alternate) {
    if (alternate || handle == INVALID_OS_FILE) return -1;
    const int32_t got = platform::ReadFile(handle, buffer, count);
    if (got < 0) {
        LOG(file, 1, "OS::ReadFile failed. Error code : %u", static_cast<unsigned>(platform::GetLastFileError()));
    }
    return got;
}

int32_t WriteFile(OS_FILE_HANDLE handle, const void* data, uint32_t count, bool alternate) {
    if (alternate || handle == INVALID_OS_FILE) return -1;
    return platform::WriteFile(handle, data, count);
}

// Both offset and result are 64-bit, and -1 stands for a refused call, so test the result before
// using it as a position.
int64_t Seek(OS_FILE_HANDLE handle, int64_t offset, int origin, bool alternate) {
    if (alternate || handle == INVALID_OS_FILE) return -1;
    return platform::SeekFile(handle, offset, origin);
}

int64_t GetFileSize(OS_FILE_HANDLE handle, bool alternate) {
    if (alternate || handle == INVALID_OS_FILE) return -1;
    return platform::GetFileSize(handle);
}

bool SetEndOfFile(OS_FILE_HANDLE handle, bool alternate) {
    if (alternate || handle == INVALID_OS_FILE) return false;
    return platform::TruncateFileHere(handle);
}

bool FlushFile(OS_FILE_HANDLE handle, bool alternate) {
    if (alternate || handle == INVALID_OS_FILE) return false;
    return platform::FlushFile(handle);
}

bool SyncVolume(const CSTRING& folder, bool alternate) {
    return !alternate && platform::SyncFileSystemOf(ToSystemPath(folder));
}

// The paths are converted first and go down in a single call, so there is one answer for the whole
// list and no telling which folder failed.
bool SyncFolders(const std::vector<CSTRING>& folders, bool alternate) {
    if (alternate) return false;
    std::vector<std::string> systemFolders;
    systemFolders.reserve(folders.size());
    for (const CSTRING& folder : folders) systemFolders.push_back(ToSystemPath(folder));
    return platform::SyncFolders(systemFolders);
}

FILE_INFO* GetFileInfo(const WSTRING& path, bool alternate) {
    if (alternate) return nullptr;
    return InfoOf(ToSystemPath(path));
}

FILE_INFO* GetFileInfo(const CSTRING& path, bool alternate) {
    if (alternate) return nullptr;
    return InfoOf(ToSystemPath(path));
}

bool SetFileTimes(const CSTRING& path, const DATETIMETYPE& time, bool alternate, uint32_t which) {
    if (alternate) return false;
    const std::string systemPath = ToSystemPath(path);
    platform::FIND_DATA data;
    // A missing file or an unset time fails here, before the bits are looked at, so even a request
    // for the creation time alone needs an existing file and a valid time.
    if (!platform::GetFileAttributes(systemPath, &data)) return false;
    uint64_t fileTime = 0;
    if (!ToFileTime(time, &fileTime)) return false;
    // The creation time (bit 1) cannot be set on Linux.
    if ((which & 6) == 0) return true;
    // A null pointer stands for a time that was not requested: which 4 passes null and the time,
    // which 6 passes the time twice.
    return platform::SetFileTimes(systemPath, (which & 2) ? &fileTime : nullptr, (which & 4) ? &fileTime : nullptr) ||
           LogLinkRefusal("SetFileTimes", systemPath);
}

bool MoveFile(const CSTRING& from, const CSTRING& to, bool alternate) {
    if (alternate) return false;
    return platform::MoveFile(ToSystemPath(from), ToSystemPath(to)) || LogLinkRefusal("MoveFile", ToSystemPath(to));
}

// Differs from MoveFile in the platform call, which replaces an existing target. In both, a link
// refusal is logged with the target path.
bool MoveFileReplacing(const CSTRING& from, const CSTRING& to, bool alternate) {
    if (alternate) return false;
    return platform::RenameReplacing(ToSystemPath(from), ToSystemPath(to)) ||
           LogLinkRefusal("MoveFileReplacing", ToSystemPath(to));
}

bool DeleteFile(const CSTRING& path, bool alternate) {
    if (alternate) return false;
    return platform::RemoveFile(ToSystemPath(path)) || LogLinkRefusal("DeleteFile", ToSystemPath(path));
}

// This layer keeps no directory state, so attaching and detaching have no effect, and the volume
// queries below answer true without asking the platform.
void AttachDirectory(bool) {}

void DetachDirectory(bool) {}

bool IsVolumeAccessible(bool) { return true; }

bool RefreshVolume() { return true; }

// Touches nothing and answers 0 for every path, so the result says nothing about the file's actual
// permissions.
int32_t MakeWritable(const WSTRING&) { return 0; }

}  // namespace OS
