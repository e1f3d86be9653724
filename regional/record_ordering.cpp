// The order in which the lists show the languages and the voices: the
// configured language order first, then names or the voice sort chain.
// Duplicates of a key and packages that cannot be read leave the lists.
// Each list is ordered once per loading.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/text_split.h"
#include "basic/text_types.h"
#include "config/config_getters.h"
#include "regional/regional_module.h"
#include "regional/slots.h"

namespace {

constexpr int32_t UNLISTED = INT32_MAX;

// "regional"."lang_order" split at ",", empty parts dropped, each
// character cut to its low 8 bits.
std::vector<std::string> LanguageOrder() {
    std::vector<std::string> parts;
    for (const std::u16string& part : SplitAtAnyOf(ToStd(GetConfigString("regional", "lang_order")), u",")) {
        parts.push_back(WideToLatin1(part));
    }
    return parts;
}

// The last position of the key in the order, UNLISTED when absent.
int32_t OrderIndex(const std::vector<std::string>& order, const std::string& key) {
    int32_t index = UNLISTED;
    for (size_t j = 0; j < order.size(); ++j) {
        if (order[j] == key) index = static_cast<int32_t>(j);
    }
    return index;
}

int Sign(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Collation keys as zero-terminated 32-bit sequences; an absent key first.
int CompareKeys(const uint32_t* a, const uint32_t* b) {
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

int CompareNoCase(const CSTRING& a, const CSTRING& b) { return Sign(a.CompareNoCase(b.GetText())); }

int CompareOrder(int32_t a, int32_t b) { return Sign(int64_t(a) - int64_t(b)); }

int CompareLanguages(LANGUAGE_RECORD& a, LANGUAGE_RECORD& b) {
    if (int c = CompareOrder(a.GetOrderIndex(), b.GetOrderIndex())) return c;
    return CompareKeys(a.GetNameKey(), b.GetNameKey());
}

using VOICE_COMPARISON = std::function<int(VOICE_RECORD&, VOICE_RECORD&)>;

int CompareLanguageName(VOICE_RECORD& a, VOICE_RECORD& b) {
    return CompareKeys(a.GetLanguageNameKey(), b.GetLanguageNameKey());
}
int CompareLanguageKey(VOICE_RECORD& a, VOICE_RECORD& b) { return CompareNoCase(a.GetLanguageKey(), b.GetLanguageKey()); }
int CompareTts(VOICE_RECORD& a, VOICE_RECORD& b) { return int(a.IsTts()) - int(b.IsTts()); }
int CompareSex(VOICE_RECORD& a, VOICE_RECORD& b) { return CompareNoCase(a.GetSex(), b.GetSex()); }
int ComparePersonName(VOICE_RECORD& a, VOICE_RECORD& b) {
    return CompareKeys(a.GetPersonNameKey(), b.GetPersonNameKey());
}
int CompareVoiceOrder(VOICE_RECORD& a, VOICE_RECORD& b) { return CompareOrder(a.GetOrderIndex(), b.GetOrderIndex()); }

// The fixed methods: 1 and 2, and 0 for every other value.
int CompareVoicesByMethod(int32_t method, VOICE_RECORD& a, VOICE_RECORD& b) {
    if (int c = CompareVoiceOrder(a, b)) return c;
    if (method == 1) {
        if (int c = CompareLanguageKey(a, b)) return c;
        if (int c = CompareTts(a, b)) return c;
        if (int c = CompareSex(a, b)) return c;
        return ComparePersonName(a, b);
    }
    if (int c = CompareLanguageName(a, b)) return c;
    return method == 2 ? ComparePersonName(a, b) : 0;
}

// The keys of "regional"."voice_sort_custom_method". "personname" compares
// the synthesis flag, as the voices have always been sorted by it.
struct CHAIN_KEY {
    const char* name;
    int (*compare)(VOICE_RECORD&, VOICE_RECORD&);
};
const CHAIN_KEY CHAIN_KEYS[] = {
    {"langname", &CompareLanguageName}, {"langkey", &CompareLanguageKey}, {"tts", &CompareTts},
    {"personname", &CompareTts},        {"sex", &CompareSex},
};

// The order index first, then the configured keys; unknown keys are
// logged and skipped.
std::vector<VOICE_COMPARISON> VoiceChain() {
    std::string text = WideToLatin1(ToStd(GetConfigString("regional", "voice_sort_custom_method")));
    if (text.empty()) text = "langname";
    std::vector<VOICE_COMPARISON> chain{&CompareVoiceOrder};
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string part = text.substr(start, comma - start);
        const CHAIN_KEY* found = nullptr;
        for (const CHAIN_KEY& key : CHAIN_KEYS) {
            if (part == key.name) found = &key;
        }
        if (found) {
            chain.push_back(found->compare);
        } else {
            LOG(regional, 1, "Unknown key for comparing voices: %s", part.c_str());
        }
        start = comma + 1;
    }
    return chain;
}

// Of several records of one key the active one stays, else the last in
// list order; records that cannot be read leave unless active.
template <typename RECORD>
void Prune(std::vector<std::unique_ptr<RECORD>>& records) {
    size_t i = 0;
    while (i < records.size()) {
        RECORD& record = *records[i];
        if (!record.IsValid()) {
            if (record.IsActive()) {
                ++i;
            } else {
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            }
            continue;
        }
        const std::string key = ToStd(record.GetKey());
        bool dropped = false;
        size_t j = i + 1;
        while (j < records.size()) {
            if (ToStd(records[j]->GetKey()) != key) {
                ++j;
            } else if (!record.IsActive()) {
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
                break;
            } else if (!records[j]->IsActive()) {
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
        if (!dropped) ++i;
    }
}

// Opens the record unless loaded; a cached record is read from its package.
template <typename RECORD>
void OpenForOrdering(RECORD& record) {
    record.SetPreset(false);
    if (!record.IsLoaded()) record.Open();
}

}  // namespace

void REGIONAL_MODULE::OrderLanguages() {
    if (languagesOrdered_) return;
    LANGUAGE_RECORD* current = CurrentLanguageRecord();
    const CSTRING currentKey = current ? current->GetKey() : CSTRING();
    const std::vector<std::string> order = LanguageOrder();
    for (const std::unique_ptr<LANGUAGE_RECORD>& record : records_.Languages()) {
        OpenForOrdering(*record);
        record->SetOrderIndex(OrderIndex(order, ToStd(record->GetKey())));
    }
    Prune(records_.Languages());
    std::sort(records_.Languages().begin(), records_.Languages().end(),
              [](const std::unique_ptr<LANGUAGE_RECORD>& a, const std::unique_ptr<LANGUAGE_RECORD>& b) {
                  return CompareLanguages(*a, *b) < 0;
              });
    // The open alternative dictionary was found by its position.
    CloseAlternativeDictionary();
    SetCurrentLanguageIndex(current ? FindLanguageByKey(currentKey) : -1);
    if (current && GetCurrentLanguageRecord() == current) SetCurrentLanguageRecord(CurrentLanguageRecord());
    if (LANGUAGE_RECORD* record = CurrentLanguageRecord()) GetCurrentLanguageNode().FillFromValues(&record->GetMembers());
    languagesOrdered_ = true;
}

void REGIONAL_MODULE::RankVoices() {
    const std::vector<std::string> order = LanguageOrder();
    for (const std::unique_ptr<VOICE_RECORD>& record : records_.Voices()) {
        OpenForOrdering(*record);
        record->SetOrderIndex(OrderIndex(order, ToStd(record->GetLanguageKey())));
    }
    Prune(records_.Voices());
}

void REGIONAL_MODULE::OrderVoices(int32_t method) {
    if (voicesOrdered_) return;
    VOICE_RECORD* current = CurrentVoiceRecord();
    const CSTRING currentKey = current ? current->GetKey() : CSTRING();
    RankVoices();
    if (method == 3) {
        const std::vector<VOICE_COMPARISON> chain = VoiceChain();
        std::sort(records_.Voices().begin(), records_.Voices().end(),
                  [&chain](const std::unique_ptr<VOICE_RECORD>& a, const std::unique_ptr<VOICE_RECORD>& b) {
                      for (const VOICE_COMPARISON& compare : chain) {
                          if (int c = compare(*a, *b)) return c < 0;
                      }
                      return false;
                  });
    } else {
        LOG(regional, 2, "Legacy sort order method");
        std::sort(records_.Voices().begin(), records_.Voices().end(),
                  [method](const std::unique_ptr<VOICE_RECORD>& a, const std::unique_ptr<VOICE_RECORD>& b) {
                      return CompareVoicesByMethod(method, *a, *b) < 0;
                  });
    }
    SetCurrentVoiceIndex(current ? FindVoiceByKey(currentKey) : -1);
    if (VOICE_RECORD* record = CurrentVoiceRecord()) GetCurrentVoiceNode().FillFromValues(&record->GetMembers());
    voicesOrdered_ = true;
}
