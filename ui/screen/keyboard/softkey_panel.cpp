/*
 * Turns one section of a panel description into a SOFTKEY_PANEL and manages the input method
 * borrowed for a panel. ReadPanelSection reads each setting with a default, joins the three groups
 * of keys into one string and derives the search data from it through the caller's CHAR_MAP.
 * PANEL_INPUT_METHOD takes a named IDIME from the repository and gives it back in Reset, so it
 * holds one method at most.
 */
#include "ui/screen/keyboard/softkey_panel.h"

#include <string>

#include "basic/char_map.h"
#include "basic/text_types.h"
#include "config/ini_types.h"
#include "config/wide_ini_store.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/idime.h"

namespace {

const char16_t* const DEFAULT_PHONE_KEYS[10] = {
    u" 0", u".,-?!:()1", u"abc2", u"def3", u"ghi4", u"jkl5", u"mno6", u"pqrs7", u"tuv8", u"wxyz9",
};

// A text key; a missing key, or one holding a number, gives the default.
std::u16string Text(INI_GROUP* section, const char16_t* key, const char16_t* fallback = u"") {
    const INI_VALUE* value = WIDE_INI_STORE::FindKey(section, key, 0);
    if (value == nullptr || value->type != INI_ITEM_TEXT) return fallback;
    return value->wideText;
}

// A number key; a missing key, or one holding a text, gives the default.
int32_t Number(INI_GROUP* section, const char16_t* key, int32_t fallback) {
    const INI_VALUE* value = WIDE_INI_STORE::FindKey(section, key, 0);
    return value != nullptr && value->IsInt() ? value->integer : fallback;
}

// Any other text, or a missing key, sets neither candidate flag.
uint8_t CandidateMode(const std::u16string& mode) {
    if (mode == u"dynamic") return SOFTKEY_PANEL::CANDIDATES_DYNAMIC;
    if (mode == u"static") return SOFTKEY_PANEL::CANDIDATES_STATIC;
    return 0;
}

// Punctuation such as ',' or '?' takes no part, so those keys have no search character.
bool TakesPartInSearches(char16_t c) {
    return c == u' ' || c == u'\'' || c == u'-' || c == u'.' || c == u'/' || (c >= u'0' && c <= u'9') ||
           (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x00C0;
}

}  // namespace

bool PANEL_INPUT_METHOD::Acquire(const char* implementationName) {
    // The previous method goes back first, even when the new one then cannot be found; after a
    // false result none is held.
    Reset();
    REPOSITORY* repository = GetRepository();
    if (repository == nullptr) return false;
    method_ = static_cast<IDIME*>(repository->GetServiceByNames(IDIME::NAME().text, implementationName));
    return method_ != nullptr;
}

void PANEL_INPUT_METHOD::Reset() {
    if (method_ == nullptr) return;
    IDIME* method = method_;
    // The member is cleared before the calls below, so a Reset reached from within Detach returns
    // at once. Detach precedes the release because the method must let go of its text target while
    // the pointer is still valid.
    method_ = nullptr;
    method->Detach();
    if (REPOSITORY* repository = GetRepository()) repository->ReleaseService(IDIME::NAME(), method);
}

char16_t PanelSearchKey(char16_t character, const CHAR_MAP& charMap) {
    return TakesPartInSearches(character) ? charMap.MapChar(character) : EMPTY_KEY;
}

std::unique_ptr<SOFTKEY_PANEL> ReadPanelSection(INI_GROUP* section, const CHAR_MAP& charMap) {
    auto panel = std::make_unique<SOFTKEY_PANEL>();
    panel->name = FromStd(Text(section, u"name"));
    panel->layout = FromStd(Text(section, u"layout"));
    panel->layer = FromStd(WideToLatin1(Text(section, u"layer")));
    panel->shiftLabel = FromStd(Text(section, u"shiftlabel"));
    panel->altLabel = FromStd(Text(section, u"altlabel"));
    panel->label = FromStd(Text(section, u"label"));
    panel->type = Number(section, u"type", 0);
    // Smart keys are on unless the section gives a number other than 1.
    if (Number(section, u"smartkeys", 1) == 1) panel->flags |= SOFTKEY_PANEL::SMART_KEYS;
    panel->inputMethodName = FromStd(Text(section, u"ime"));
    panel->inputMethodParam = FromStd(Text(section, u"ime_param"));
    panel->icon = FromStd(Text(section, u"icon"));
    panel->flags |= CandidateMode(Text(section, u"candidates"));
    // Just the lowest bit counts here and for "hide": 1 and 3 set the flag, 0 and 2 do not.
    if (Number(section, u"r2l", 0) & 1) panel->flags |= SOFTKEY_PANEL::RIGHT_TO_LEFT;
    if (Number(section, u"hide", 0) & 1) panel->flags |= SOFTKEY_PANEL::HIDDEN;
    panel->offset = Number(section, u"offset", 0);

    const std::u16string plain = Text(section, u"keys");
    const std::u16string shift = Text(section, u"shiftkeys");
    const std::u16string alt = Text(section, u"altkeys");
    // The order plain, shift, alt is what gives the counts their meaning: "ab", "AB" and "1" join
    // to "abAB1" with counts 2, 2 and 1, so the alt keys start at index 4.
    const std::u16string keys = plain + shift + alt;
    panel->keys = FromStd(keys);
    panel->plainCount = int32_t(plain.size());
    panel->shiftCount = int32_t(shift.size());
    panel->altCount = int32_t(alt.size());
    panel->count = int32_t(keys.size());
    panel->availability.assign(keys.size(), 1);

    // One place per key, so an index into keys also fits searchKeys; keys outside searches keep
    // EMPTY_KEY.
    std::u16string searchKeys(keys.size(), EMPTY_KEY);
    std::u16string searchChars;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!TakesPartInSearches(keys[i])) continue;
        const char16_t key = PanelSearchKey(keys[i], charMap);
        searchKeys[i] = key;
        // Each search character is listed once: if the map turns both 'a' and 'A' into 'a', the
        // keys "aA" give the search keys "aa" but the search characters "a".
        if (searchChars.find(key) == std::u16string::npos) searchChars.push_back(key);
    }
    panel->searchKeys = FromStd(searchKeys);
    panel->searchChars = FromStd(searchChars);

    for (int digit = 0; digit < 10; ++digit) {
        // Digit 3 reads "phonekey_3" and falls back to "def3", the entry at the same index of the
        // defaults.
        const std::u16string key = u"phonekey_" + std::u16string(1, char16_t(u'0' + digit));
        panel->phoneKeys[digit] = FromStd(Text(section, key.c_str(), DEFAULT_PHONE_KEYS[digit]));
    }
    return panel;
}
