// Test tools for the content list: the repository with the director, the
// file system's roots "content" and "app" over a temporary device root, the
// model registry, the configuration, the localization and the icon
// manager; a category map of the test (category id = type / 10, named
// "type <type>"); and "copy.db" files built field by field.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "tests/services/support/service_fixture.h"
#include "tests/ui/support/dictionary_test.h"
#include "ui/lists/content/content_category_map.h"

class CONTENTLIST_MANAGER;
class SERVICE_OBJECT;
struct CONTENT_ITEM;

namespace content_list_test {

using gated_roots_test::Narrow;

class TEST_CATEGORY_MAP : public CONTENT_CATEGORY_MAP {
public:
    int32_t GetCategoryId(uint32_t contentType) const override { return static_cast<int32_t>(contentType / 10); }
    WSTRING GetCategoryName(uint32_t contentType) const override;
};

// One record of a "copy.db": eight fields, each a list of strings.
struct DB_RECORD {
    uint32_t contentId;
    std::vector<std::vector<std::u16string>> fields;
};

// A whole "copy.db" holding the records (strings shared by text).
std::string CopyDbFile(const std::vector<DB_RECORD>& records);
// Little-endian words, for hand-made files.
std::string Le32(uint32_t value);
std::string Le16(uint32_t value);

std::unique_ptr<CONTENT_ITEM> Item(uint32_t type, uint32_t id, const std::string& code, uint32_t status = 0);
std::string Text(const WSTRING& text);

class ContentListTest : public ui_test::DICTIONARY_TEST {
protected:
    // Out of line: the manager's type is complete there.
    ContentListTest();
    ~ContentListTest() override;
    void TearDown() override;
    void Boot() override;
    void Shutdown() override;

    // Registers an icon by name and answers its number.
    int32_t AddIcon(const std::string& name);
    // A manager over the test's category map (made on first use).
    CONTENTLIST_MANAGER* Manager();

    SERVICE_OBJECT* icons_ = nullptr;
    std::unique_ptr<CONTENTLIST_MANAGER> manager_;
};

}  // namespace content_list_test
