// A configuration for kernel tests: texts by section and key, installed as
// the process-wide configuration lookup and as the repository's section
// key lister while it exists.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "basic/config_text_lookup.h"

namespace config_test {

class TEST_CONFIG : public CONFIG_TEXT_LOOKUP {
public:
    TEST_CONFIG();
    ~TEST_CONFIG() override;
    TEST_CONFIG(const TEST_CONFIG&) = delete;
    TEST_CONFIG& operator=(const TEST_CONFIG&) = delete;

    // Keys keep the order in which they were first set.
    void Set(const std::u16string& section, const std::u16string& key, const std::u16string& value);
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override;
    std::vector<std::u16string> Keys(const std::u16string& section) const;

private:
    std::map<std::pair<std::u16string, std::u16string>, std::u16string> values_;
    std::vector<std::pair<std::u16string, std::u16string>> order_;
};

}  // namespace config_test
