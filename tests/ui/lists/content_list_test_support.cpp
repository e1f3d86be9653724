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
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "ui/lists/content/contentlist_manager.h"

namespace content_list_test {

WSTRING TEST_CATEGORY_MAP::GetCategoryName(uint32_t contentType) const {
    const std::string name = "type " + std::to_string(contentType);
    return FromStd(std::u16string(name.begin(), name.end()));
}

std::string Le16(uint32_t value) {
    std::string out;
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    return out;
}

std::string Le32(uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

std::string CopyDbFile(const std::vector<DB_RECORD>& records) {
    std::string strings;
    std::map<std::u16string, uint32_t> offsets;
    std::string recordBytes;
    std::string index;
    for (const DB_RECORD& record : records) {
        index += Le32(record.contentId) + Le32(static_cast<uint32_t>(recordBytes.size()));
        for (size_t f = 0; f < 8; ++f) {
            if (f < record.fields.size()) {
                for (const std::u16string& text : record.fields[f]) {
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

void ContentListTest::SetUp() {
    device_.MakeFolder("/app");
    GatedRootsTest::SetUp();
}

void ContentListTest::TearDown() {
    manager_.reset();
    GatedRootsTest::TearDown();
}

void ContentListTest::Boot() {
    SetUpDirector(false);
    fileSystem_ = repository_->GetService(IFILESYS::NAME());
    ASSERT_NE(fileSystem_, nullptr);
    MountRoots();
    persistency_ = repository_->GetService(IPERSISTENCYMANAGER::NAME());
    ASSERT_NE(persistency_, nullptr);
    // The manager's writer registers with the director when its loop
    // starts: wait for that before a short test takes the director away.
    WORKER_THREAD::CallOnThread(Worker("lazywriter"), WORKER_THREAD::CALL_WAIT, [] {});
    sysModel_ = repository_->GetService(ISYSMODEL::NAME());
    ASSERT_NE(sysModel_, nullptr);
    sysConfig_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
    ASSERT_NE(sysConfig_, nullptr);
    app_ = new gated_roots_test::GATED_DIR("/app");
    static_cast<IFILESYS*>(fileSystem_)->GetRoot("app")->Mount(app_, 100);
    localization_ = repository_->GetService(ILOCALIZATION::NAME());
    icons_ = repository_->GetService(IICON_MANAGER::NAME());
}

void ContentListTest::Shutdown() {
    manager_.reset();
    if (icons_) repository_->ReleaseService(IICON_MANAGER::NAME(), icons_);
    icons_ = nullptr;
    if (localization_) repository_->ReleaseService(ILOCALIZATION::NAME(), localization_);
    localization_ = nullptr;
    if (sysConfig_) repository_->ReleaseService(ISYSCONFIG::NAME(), sysConfig_);
    sysConfig_ = nullptr;
    if (sysModel_) repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
    sysModel_ = nullptr;
    if (persistency_) repository_->ReleaseService(IPERSISTENCYMANAGER::NAME(), persistency_);
    persistency_ = nullptr;
    app_ = nullptr;
    GatedRootsTest::Shutdown();
}

void ContentListTest::SetDictionary(const std::string& words) {
    WriteApp("i18n/dictionary.lang", "[words]\n" + words);
    ILOCALIZATION* localization = static_cast<ILOCALIZATION*>(localization_);
    ASSERT_NE(localization, nullptr);
    localization->Unload(0);
    localization->Load(WSTRING(), 0);
}

void ContentListTest::AddConfig(const std::string& text) {
    FILE_STREAM* stream = static_cast<IFILESYS*>(fileSystem_)->CreateBlockStream(1000);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->Write(text.data(), static_cast<uint32_t>(text.size())), static_cast<int32_t>(text.size()));
    (void)stream->Seek(0, 0);
    sysConfig_->AddLayer(sysConfig_->LoadStream(stream, nullptr, false), nextLayer_--);
    delete stream;
}

int32_t ContentListTest::AddIcon(const std::string& name) {
    ICON_ENTRY entry;
    entry.file = FromStd(name + ".png");
    return static_cast<IICON_MANAGER*>(icons_)->RegisterIcon(FromStd(name), &entry, 1);
}

CONTENTLIST_MANAGER* ContentListTest::Manager() {
    if (!manager_) manager_ = std::make_unique<CONTENTLIST_MANAGER>(std::make_unique<TEST_CATEGORY_MAP>());
    return manager_.get();
}

IMODEL* ContentListTest::FindModel(int32_t kind, const char* path) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    return lookup ? lookup->TryGetModel(kind, path, static_cast<int32_t>(std::strlen(path)), false, 0) : nullptr;
}

}  // namespace content_list_test
