// ZEPHAL: the client of the device library. Created on the first lookup of
// IZEPHAL, it loads the library from the program's folder, checks its
// interface version, binds the exports in groups and hands the library the
// configuration access and the callback blocks. Without a usable library
// every operation answers its failure value.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "drivers/zephal/zephal_config_access.h"
#include "drivers/zephal/zephal_export_table.h"
#include "drivers/zephal/zephal_exports.h"
#include "kvcore/interface/izephal.h"
#include "platform/dynamic_library.h"

class ZEPHAL : public IZEPHAL, public ZEPHAL_CONFIG_ACCESS {
public:
    ZEPHAL();
    ~ZEPHAL() override;
    ZEPHAL(const ZEPHAL&) = delete;
    ZEPHAL& operator=(const ZEPHAL&) = delete;

    // The library's file name in the program's folder, "zephal.so" unless
    // the command line names another. A name with a folder part is refused.
    static void SetLibraryName(const std::string& name);
    static std::string GetLibraryName();
    // The one object while it exists; the library's callbacks reach it here.
    static ZEPHAL* Instance() { return instance_.load(); }

    bool IsAvailable() override { return library_ != nullptr; }
    uint32_t GetSupportFlags() override;
    bool GetDeviceName(WSTRING* name) override;
    bool GetSdCardPath(WSTRING* path) override;
    bool IsRawFrameBufferSupported() override;
    bool GetRawFrameBufferInfo(uint16_t* format, uint16_t* bitsPerPixel, uint8_t** frame, int32_t* xStride,
                               int32_t* yStride, int32_t* width, int32_t* height) override;

    // Whether an export is bound (for the callbacks and tests).
    bool IsBound(zephal::EXPORT which) const { return exports_[which] != nullptr; }

    // Configuration access handed to the library.
    int32_t GetBool(const char16_t* section, const char16_t* key, int32_t fallback) override;
    int32_t GetInt(const char16_t* section, const char16_t* key, int32_t fallback) override;
    uint32_t GetUInt(const char16_t* section, const char16_t* key, uint32_t fallback) override;
    int64_t GetInt64(const char16_t* section, const char16_t* key, int64_t fallback) override;
    int32_t GetString(char16_t* buffer, const char16_t* section, const char16_t* key,
                      const char16_t* fallback) override;
    void SetBool(const char16_t* section, const char16_t* key, int32_t value) override;
    void SetInt(const char16_t* section, const char16_t* key, int32_t value) override;
    void SetUInt(const char16_t* section, const char16_t* key, uint32_t value) override;
    void SetInt64(const char16_t* section, const char16_t* key, uint32_t low, uint32_t high) override;
    void SetString(const char16_t* section, const char16_t* key, const char16_t* text) override;

private:
    // Calls a bound export with the argument types the library declares.
    template <typename... ARGS>
    zephal::STATUS Call(zephal::EXPORT which, ARGS... args) {
        return reinterpret_cast<zephal::STATUS (*)(ARGS...)>(exports_[which])(args...);
    }
    // True when `which` is bound and the library is loaded.
    bool Has(zephal::EXPORT which) const { return library_ != nullptr && exports_[which] != nullptr; }

    void Load();
    // Binds every export of `group`; false (with all of them cleared) when
    // one is missing.
    bool BindGroup(zephal::GROUP group);
    void ClearGroup(zephal::GROUP group);
    // Binds a group whose absence removes `bit`, logging `message` when given.
    void BindOptionalGroup(zephal::GROUP group, uint32_t bit, const char* message);
    bool BindVersion11();
    bool BindVersion12();
    void Unload();
    bool ReadText(zephal::EXPORT which, WSTRING* text, const char* failure);

    static std::atomic<ZEPHAL*> instance_;

    platform::MODULE_HANDLE library_ = nullptr;
    void* exports_[zephal::EXPORT_COUNT] = {};
    uint32_t cachedFlags_ = 0;
    uint32_t removedFlags_ = 0;
};
