/*
 * Ties a test configuration to the repository's section key lister: the constructor publishes the
 * object in g_config and registers ListKeys, and the destructor undoes both. There is one slot, so
 * lifetimes of two objects must not overlap.
 */
#include "tests/kvcore/config_test_support.h"

#include "basic/string_list.h"
#include "kvcore/implementation/repository.h"

namespace config_test {

namespace {

TEST_CONFIG* g_config = nullptr;

bool ListKeys(const WSTRING& section, WSTRINGLIST* keys) {
    if (!g_config) return false;
    for (const std::u16string& key : g_config->Keys(std::u16string(section.GetText(), section.GetLength()))) {
        keys->AddPart(key.c_str(), static_cast<int32_t>(key.size()), true);
    }
    return true;
}

}  // namespace

TEST_CONFIG::TEST_CONFIG() {
    g_config = this;
    REPOSITORY::SetConfigKeyLister(&ListKeys);
}

TEST_CONFIG::~TEST_CONFIG() {
    REPOSITORY::SetConfigKeyLister(nullptr);
    g_config = nullptr;
}

}  // namespace config_test
