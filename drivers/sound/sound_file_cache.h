// SOUND_FILE_CACHE: short sounds played again and again are read from
// their files once and kept in memory in the object cache under the type
// "SOUND". A cached play gets a read-only stream over the image instead of
// a file stream; the decoders cannot tell the difference. An entry costs
// the file's size plus 74 bytes; the object cache decides how long it
// stays.
//
// Names get ids (0, 1, 2 ... in order of first use) in a map kept both
// ways. A name is known together with its root, so the same name in two
// roots names two files. Under the root "root" a leading '/' or '\' is
// dropped, so "/sounds/a.wav" and "sounds/a.wav" share an entry.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/implementation/cacheobj.h"

class FILE_STREAM;
class FILESYS_ROOT;

// One cached file: its whole image.
class SOUND_CACHE_ENTRY : public CACHEOBJ {
public:
    static constexpr uint32_t COST_OVERHEAD = 74;

    explicit SOUND_CACHE_ENTRY(std::vector<uint8_t> image);
    // Plain memory: freed on any thread.
    bool NeedsMainThread() const override { return false; }
    const uint8_t* GetData() const { return image_.data(); }
    int64_t GetImageSize() const { return static_cast<int64_t>(image_.size()); }

private:
    std::vector<uint8_t> image_;
};

class SOUND_FILE_CACHE : public CACHEOBJ_PROVIDER {
public:
    // Registers the type with the object cache (again at first use when
    // there is none yet).
    SOUND_FILE_CACHE();
    // Unregisters the type, which drops its idle entries.
    ~SOUND_FILE_CACHE() override;

    // A read-only stream over the cached image of name in the root named
    // rootName, with *kind the sound kind of its extension (WAV 3, OGG 1,
    // else 0); null when the file cannot be read or there is no object
    // cache. The stream holds the entry until it is destroyed.
    std::unique_ptr<FILE_STREAM> OpenCachedSoundFile(const WSTRING& name, const CSTRING& rootName, int32_t* kind);

    // The object cache's miss: reads the file of id idLow whole; null,
    // with the notice "SoundName = (...)", when it cannot be opened.
    // extra: the FILESYS_ROOT the name lies in.
    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* extra) override;
    const char* GetName() const override { return "SOUND"; }

    // The id given to the name in that root, or -1 while it has none.
    int32_t FindId(const WSTRING& name, const CSTRING& rootName);

private:
    using KEY = std::pair<std::string, std::u16string>;  // root name, file name

    uint32_t IdOf(const KEY& key);
    bool NameOf(uint32_t id, KEY* key);

    std::mutex mutex_;
    std::map<KEY, uint32_t> ids_;
    std::vector<KEY> names_;  // by id
};
