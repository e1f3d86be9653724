// COLLATOR: the tables that decide how texts compare, sort and match: the
// collation weights, the character map with its phrase list, the
// separators and removal characters, the word equivalences and the letter
// replacements. One per process (GetCollator), built from the files of
// the "config" folder of the application root; the collation table
// follows the current language. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "basic/kvstring.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"
#include "regional/char_map_table.h"
#include "regional/collation_table.h"
#include "regional/equivalence_table.h"
#include "regional/letter_replacement.h"

class IEVENT_SERVER;
class PROGRAM_DIRECTOR;
struct EMPTY_EVENT_PAYLOAD;

// A collation key: the weights of a text's characters and a closing 0.
using COLLATION_KEY = std::unique_ptr<uint32_t[]>;

// -1, 0 or 1: a null key before every other, then element by element as
// unsigned numbers; a key that ends first sorts first.
int CompareKeys(const uint32_t* a, const uint32_t* b);

class COLLATOR {
public:
    COLLATOR() = default;
    // Drops the subscriptions (forgotten when their server is gone).
    ~COLLATOR();
    COLLATOR(const COLLATOR&) = delete;
    COLLATOR& operator=(const COLLATOR&) = delete;

    // Reads every table from its file in the application root ("app"), in
    // order: "config/removechars.txt"; "config/charmap.txt" with
    // "config/separators.txt"; the global collation table (the file of
    // "interface"."collation_config", cached as "indexer_<name>" while the
    // file's time stamp holds); "config/equivalence.txt" (with
    // "config/equivalence_ext.txt" when "interface"."use_extended_equivalence")
    // and "config/letter_replace.txt"; "interface"."hiragana_katakana".
    // Then ReloadLanguageCollation is registered for the phase LanguageReady
    // and for LANGUAGE_CHANGED_EVENT, both at priority 100. A missing file
    // gives an empty table.
    void Construct();

    // Replaces the collation table with the current language's own
    // "collation.txt"; nothing when "regional"."force_global_collation" is
    // set, there is no current language, its package does not open or has
    // no such file.
    void ReloadLanguageCollation();

    uint32_t Weight(char16_t character) const { return collation_.Weight(character); }
    // The key of the text (taken over): its weights and a closing 0.
    COLLATION_KEY GetKey(WSTRING text) const;
    // -1, 0 or 1 by the weights, position by position; a text that ends
    // first sorts first.
    int Compare(const char16_t* a, const char16_t* b) const;

    const CHAR_MAP& GetCharMap() const { return charMap_.GetMap(); }
    const CHAR_MAP_TABLE& GetCharMapTable() const { return charMap_; }
    const COLLATION_TABLE& GetCollationTable() const { return collation_; }
    const std::u16string& GetSeparators() const { return separators_; }
    const std::u16string& GetRemovalCharacters() const { return removal_; }
    const std::u16string& GetEffectiveSeparators() const { return effectiveSeparators_; }
    const EQUIVALENCE_TABLE& GetEquivalences() const { return equivalences_; }
    const LETTER_REPLACEMENT& GetLetterReplacement() const { return letters_; }
    bool IsHiraganaKatakana() const { return hiraganaKatakana_; }

private:
    void ReadGlobalCollation();
    void OnLanguageChanged(const EMPTY_EVENT_PAYLOAD*);
    void OnLanguageReady();
    void Subscribe();

    CONNECTION_LIST connections_;
    IEVENT_SERVER* eventServer_ = nullptr;
    CALLBACK_HOLDER languageReady_;
    PROGRAM_DIRECTOR* director_ = nullptr;
    CHAR_MAP_TABLE charMap_;
    COLLATION_TABLE collation_;
    std::u16string separators_;
    std::u16string removal_;
    std::u16string effectiveSeparators_;
    bool hiraganaKatakana_ = false;
    EQUIVALENCE_TABLE equivalences_;
    LETTER_REPLACEMENT letters_;
};

// The process's collator, constructed on first use; destroyed at exit.
COLLATOR& GetCollator();
