// SPACE_CHANGES: a JOB_SINK that runs nothing and adds up, per space
// checking path, how many bytes the operations handed to it would add or
// free, every file rounded to the path's block size. IsEnough then tells
// whether each path keeps its minimum free bytes plus room for the largest
// single new file: a file being replaced holds its old and its new copy at
// once, whatever order the jobs run in. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/engine/job_sink.h"

class CAPACITY_DATAS;
class FILESYS_ROOT;

class SPACE_CHANGES : public JOB_SINK {
public:
    // capacities are not owned; deviceSide: true for the device, whose
    // files outside every path are charged to the first path, false for the
    // update medium, whose such files are not counted.
    SPACE_CHANGES(CAPACITY_DATAS* capacities, bool deviceSide);

    // Counts the target with the size of fileData (without it, the size the
    // source has now).
    bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                 const FILE_DATA* fileData) override;
    // Credits the file, or every file below the folder, once.
    bool AddDelete(const WSTRING& path, int32_t ignoreErrors) override;
    bool AddWriteFile(const WSTRING& target, const CSTRING& content) override;
    bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) override;
    bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) override;
    bool IsVirtual() override { return true; }

    // Counts a new file of size bytes at path, crediting the file it
    // replaces.
    void AddFile(const WSTRING& path, uint64_t size);
    // The index of the path's entry: the first entry whose path is a
    // prefix of it at a component boundary. -1 when the operation is not
    // counted (update medium); on the device 0 after an error line.
    int32_t FindEntry(const WSTRING& path) const;

    bool IsEnough() const;
    // Logs the changes when the debug switch "log_space_changes" is set.
    void Log() const;

    int64_t GetChange(int32_t entry) const { return changes_[size_t(entry)]; }
    uint64_t GetLargestNewFile(int32_t entry) const;

private:
    // Minus the rounded size of the file at path; 0 when nothing is there,
    // a folder, or a file below a path removed before.
    int64_t ExistingSize(const WSTRING& path, int32_t entry) const;
    void CreditFolder(const WSTRING& folder, int32_t entry);

    FILESYS_ROOT* root_;
    std::vector<int64_t> changes_;
    std::map<int32_t, uint64_t> largestNewFile_;
    CAPACITY_DATAS* capacities_;
    bool deviceSide_;
    std::vector<WSTRING> removedPaths_;
};
