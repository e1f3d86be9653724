// ILOCALIZATION: translates the program's text keys into the user's
// language.
//
// Two kinds of text, each a list of dictionaries: type 0 the language
// texts of the UI, type 1 the voice texts. A key no dictionary knows is
// learned: its text is the part after the first "~" (the whole key when it
// has none or starts with it), so a pattern key "TIMESPAN~%d min" still
// gives "%d min". Keys can be redirected by aliases ("lang.aliases") and
// replacement pairs are applied to the texts.
//
// Answered texts belong to the service: they stay valid until the
// dictionary holding them is unloaded, and a key answered as its own text
// until the next such answer. Callers copy what they keep. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class ILOCALIZATION : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    enum : int32_t { TYPE_LANGUAGE = 0, TYPE_VOICE = 1 };

    // Loads the dictionaries of the type from the service's own files; the
    // path is not used.
    virtual void Load(const WSTRING& path, int32_t type) = 0;
    // Unload(0), then Unload(1).
    virtual void UnloadAll() = 0;
    // Drops every dictionary of the type; for type 0 also the replacement
    // pairs and the right-to-left flag.
    virtual void Unload(int32_t type) = 0;
    // The group (section) names searched for the type, in order.
    virtual void GetGroupNames(std::vector<CSTRING>& names, int32_t type) = 0;
    // Appends one dictionary per group name, read from the file (root
    // "app"); type 0 also reads "r2l" of its section "config".
    virtual void LoadFile(const WSTRING& path, const std::vector<CSTRING>& groupNames, int32_t type) = 0;
    virtual bool IsRightToLeft() = 0;
    // The text of the key; never null.
    virtual const char16_t* Translate(const char* key, int32_t type) = 0;
    // The low byte of each character of the key is the narrow key.
    virtual const char16_t* Translate(const WSTRING& key, int32_t type) = 0;
    // The text of a key the dictionaries know; else (unless quiet) the miss
    // is logged on "i18n" and the answer is null, or the key itself when
    // "debug"."announce_desc_key" is set. Nothing is learned.
    virtual const char16_t* TranslateOrReport(const char* key, int32_t type, bool quiet) = 0;
    virtual const char16_t* TranslateOrReport(const WSTRING& key, int32_t type) = 0;
    // Every replacement pair applied to the whole text, pair by pair.
    virtual void ApplyReplacements(WSTRING& text) = 0;
    // Replaces the to text of an equal from text, else appends the pair.
    virtual void AddReplacement(const WSTRING& from, const WSTRING& to) = 0;
};
