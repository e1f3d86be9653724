// FILE_SET: the files of one side of an update (the device or the update
// medium), gathered per folder pair, with the side's root, checksum folder
// and dbver folder. ALL_FILE_GROUPS keeps the merged file list of every
// pair. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/engine/file_data.h"
#include "app/engine/file_group.h"
#include "basic/kvstring.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

class JOB_SINK;
class SETTINGS_STORE;
class SYNC_DATA;

// Each DIR_PAIR (by identity) with its file list, in the order gathered.
class ALL_FILE_GROUPS {
public:
    typedef std::vector<std::pair<const DIR_PAIR*, std::unique_ptr<FILE_DATA_LIST>>> PAIR_LISTS;

    // Gathers every group of every pair and merges the groups' lists per
    // pair. False on the first failure (logged); what was entered stays.
    bool Create(const DIR_PAIR_LIST& dirPairs, bool deviceSide);
    // The file list of the pair, or null.
    FILE_DATA_LIST* Find(const DIR_PAIR* pair) const;
    const PAIR_LISTS& GetLists() const { return lists_; }
    void Clear() { lists_.clear(); }

private:
    PAIR_LISTS lists_;
};

class FILE_SET {
public:
    FILE_SET();
    virtual ~FILE_SET();
    FILE_SET(const FILE_SET&) = delete;
    FILE_SET& operator=(const FILE_SET&) = delete;

    virtual bool IsDeviceSide() const = 0;
    virtual void ResetVerification() = 0;
    // Reads checksum_path and dbver_path from the side's section and joins
    // them to root; false (logged) when one is missing.
    virtual bool Init(SETTINGS_STORE& section, const WSTRING& root);

    // Gathers the side's files from the pairs, then resets the
    // verification.
    bool Gather(const DIR_PAIR_LIST& dirPairs);

    const WSTRING& GetRoot() const { return root_; }
    const WSTRING& GetChecksumFolder() const { return checksumFolder_; }
    const WSTRING& GetDbverFolder() const { return dbverFolder_; }
    ALL_FILE_GROUPS& GetGroups() { return groups_; }
    const ALL_FILE_GROUPS& GetGroups() const { return groups_; }

private:
    SERVICE_REF<IFILESYS> fileSystem_;
    WSTRING checksumFolder_;
    ALL_FILE_GROUPS groups_;
    WSTRING root_;
    WSTRING dbverFolder_;
};

class DEVICE_FILE_SET : public FILE_SET {
public:
    bool IsDeviceSide() const override { return true; }
    void ResetVerification() override {}
};

class UPDATE_MEDIA_FILE_SET : public FILE_SET {
public:
    bool IsDeviceSide() const override { return false; }
    void ResetVerification() override { verified_ = false; }

    // The md5 check's kept answer.
    bool IsVerified() const { return verified_; }
    bool IsValid() const { return valid_; }
    void SetVerified(bool verified) { verified_ = verified; }
    void SetValid(bool valid) { valid_ = valid; }

private:
    bool verified_ = false;
    bool valid_ = true;
};

// Moves the list into the pair's list (which takes it whole when it has
// none). False, with "Cannot merge file <%s>" logged, when two entries of
// one name cannot be merged; the new list is destroyed in any case.
bool MergeFileList(std::unique_ptr<FILE_DATA_LIST>& pairList, std::unique_ptr<FILE_DATA_LIST> list);
// Moves the source's files into the target: fails on two content files,
// or on two md5 files or fingerprints of different digests.
bool MergeFileEntry(FILE_ENTRY& target, FILE_ENTRY& source);

typedef std::function<void(FILE_ENTRY& entry, const WSTRING& updateMediaFolder, const WSTRING& deviceFolder)>
    FILE_ENTRY_CALLBACK;
// Every entry of every pair, names in ascending order.
void ForEachEntry(const FILE_SET& fileSet, const FILE_ENTRY_CALLBACK& callback);
// ApplyUpdate of every fingerprint; false at the first false.
bool QueueUpdateJobs(const FILE_SET& fileSet, JOB_SINK& sink);
// StoreStatus of every entry's content, md5 file and fingerprint; a false
// answer skips the rest of that entry. Always true.
bool QueueDeviceFiles(const FILE_SET& fileSet, JOB_SINK& sink);
// Drops the copy instructions of "static_update_keeps_recent" groups whose
// device file carries a later header timestamp than the medium's file.
void DiscardOldFiles(SYNC_DATA& syncData);
