// RELEASE_CHECKER: publishes whether the release package on the device is
// intact. Every file that a root hands out for reading, and every archive
// whose directory tree a zip directory fetches, is checked once per run
// against its checksum side file (FILE_CHECKSUMS: ".cks" in mode 1, ".md5"
// otherwise; the mode the checksum store is configured with, MD5 when it is
// off). A file without a side file is not counted.
//
// Models in the system model group "other":
//   "release_package_intact"     false until a check passes; true after
//                                passing checks while none failed; false
//                                for good after a failure
//   "release_package_item_list"  the paths that failed, in order
// Every check fires RELEASECHECKER_CHECK_EVENT with the path and the
// verdict; a failure also fires RELEASECHECKER_FAILED_EVENT. A file under
// the side file's name that has not the side file's size is some other
// format (an update medium's ".md5" list) and is not counted; the first
// one is logged at level 4.
//
// Checks run on the thread that opened the file; the models and events are
// updated on the main thread (posted when there is one).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

#include "basic/kvstring.h"

class BOOL_VALUE_MODEL;
class FILE_STREAM;
class FILESYS_ROOT_BASE;
class RELEASE_ITEM_LIST;

// The payload of RELEASECHECKER_CHECK_EVENT.
struct RELEASECHECKER_CHECK_RECORD {
    WSTRING path;
    bool intact;
};

class RELEASE_CHECKER {
public:
    // The instance, made (and its models published) on first use.
    static RELEASE_CHECKER* Get();
    // The instance, or null when none was made.
    static RELEASE_CHECKER* Find();
    // Destroys the instance (the repository's post-release clean-up);
    // nonzero when there was one.
    static int Destroy();

    ~RELEASE_CHECKER();
    RELEASE_CHECKER(const RELEASE_CHECKER&) = delete;
    RELEASE_CHECKER& operator=(const RELEASE_CHECKER&) = delete;

    // The root has just handed out `opened` for path (open flags and
    // disposition as asked, limit as resolved). Opens for reading are
    // checked: the file is read again through the root; the caller's stream
    // is not touched.
    void CheckOpenedFile(FILESYS_ROOT_BASE& root, const CSTRING& path, uint32_t flags, int32_t disposition,
                         int32_t limit, FILE_STREAM& opened);
    // A zip directory has fetched the tree of the archive that `archive`
    // reads: the device file named by the stream is checked, unless it was
    // checked already when a root opened it. A stream without a device file
    // name is not counted.
    void CheckArchive(FILE_STREAM& archive);

    // The state as the checks left it (the models follow on the main
    // thread).
    bool IsIntact();
    int32_t GetFailureCount();

    BOOL_VALUE_MODEL* GetIntactModel() const { return intactModel_.get(); }
    RELEASE_ITEM_LIST* GetItemListModel() const { return itemList_.get(); }

private:
    RELEASE_CHECKER();

    // Checks path of root once for all the keys given; the first key names
    // the file in the item list.
    void Check(FILESYS_ROOT_BASE& root, const CSTRING& path, int32_t limit, const std::string& key,
               const std::string& nameKey, const WSTRING& shownPath);
    // Whether the keys were new; marks them checked.
    bool Claim(const std::string& key, const std::string& nameKey);
    void Record(const WSTRING& path, bool intact);
    // On the main thread: models and events.
    void Publish(const WSTRING& path, bool intact, bool packageIntact);
    // Publishes the models once the model registry exists.
    void EnsurePublished();
    void PublishModels();

    std::mutex lock_;
    std::unordered_set<std::string> checked_;
    bool anyPassed_ = false;
    bool anyFailed_ = false;
    int32_t failures_ = 0;
    std::unique_ptr<BOOL_VALUE_MODEL> intactModel_;
    std::unique_ptr<RELEASE_ITEM_LIST> itemList_;
    std::atomic<bool> published_{false};
    std::atomic<bool> publishPending_{false};
    std::atomic<bool> foreignLogged_{false};
};
