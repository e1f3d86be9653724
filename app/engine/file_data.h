// FILE_DATA: one file found on the device or on the update medium, and
// FILE_ENTRY, the files of one key name in one folder pair. A file is
// "real" (its bytes count), "md5" (the expected digest of the file named
// without ".md5"), "shadow" (a device file that stands for itself by a
// fingerprint text) or ".stm" (an instruction for the file named without
// ".stm"). The file data never touches files after it is created: it
// describes its operations to a JOB_SINK. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/engine/content_headers.h"
#include "basic/kvstring.h"
#include "filesys/md5_digest.h"

class FILE_ENTRY;
class FILE_STREAM;
class FILESYS_ROOT;
class JOB_SINK;
struct FILE_GROUP;

enum FILE_DATA_KIND : int32_t {
    FILE_DATA_REAL = 0,
    FILE_DATA_SHADOW = 1,
    FILE_DATA_STM = 2,
    FILE_DATA_MD5 = 3,
};

enum STM_PURPOSE : int32_t {
    STM_PURPOSE_SHADOW = 0,
    STM_PURPOSE_DELETE = 1,
    STM_PURPOSE_COPY = 2,
    STM_PURPOSE_INVALID = 3,
};

// Orders names by their 16-bit code units; a prefix comes first.
struct CODE_UNIT_LESS {
    bool operator()(const WSTRING& a, const WSTRING& b) const;
};

typedef std::set<WSTRING, CODE_UNIT_LESS> PATH_SET;
// The file list of one group or pair: key name to entry.
typedef std::map<WSTRING, std::unique_ptr<FILE_ENTRY>, CODE_UNIT_LESS> FILE_DATA_LIST;

// Where GetContentHeaders reads instead of the file itself.
struct HEADER_SOURCE {
    FILESYS_ROOT* root;
    WSTRING path;
};

class FILE_DATA {
public:
    FILE_DATA(FILE_DATA_KIND kind, FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName,
              const FILE_GROUP* group);
    virtual ~FILE_DATA();
    FILE_DATA(const FILE_DATA&) = delete;
    FILE_DATA& operator=(const FILE_DATA&) = delete;

    // Turns the sorted full paths gathered for one group below baseDir
    // into file data; null on failure (logged), and an empty list for an
    // "update_only" group on the device side.
    static std::unique_ptr<FILE_DATA_LIST> CreateFileDataList(const PATH_SET& paths, const FILE_GROUP& group,
                                                             bool deviceSide, const WSTRING& baseDir);

    // Computes the digest of this kind into digest (see the kinds).
    virtual void ComputeDigest() = 0;
    // The jobs that put this device file onto the medium when the device
    // status is stored.
    virtual bool StoreStatus(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) = 0;
    // The jobs of the update for this file; only instructions queue any.
    virtual bool ApplyUpdate(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) = 0;
    // AddDelete of dir + relative name (flag 0).
    virtual bool QueueDelete(JOB_SINK& sink, const WSTRING& dir);
    // AddCopy of sourceDir + relative name to targetDir + targetName, with
    // the stored digest of md5File (may be null) as the expected digest.
    virtual bool QueueCopyAs(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir,
                             const WSTRING& targetName, FILE_DATA* md5File);
    // QueueCopyAs under the file's own relative name.
    virtual bool QueueCopy(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir, FILE_DATA* md5File);
    virtual bool QueueRename(JOB_SINK& sink, const WSTRING& from, const WSTRING& to);
    // "real", "md5", "shadow" or ".stm".
    virtual const char* GetTypeName() const = 0;
    // Hands this object to its place in the entry, which owns it from now
    // on and destroys an object it held there before.
    virtual void AttachTo(FILE_ENTRY& entry) = 0;

    // The digest, computed on first use; logged with the switch log_md5s.
    const MD5_DIGEST& GetDigest();
    // True once the digest has been computed or set.
    bool IsDigestKnown() const { return digestValid_; }
    // The digest once known, else null; neither computes nor logs it.
    const MD5_DIGEST* GetKnownDigest() const { return digestValid_ ? &digest_ : nullptr; }
    // The content header records of the file (or of the override, read
    // once and cached all the same); null when there are none.
    const CONTENT_HEADER_LIST* GetContentHeaders(const HEADER_SOURCE* override = nullptr);

    FILE_DATA_KIND GetKind() const { return kind_; }
    FILE_ENTRY* GetEntry() const { return entry_; }
    void SetEntry(FILE_ENTRY* entry) { entry_ = entry; }
    // The whole length of the file when it was found.
    int64_t GetSize() const { return size_; }
    FILESYS_ROOT* GetRoot() const { return root_; }
    const WSTRING& GetPath() const { return path_; }
    // The path below the group's base folder, beginning with '\'.
    const WSTRING& GetRelativeName() const { return relativeName_; }
    // The relative name; without ".md5" or ".stm" for those kinds.
    const WSTRING& GetKeyName() const { return keyName_; }
    const FILE_GROUP* GetGroup() const { return group_; }

protected:
    // Reads what the kind needs from the open file; false when it cannot
    // be created (logged by the caller).
    virtual bool Load(FILE_STREAM& file);

