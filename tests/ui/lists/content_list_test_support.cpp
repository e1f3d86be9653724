/*
 * Builds the inputs of the content list tests and keeps their services in order. The byte helpers
 * assemble a whole "copy.db" image in memory, Item fills single entries, and the fixture borrows
 * the icon manager from the repository between Boot and Shutdown. The content list manager is made
 * on first use and is destroyed before the base fixture takes its services down.
 */
#include "tests/ui/lists/content_list_test_support.h"

#include <cstring>

#include "basic/text_types.h"
#include "config/config_file.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/icontentlist_manager.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/iicon_manager.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "ui/lists/content/contentlist_manager.h"

namespace content_list_test {

WSTRING TEST_CATEGORY_MAP::GetCategoryName(uint32_t contentType) const {
    const std::string name = "type " + std::to_string(contentType);
    // Widens character by character, which is right because the name is plain ASCII.
    return FromStd(std::u16string(name.begin(), name.end()));
}

// The low byte goes first and bits above 16 are dropped: 0x1234 gives the bytes 34 12.
std::string Le16(uint32_t value) {
    std::string out;
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    return out;
}

std::string Le32(uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

// Writes a 12-byte head (record count, start of records, start of strings), 8 index bytes per
// record, the records, then the strings. One record whose first field is "ab" has its records at
// 20, takes 18 bytes (one offset and eight end marks), so the strings start at 38 and the file is
// 44 bytes long.
std::string CopyDbFile(const std::vector<DB_RECORD>& records) {
    std::string strings;
    std::map<std::u16string, uint32_t> offsets;
    std::string recordBytes;
    std::string index;
    for (const DB_RECORD& record : records) {
        // The offset is taken before the record's bytes are added and counts from the start of the
        // records, not of the file.
        index += Le32(record.contentId) + Le32(static_cast<uint32_t>(recordBytes.size()));
        // Exactly eight fields are written: missing ones become empty lists and further ones are
        // ignored.
        for (size_t f = 0; f < 8; ++f) {
            if (f < record.fields.size()) {
                for (const std::u16string& text : record.fields[f]) {
                    // A text seen before reuses its first offset. Offsets are byte positions
                    // stored in 16 bits, and 0xFFFF ends a list, so the texts of one file have to
                    // stay small enough for each start to lie below that.
                    auto found = offsets.find(text);
                    if (found == offsets.end()) {
                        found = offsets.emplace(text, static_cast<uint32_t>(strings.size())).first;
                        for (char16_t c : text) strings += Le16(c);
                        strings += Le16(0);
                    }
                    recordBytes += Le16(found->second);
                }
            }
            recordBytes += Le16(0xFFFF);
        }
    }
    const uint32_t recordsBase = 12 + static_cast<uint32_t>(index.size());
    const uint32_t stringsBase = recordsBase + static_cast<uint32_t>(recordBytes.size());
    return Le32(static_cast<uint32_t>(records.size())) + Le32(recordsBase) + Le32(stringsBase) + index + recordBytes +
           strings;
}

std::unique_ptr<CONTENT_ITEM> Item(uint32_t type, uint32_t id, const std::string& code, uint32_t status) {
    auto item = std::make_unique<CONTENT_ITEM>();
    item->contentType = type;
    item->contentId = id;
    item->code = FromStd(code);
    item->status = status;
    return item;
}

std::string Text(const WSTRING& text) { return Narrow(text); }

ContentListTest::ContentListTest() = default;
ContentListTest::~ContentListTest() = default;

void ContentListTest::TearDown() {
    // Destroys the manager while the services still stand. After a Shutdown it is already empty
    // and the reset does nothing.
    manager_.reset();
    ServiceTest::TearDown();
}

void ContentListTest::Boot() {
    DICTIONARY_TEST::Boot();
    icons_ = repository_->GetService(IICON_MANAGER::NAME());
}

void ContentListTest::Shutdown() {
    manager_.reset();
    // The service goes back under the name it was fetched with, before the base class shuts down;
    // clearing the pointer keeps a second call from releasing it twice.
    if (icons_) repository_->ReleaseService(IICON_MANAGER::NAME(), icons_);
    icons_ = nullptr;
    DICTIONARY_TEST::Shutdown();
}

int32_t ContentListTest::AddIcon(const std::string& name) {
    ICON_ENTRY entry;
    entry.file = FromStd(name + ".png");
    // Needs Boot to have run, because icons_ is null before it.
    return static_cast<IICON_MANAGER*>(icons_)->RegisterIcon(FromStd(name), &entry, 1);
}

CONTENTLIST_MANAGER* ContentListTest::Manager() {
    if (!manager_) manager_ = std::make_unique<CONTENTLIST_MANAGER>(std::make_unique<TEST_CATEGORY_MAP>());
    return manager_.get();
}

}  // namespace content_list_test
