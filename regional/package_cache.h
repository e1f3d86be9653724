// The preload files of package discovery: "lang_key" and "voice_key" hold,
// after the preload manager's header, a 32-bit count of the listed
// packages and one record per package in listing order, little-endian and
// packed (no padding):
//
//   language: is_gro (1), lcid (4), key (8-bit, zero-terminated)
//   voice:    is_gro (1), is_tts (1), engine kind (1), luavoice (1),
//             unit systems (4), lcid (4), key, lang_key, sex (8-bit,
//             zero-terminated), tts_langname (16-bit, zero-terminated)
//
// The files are outside input: every read stays within the file, and a
// read that runs past its end answers false (the caller then rebuilds the
// file). Texts keep at most 1023 characters.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"

class BUFFERED_READER;
class STREAM_HOLDER;
struct HASH128;

namespace package_cache {

constexpr int32_t MAX_TEXT = 1023;

struct LANGUAGE_ENTRY {
    bool isGro = false;
    int32_t lcid = 0;
    CSTRING key;
};

struct VOICE_ENTRY {
    bool isGro = false;
    bool isTts = false;
    uint8_t engineKind = 0;
    bool luaVoice = false;
    uint32_t unitSystems = 0;
    int32_t lcid = 0;
    CSTRING key;
    CSTRING langKey;
    CSTRING sex;
    WSTRING ttsLangName;
};

// False when the file ends first.
[[nodiscard]] bool ReadCount(BUFFERED_READER& reader, uint32_t& count);
[[nodiscard]] bool ReadLanguage(BUFFERED_READER& reader, LANGUAGE_ENTRY& entry);
[[nodiscard]] bool ReadVoice(BUFFERED_READER& reader, VOICE_ENTRY& entry);

// Writes through a preload writer; after the first failed write nothing
// more is written and IsOk stays false. Destroying it completes the file.
class WRITER {
public:
    explicit WRITER(STREAM_HOLDER* holder);
    ~WRITER();
    WRITER(const WRITER&) = delete;
    WRITER& operator=(const WRITER&) = delete;

    bool IsOk() const { return ok_; }
    void WriteCount(uint32_t count);
    void WriteLanguage(const LANGUAGE_ENTRY& entry);
    void WriteVoice(const VOICE_ENTRY& entry);

private:
    void Bytes(const void* data, uint32_t size);
    void Word(uint32_t value);
    void Text(const CSTRING& text);
    void WideText(const WSTRING& text);

    std::unique_ptr<STREAM_HOLDER> holder_;
    bool ok_ = true;
};

// The preload key of a package folder: the content root's fingerprint of
// the folder, each lane then multiplied by 13, 17, 23 and 29 and raised by
// the increment (1 for languages, 5 for voices); the 16 bytes are the
// lanes in order, little-endian.
void MakeKey(HASH128 hash, uint32_t increment, uint8_t digest[16]);

}  // namespace package_cache