    void SetSize(int64_t size) { size_ = size; }
    void SetDigest(const MD5_DIGEST& digest);
    // folder + relative name, refused (logged, false) when the result would
    // not lie below the folder.
    bool JoinBelow(const WSTRING& folder, const WSTRING& relative, WSTRING& out) const;

private:
    FILE_ENTRY* entry_ = nullptr;
    int64_t size_ = 0;
    FILESYS_ROOT* root_;
    WSTRING path_;
    WSTRING relativeName_;
    WSTRING keyName_;
    bool headersRead_ = false;
    std::unique_ptr<CONTENT_HEADER_LIST> headers_;
    const FILE_GROUP* group_;
    bool digestValid_ = false;
    MD5_DIGEST digest_;
    FILE_DATA_KIND kind_;
};

class REAL_FILE_DATA : public FILE_DATA {
public:
    REAL_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName, const FILE_GROUP* group);

    void ComputeDigest() override;
    // The file opened for reading; null when it cannot be opened.
    std::unique_ptr<FILE_STREAM> OpenContent() const;
    // The MD5 and zlib's crc32 of what is left of `file`, read through
    // `buffer` (kept by the caller for the next file); known is false and
    // the MD5 empty when `file` is null or a read fails. Touches nothing
    // but the stream, so it may run on any thread.
    struct CONTENT_DIGESTS {
        MD5_DIGEST md5;
        uint32_t crc = 0;
        bool known = false;
    };
    static CONTENT_DIGESTS DigestContent(FILE_STREAM* file, std::vector<uint8_t>& buffer);
    // Takes the digests DigestContent computed for this file elsewhere.
    void AdoptDigests(const CONTENT_DIGESTS& digests);
    // The crc32 of the bytes whose MD5 GetDigest gives; false when it was
    // not taken (the digest not computed, or the file not read whole).
    bool GetContentCrc(uint32_t* crc) const;
    bool StoreStatus(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    bool ApplyUpdate(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    const char* GetTypeName() const override { return "real"; }
    void AttachTo(FILE_ENTRY& entry) override;

protected:
    bool Load(FILE_STREAM& file) override;

private:
    bool crcKnown_ = false;
    uint32_t crc_ = 0;
};

class MD5_FILE_DATA : public FILE_DATA {
public:
    MD5_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName, const FILE_GROUP* group);

    void ComputeDigest() override;
    bool StoreStatus(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    bool ApplyUpdate(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    const char* GetTypeName() const override { return "md5"; }
    void AttachTo(FILE_ENTRY& entry) override;

    // The digest the file holds.
    const MD5_DIGEST& GetStoredDigest() const { return stored_; }

protected:
    bool Load(FILE_STREAM& file) override;

private:
    MD5_DIGEST stored_;
};

class SHADOW_FILE_DATA : public FILE_DATA {
public:
    SHADOW_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName, const FILE_GROUP* group);

    void ComputeDigest() override;
    // AddWriteFile of targetDir + relative name + ".stm" with the fingerprint.
    bool StoreStatus(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    bool ApplyUpdate(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    bool QueueCopy(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir, FILE_DATA* md5File) override;
    const char* GetTypeName() const override { return "shadow"; }
    void AttachTo(FILE_ENTRY& entry) override;

    // "purpose = shadow\nsize = %u\ncontent_id = %u\nheader_id = %u\ntimestamp = %u".
    const CSTRING& GetFingerprint() const { return fingerprint_; }
    static CSTRING FormatFingerprint(uint32_t size, const CONTENT_HEADER_LIST* records);

protected:
    bool Load(FILE_STREAM& file) override;

private:
    CSTRING fingerprint_;
};

class STM_FILE_DATA : public FILE_DATA {
public:
    STM_FILE_DATA(FILESYS_ROOT* root, const WSTRING& path, const WSTRING& relativeName, const FILE_GROUP* group);

    void ComputeDigest() override;
    bool StoreStatus(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    // The main file operation: what the instruction's purpose asks for the
    // device file of its key name (defined with the file replacement).
    bool ApplyUpdate(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) override;
    const char* GetTypeName() const override { return ".stm"; }
    void AttachTo(FILE_ENTRY& entry) override;

    STM_PURPOSE GetPurpose() const { return purpose_; }

protected:
    bool Load(FILE_STREAM& file) override;

private:
    STM_PURPOSE purpose_ = STM_PURPOSE_INVALID;
};

// The files of one key name: the content file, its ".md5" file and its
// fingerprint (a shadow or an instruction). Each may be missing; the entry
// owns what it holds.
class FILE_ENTRY {
public:
    FILE_DATA* GetContent() const { return content_.get(); }
    FILE_DATA* GetMd5() const { return md5_.get(); }
    FILE_DATA* GetFingerprint() const { return fingerprint_.get(); }

    // Each destroys what the place held before; the object's entry becomes
    // this one.
    void SetContent(std::unique_ptr<FILE_DATA> data);
    void SetMd5(std::unique_ptr<FILE_DATA> data);
    void SetFingerprint(std::unique_ptr<FILE_DATA> data);
    // Give the object up to the caller.
    std::unique_ptr<FILE_DATA> TakeContent() { return std::move(content_); }
    std::unique_ptr<FILE_DATA> TakeMd5() { return std::move(md5_); }
    std::unique_ptr<FILE_DATA> TakeFingerprint() { return std::move(fingerprint_); }

private:
    std::unique_ptr<FILE_DATA> content_;
    std::unique_ptr<FILE_DATA> md5_;
    std::unique_ptr<FILE_DATA> fingerprint_;
};
