// ZIP_DIR_INFO: the directory tree of a zip archive's central directory,
// an object of the object cache (type ZIP_DIR_INFO_CACHE) keyed by the
// archive's file index. Every file maps to the offset of its central
// directory record from the start of the archive.
//
// A tree is built once: from the preload item "zip_dir_info_%x" when that
// matches the archive, else by walking the central directory, after which
// the item is stored for the next start. Each distinct name is kept once;
// a loaded tree keeps all names in one block.
//
// The stored item (after the preload manager's header), little-endian:
//   digest text and a 0 byte; name count N (16-bit); name bytes S (32-bit);
//   the N names, each with a 0 byte; the root node.
//   node: file count F (16-bit), F x {name index (16-bit), value (32-bit)},
//         folder count D (16-bit), D x {name index (16-bit), node}.
// A tree with more than 65,535 names, or a folder with more than 65,535
// files or folders, is served but not stored.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/implementation/cacheobj.h"

class BUFFERED_READER;
class STREAM_HOLDER;
struct HASH128;
struct ZIP_ARCHIVE_RECORD;
struct ZIP_DIR_NODE;

struct ZIP_FILE_ITEM {
    const char* name;  // zero-terminated, in the tree's name store
    uint32_t value;    // offset of the central directory record
};

struct ZIP_FOLDER_ITEM {
    const char* name;
    ZIP_DIR_NODE* node;  // owned by the tree
};

// Both vectors are sorted by ZipNameCompare.
struct ZIP_DIR_NODE {
    ZIP_DIR_NODE() = default;
    ~ZIP_DIR_NODE();
    ZIP_DIR_NODE(const ZIP_DIR_NODE&) = delete;
    ZIP_DIR_NODE& operator=(const ZIP_DIR_NODE&) = delete;

    std::vector<ZIP_FILE_ITEM> files;
    std::vector<ZIP_FOLDER_ITEM> folders;
};

// Names compared byte by byte with ASCII letters folded, then by length.
int ZipNameCompare(const char* a, uint32_t aLength, const char* b, uint32_t bLength);

class ZIP_DIR_INFO : public CACHEOBJ {
public:
    // Paths longer than this are left out of the tree.
    static constexpr uint32_t MAX_NAME = 255;

    ZIP_DIR_INFO();
    ~ZIP_DIR_INFO() override;

    // Trees are freed on any thread.
    bool NeedsMainThread() const override { return false; }

    // The tree of the archive, from its preload item or its central
    // directory (the item is then stored). Never null: an unreadable
    // central directory gives an empty tree ("Failed to read zip dir info").
    static ZIP_DIR_INFO* Build(const ZIP_ARCHIVE_RECORD& archive);
    // The preload item's name and fingerprint for the archive.
    static CSTRING ItemName(const ZIP_ARCHIVE_RECORD& archive);
    static void ItemFingerprint(const ZIP_ARCHIVE_RECORD& archive, uint8_t fingerprint[16]);

    // Adds a path of the central directory: folders for every component
    // before a '/', then the file (none when the path ends with '/'). A
    // file already present keeps its first value.
    void AddPath(const char* path, uint32_t length, uint32_t value);
    // Moves the pooled names into the name table; ends a build.
    void FinishNames();
    // Writes the item; false when nothing was stored (no writer, a short
    // write, or counts beyond 16 bits). The holder is destroyed.
    [[nodiscard]] bool SaveItem(STREAM_HOLDER* writer);
    // Reads an item into this empty tree; false for a bad item (the tree is
    // then empty again).
    [[nodiscard]] bool LoadItem(BUFFERED_READER& reader);

    const ZIP_DIR_NODE& GetRoot() const { return root_; }
    const CSTRING& GetDigest() const { return digest_; }
    void SetDigest(const CSTRING& digest) { digest_ = digest; }
    // Distinct names, and their bytes with terminators.
    uint32_t GetNameCount() const { return nameCount_; }
    uint32_t GetNameBytes() const { return nameBytes_; }
    // Whether the counts fit the item's 16-bit fields.
    bool IsStorable() const;
    // Sets the object size from the tree's memory.
    void UpdateSize();

private:
    struct POOLED {
        const char* text;
        uint32_t length;
    };
    struct POOL_LESS {
        bool operator()(const POOLED& a, const POOLED& b) const;
    };

    const char* Intern(const char* text, uint32_t length);
    void Clear();

    CSTRING digest_;
    ZIP_DIR_NODE root_;
    std::set<POOLED, POOL_LESS> pool_;
    // The name store: one block per name while building, one block for all
    // names after a load.
    std::vector<char*> table_;
    // Names in item order (after FinishNames or a load).
    std::vector<const char*> names_;
    uint32_t nameCount_ = 0;
    uint32_t nameBytes_ = 0;
};
