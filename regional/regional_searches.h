// REGIONAL_SEARCHES: the searches for languages and voices over the
// regional module's records by LCID, key, command line and by language with
// the configured voice method, the writing back of the chosen language and
// voice into "regional", the LCID equivalence groups of
// "lcid_equivalences", and another language's dictionary for translation.
// The searches inspect records and unload them again as the records say.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "basic/kvstring.h"

class CONFIG_FILE;
class REGIONAL_RECORDS;

class REGIONAL_SEARCHES {
public:
    using LCID_SET = std::set<uint32_t>;

    explicit REGIONAL_SEARCHES(REGIONAL_RECORDS& records);
    ~REGIONAL_SEARCHES();
    REGIONAL_SEARCHES(const REGIONAL_SEARCHES&) = delete;
    REGIONAL_SEARCHES& operator=(const REGIONAL_SEARCHES&) = delete;

    // -1 when nothing matches.
    // The first language of the LCID, or for a value below 256 of that low
    // byte; stops at its match.
    int32_t FindLanguageByLcid(uint32_t lcid);
    // The first language of the key in any letter case; inspects them all.
    int32_t FindLanguageByKey(const CSTRING& key);
    // The option "LCID" of the first received command line that has one
    // (0 when its value is no number), -1 when none has it.
    static int32_t ReadCommandLineLcid();
    int32_t LanguageFromCommandLine();
    // The configured default, else English, else 0.
    int32_t DefaultLanguage();
    // Writes the language (-1: the default) into "regional"; true when it
    // is not the current one.
    bool SelectLanguage(int32_t index);
    // The voice for the language (negative: the current one), English as
    // the fall-back, else 0.
    int32_t VoiceForLanguage(int32_t index);
    // The same without the last fall-back.
    int32_t FindLanguageVoice(int32_t index);
    // Writes the voice's key and path into "regional"; true when it is not
    // the current one.
    bool StoreVoice(int32_t index);
    int32_t FindVoiceByKey(const CSTRING& key);
    // The first voice of exactly that LCID; with equivalents, then the
    // other members of the LCID's equivalence groups.
    int32_t FindVoiceByLcid(uint32_t lcid, bool withEquivalents);
    // The voice for a language key by "regional"."find_voice_method";
    // sex 0 any, 1 male, 2 female.
    int32_t FindVoice(const CSTRING& languageKey, int32_t sex, bool avoidSynthesis);

    // Reads the groups again from "lcid_equivalences", one per key.
    void ReadLcidEquivalences();
    const std::vector<LCID_SET>& GetLcidEquivalences() const { return lcidEquivalences_; }

    // The text through the dictionary of the language of the LCID when that
    // is not the current one and its dictionary has it; false otherwise.
    // The dictionary stays open for the next text of that language.
    bool TranslateWithDictionary(uint32_t lcid, const CSTRING& text, WSTRING& value);
    void CloseAlternativeDictionary();
    int32_t GetAlternativeDictionaryIndex() const { return altIndex_; }

private:
    bool OpenAlternativeDictionary(int32_t index);

    REGIONAL_RECORDS& records_;
    std::vector<LCID_SET> lcidEquivalences_;
    int32_t altIndex_ = -1;
    std::unique_ptr<CONFIG_FILE> altDictionary_;
};
