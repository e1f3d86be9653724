// FILE_CHECKSUMS: the checksum side files of saved-state files.
//
// A side file sits beside its file under the file's path followed by
// ".cks" (mode 1) or ".md5" (mode 2), lower-cased. It holds, little-endian,
// an optional generation counter (4 bytes, 1 to 64, when generations are on)
// and the checksum of the content: in mode 1 the length as 32 bits and the
// last 4 bytes, in mode 2 the MD5 digest. With generations on, a file has
// two copies; saves overwrite the older one and loads read the newer one,
// so an interrupted save never costs the last good state.
//
// One process-wide instance, made on first use. Every operation holds its
// lock, so the lazy writer and loaders may call it from any thread. Side
// files are cached per root and path once read or written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "basic/kvstring.h"
#include "filesys/replace_file.h"
#include "platform/critical_section.h"

class FILE_STREAM;
class FILESYS_ROOT_BASE;
class MD5_IMP;
struct SAVE_FILE;

class FILE_CHECKSUMS {
public:
    enum MODE : int32_t { MODE_OFF = 0, MODE_CHECKSUM = 1, MODE_MD5 = 2 };
    // Generations run 1 .. GENERATION_LIMIT and wrap; a difference beyond
    // the window counts as a wrap.
    static constexpr uint32_t GENERATION_LIMIT = 64;
    static constexpr int32_t GENERATION_WINDOW = 32;

    // The process-wide instance, made when missing.
    static FILE_CHECKSUMS* Create();
    // The instance, or null when none was made.
    static FILE_CHECKSUMS* Get();
    // Destroys the instance (the repository's post-release clean-up);
    // nonzero when there was one.
    static int Destroy();

    FILE_CHECKSUMS();
    ~FILE_CHECKSUMS();
    FILE_CHECKSUMS(const FILE_CHECKSUMS&) = delete;
    FILE_CHECKSUMS& operator=(const FILE_CHECKSUMS&) = delete;

    // 0 off, 1 eight-byte checksum, 2 MD5; another value counts as off.
    // A change of mode forgets the cached side files.
    void SetMode(int32_t mode);
    int32_t GetMode();
    // Generations are on when flag is set and the mode is not 0.
    void SetGenerationEnabled(bool flag);
    bool IsGenerationEnabled();
    // ".cks", ".md5" or empty.
    WSTRING GetSideFileExtension();
    // The side file's path of a file (empty in mode 0).
    WSTRING GetSideFilePath(const WSTRING& path);
    // The size of a side file in the current mode (0 in mode 0).
    uint32_t GetSideFileSize();

    // True in mode 0; otherwise whether the side file of path in root
    // loads and holds the checksum of the buffer.
    [[nodiscard]] bool VerifyBuffer(const void* data, uint32_t length, FILESYS_ROOT_BASE* root, const WSTRING& path);
    // As VerifyBuffer for the bytes from the stream's position to its end,
    // read in pieces of STREAM_PIECE bytes, so that a file of any size is
    // checked without holding it in memory. A failed read fails the check.
    [[nodiscard]] bool VerifyStream(FILE_STREAM& stream, FILESYS_ROOT_BASE* root, const WSTRING& path);
    static constexpr uint32_t STREAM_PIECE = 65536;
    // Writes the side file of a buffer just saved: for path, or (empty
    // path) for the record's write target, with the next generation when
    // generations are on. limit goes to the root's open; the side file is
    // flushed as the durability says (that of the file it vouches for).
    // False when the side file could not be written (also in mode 0 or
    // without a root).
    bool Update(SAVE_FILE& file, const void* data, uint32_t length, const WSTRING& path, int32_t limit,
                REPLACE_DURABILITY durability = REPLACE_FLUSHED);

    // Reads the generations of both copies once per record (0 when a copy
    // has no side file).
    void ReadGenerations(SAVE_FILE& file);
    // (the newer generation mod 64) + 1.
    uint32_t NextGeneration(SAVE_FILE& file);
    // With generations on: the older copy becomes the write path.
    void PickWriteTarget(SAVE_FILE& file);
    // With generations on: the newer copy becomes the read path.
    void PickReadTarget(SAVE_FILE& file);
    // Whether copy B counts as the newer one for generations a (copy A)
    // and b (copy B); equal generations make B the newer one.
    static bool IsCopyBNewer(uint32_t a, uint32_t b);

    // Drops the cached side file of path in root.
    void Forget(FILESYS_ROOT_BASE* root, const WSTRING& path);

private:
    struct SIDE_FILE {
        uint32_t generation;
        uint8_t checksum[16];
    };
    typedef std::pair<const FILESYS_ROOT_BASE*, WSTRING> CACHE_KEY;
    struct CACHE_LESS {
        bool operator()(const CACHE_KEY& a, const CACHE_KEY& b) const;
    };

    uint32_t ChecksumSize() const;
    uint32_t SideFileSize() const;
    void ComputeChecksum(const void* data, uint32_t length, uint8_t out[16]);
    // The checksum of the rest of the stream; false when a read fails.
    [[nodiscard]] bool ComputeStreamChecksum(FILE_STREAM& stream, uint8_t out[16]);
    // The cached or freshly read side file of path; false when it is
    // missing or has the wrong size.
    [[nodiscard]] bool LoadSideFile(FILESYS_ROOT_BASE* root, const WSTRING& path, SIDE_FILE* out);

    int32_t mode_ = MODE_OFF;
    bool generations_ = false;
    std::unique_ptr<MD5_IMP> md5_;
    platform::CRITICAL_SECTION lock_;
    std::map<CACHE_KEY, SIDE_FILE, CACHE_LESS> cache_;
};
