// TEST_CONFIG: a configuration the test fills, by section and key, installed
// as the process-wide configuration lookup while it exists (the previous
// lookup comes back afterwards).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "basic/config_text_lookup.h"

namespace test_support {

class TEST_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    TEST_CONFIG();
    ~TEST_CONFIG() override;
    TEST_CONFIG(const TEST_CONFIG&) = delete;
    TEST_CONFIG& operator=(const TEST_CONFIG&) = delete;

    void Set(const std::u16string& section, const std::u16string& key, const std::u16string& value);
    // Narrow (UTF-8) names and value.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    void Remove(const std::string& section, const std::string& key);
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override;
    // The keys of a section in the order they were first set.
    std::vector<std::u16string> Keys(const std::u16string& section) const;

private:
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> values_;
    std::vector<std::pair<std::u16string, std::u16string>> order_;
    CONFIG_TEXT_LOOKUP* previous_;
};

}  // namespace test_support
