// fuzz-libs: ui_screen
// The soft keyboard's panel files: the ini text (8-bit or UTF-16LE) and
// every [panel] section read into a panel and its languages.
#include "basic/char_map.h"
#include "config/wide_ini_store.h"
#include "tests/fuzz/fuzz_input.h"
#include "ui/screen/keyboard/panel_language_map.h"
#include "ui/screen/keyboard/softkey_panel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WIDE_INI_STORE store(false, false);
    store.Parse(data, size);
    const CHAR_MAP charMap;
    PANEL_LANGUAGE_MAP languages;
    for (uint32_t index = 0;; ++index) {
        INI_GROUP* section = store.FindGroup(u"panel", index);
        if (section == nullptr) break;
        std::unique_ptr<SOFTKEY_PANEL> panel = ReadPanelSection(section, charMap);
        const INI_VALUE* lang = WIDE_INI_STORE::FindKey(section, u"lang", 0);
        if (lang != nullptr && lang->type == INI_ITEM_TEXT) {
            languages.AddLanguages(WSTRING::ConstructFromChars(lang->wideText.data(), int32_t(lang->wideText.size())),
                                   panel->name);
        }
    }
    languages.Install();
    languages.Find("en", WSTRING());
    return 0;
}
