/*
 * Keeps the values in a map for lookup and the names in a list for their order; Set and Remove
 * must change both together.
 */
#include "tests/support/test_config.h"

#include <algorithm>

#include "basic/text_convert.h"

namespace test_support {

namespace {

std::u16string Text(const WSTRING& text) { return std::u16string(text.GetText(), text.GetLength()); }

std::u16string Wide(const std::string& text) {
    return Text(Utf8ToWString(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

// The other members are declared before previous_, so they are already built when this object
// becomes the lookup.
TEST_CONFIG::TEST_CONFIG() : previous_(SetConfigTextLookup(this)) {}

// Nested configurations must end in reverse order, or an older lookup is put back too early.
TEST_CONFIG::~TEST_CONFIG() { SetConfigTextLookup(previous_); }

void TEST_CONFIG::Set(const std::u16string& section, const std::u16string& key, const std::u16string& value) {
    const auto name = std::make_pair(section, key);
    // Only a new name joins the order, so a changed value keeps its place; a name removed and set
    // again goes to the end.
    if (values_.find(name) == values_.end()) order_.push_back(name);
    values_[name] = value;
}

void TEST_CONFIG::Set(const std::string& section, const std::string& key, const std::string& value) {
    Set(Wide(section), Wide(key), Wide(value));
}

void TEST_CONFIG::Remove(const std::string& section, const std::string& key) {
    const auto name = std::make_pair(Wide(section), Wide(key));
    values_.erase(name);
    order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

bool TEST_CONFIG::GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) {
    const auto found = values_.find(std::make_pair(Text(section), Text(key)));
    // A missing name leaves value untouched.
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

}  // namespace test_support
