// LOCALIZATION: the implementation "LOCALIZATION" of ILOCALIZATION.
//
// The dictionaries come from three files of the root "app", read with
// case-sensitive sections and keys: "i18n\dictionary.lang" (the language
// texts), "config\english.lang" (their English fallback) and
// "i18n\dictionary.voice" (the voice texts). Each group name gives one
// dictionary per file: the screen size "%d_%d" ("rawdisplay"."screen_x"
// and "screen_y"), "words", and for the language texts the group named by
// "debug"."extra_lang_group". The language texts are thus searched in the
// language file's groups, then the English file's, then the learned keys.
//
// The formatters reach the service through GetLocalization(), set while
// the service exists. Main thread only.
#pragma once

#include "databind/localization/dictionary.h"
#include "databind/localization/text_replacements.h"
#include "kvcore/interface/ilocalization.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class LOCALIZATION : public ILOCALIZATION {
public:
    // A key answered as its own text is cut to this many characters.
    static constexpr int32_t KEY_BUFFER_LENGTH = 511;

    // Becomes the current service; asks for the Startup phase callback
    // (ReadStartupSettings) when a program director exists.
    LOCALIZATION();
    // Stops being the current service, then unloads both types.
    ~LOCALIZATION() override;

    void Load(const WSTRING& path, int32_t type) override;
    void UnloadAll() override;
    void Unload(int32_t type) override;
    void GetGroupNames(std::vector<CSTRING>& names, int32_t type) override;
    void LoadFile(const WSTRING& path, const std::vector<CSTRING>& groupNames, int32_t type) override;
    bool IsRightToLeft() override { return rightToLeft_; }
    const char16_t* Translate(const char* key, int32_t type) override;
    const char16_t* Translate(const WSTRING& key, int32_t type) override;
    const char16_t* TranslateOrReport(const char* key, int32_t type, bool quiet) override;
    const char16_t* TranslateOrReport(const WSTRING& key, int32_t type) override;
    void ApplyReplacements(WSTRING& text) override;
    void AddReplacement(const WSTRING& from, const WSTRING& to) override;

    // The Startup phase's work: reads "debug"."announce_desc_key" and the
    // aliases of "lang.aliases" (each value "from=to"; values that do not
    // split into exactly two parts are ignored).
    void ReadStartupSettings();

    const WSTRING& GetLanguageFile() const { return languageFile_; }
    const WSTRING& GetEnglishFile() const { return englishFile_; }
    const WSTRING& GetVoiceFile() const { return voiceFile_; }

private:
    bool IsLoaded(int32_t type) const { return (type == 0 || type == 1) && loaded_[type]; }
    // The alias of the key, or the key.
    const std::string& Resolve(const std::string& key) const;
    // The text of the key in the dictionaries of the type, or null.
    const char16_t* Search(const std::string& key, int32_t type) const;
    // The key widened into the key buffer (at most KEY_BUFFER_LENGTH
    // characters, terminated).
    const char16_t* AnswerKey(const std::string& key);

    TEXT_REPLACEMENTS replacements_;
    WSTRING languageFile_;
    WSTRING voiceFile_;
    WSTRING englishFile_;
    bool rightToLeft_ = false;
    bool longText_ = false;
    bool loaded_[2] = {false, false};
    bool announceKeys_ = false;
    // The key answered as its own text; the last unit stays 0 and is the
    // empty answer.
    char16_t keyBuffer_[KEY_BUFFER_LENGTH + 2] = {};
    std::map<std::string, std::string> aliases_;
    std::vector<std::unique_ptr<DICTIONARY>> dictionaries_;
    DICTIONARY* learned_[2] = {nullptr, nullptr};
};

// The current localization service, or null while there is none.
LOCALIZATION* GetLocalization();

// The translation of the key (type 0) through the current service; without
// a service the text the key stands for (after the first "~").
std::u16string TranslateKey(const char* key);
