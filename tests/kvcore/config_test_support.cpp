#include "tests/kvcore/config_test_support.h"

#include "basic/string_list.h"
#include "kvcore/implementation/repository.h"

namespace config_test {

namespace {

TEST_CONFIG* g_config = nullptr;

std::u16string Text(const WSTRING& text) { return std::u16string(text.GetText(), text.GetLength()); }

bool ListKeys(const WSTRING& section, WSTRINGLIST* keys) {
    if (!g_config) return false;
    for (const std::u16string& key : g_config->Keys(Text(section))) {
        keys->AddPart(key.c_str(), static_cast<int32_t>(key.size()), true);
    }
    return true;
}

}  // namespace

TEST_CONFIG::TEST_CONFIG() {
    g_config = this;
    SetConfigTextLookup(this);
    REPOSITORY::SetConfigKeyLister(&ListKeys);
}

TEST_CONFIG::~TEST_CONFIG() {
    REPOSITORY::SetConfigKeyLister(nullptr);
    SetConfigTextLookup(nullptr);
    g_config = nullptr;
}

void TEST_CONFIG::Set(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    const auto name = std::make_pair(section, key);
    if (values_.find(name) == values_.end()) order_.push_back(name);
    values_[name] = value;
}

bool TEST_CONFIG::GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) {
    const auto found = values_.find(std::make_pair(Text(section), Text(key)));
    if (found == values_.end()) return false;
    *value = WSTRING::ConstructFromChars(found->second.c_str(), static_cast<int32_t>(found->second.size()));
    return true;
}

std::vector<std::u16string> TEST_CONFIG::Keys(const std::u16string& section) const {
    std::vector<std::u16string> keys;
    for (const auto& name : order_) {
        if (name.first == section) keys.push_back(name.second);
    }
    return keys;
}

}  // namespace config_test
