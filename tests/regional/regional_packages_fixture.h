// A fixture for the regional module over packages written as archives or
// folders into the "content" root ("lang" and "voice"), with a recording
// file problem reporter, a recording message-box hook and a controllable
// external regional configuration.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/kvstring.h"
#include "regional/regional_module.h"
#include "tests/regional/regional_test_support.h"

namespace regional_packages {

// What the doubles were told, in order.
struct RECORDED {
    std::vector<int32_t> missingSets;
    std::vector<std::string> boxes;  // "text|caption"
    std::vector<int32_t> languageLcids;
    std::vector<int32_t> voiceLcids;
};
RECORDED& Recorded();

// The external regional configuration double, chosen before the program's
// own: while not active it answers as that one does (nothing imposed,
// nothing recorded); while active it imposes these LCIDs and records what
// it is told.
struct EXTERNAL_SETTINGS {
    bool active = false;
    int32_t languageLcid = -1;
    int32_t voiceLcid = -1;
};
EXTERNAL_SETTINGS& External();

struct VOICE_INFO {
    std::string key;
    std::string langKey;
    int32_t lcid = 1033;
    std::string more;  // further lines of [info]
};

class PackagesTest : public regional_test::RegionalTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The module, made on first use and set up as at Startup.
    REGIONAL_MODULE& Module();
    // Forgets the module (its records leave the roots).
    void DropModule() { module_.reset(); }

    // "lang/<name>" with an "info.ini" of the key and lcid and more files.
    std::string WriteLanguage(const std::string& name, const std::string& key, int32_t lcid,
                              std::vector<std::pair<std::string, std::string>> more = {});
    // "voice/<name>": an archive, or a folder when the name has no point.
    std::string WriteVoice(const std::string& name, const VOICE_INFO& info);
    // A Lua voice (accepted with CSV voices off) for the language key.
    std::string WriteLuaVoice(const std::string& name, const std::string& key, const std::string& langKey,
                              int32_t lcid = 1033);
    // Whether the application root finds the file (a mounted package's).
    bool AppHasFile(const char* path);
    // The paths of the module's records in list order.
    std::vector<std::string> LanguagePaths();
    std::vector<std::string> VoicePaths();
    // The bytes of a preload file after its header (version and digest).
    std::string CachePayload(const char* name);
    void WriteCachePayload(const char* name, const std::string& payload);

    std::unique_ptr<REGIONAL_MODULE> module_;
};

std::string Narrow(const WSTRING& text);

}  // namespace regional_packages
