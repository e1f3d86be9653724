// KVAPPLICATION's folder set-up: the roots "exe", "sdcard" and "root" and
// the main configuration as layer 10.
#include "kvcore/implementation/application/kvapplication.h"

#include <algorithm>
#include <string>

#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "config/autoconfig_store.h"
#include "config/config_file.h"
#include "config/config_include_opener.h"
#include "filesys/dir_entry.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/os_files.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"

namespace {

const char16_t* const FOLDERS = u"folders";
// The three roots mount their folders with this one priority, so several cards under "sdcard" rank
// equally.
constexpr int32_t MOUNT_PRIORITY = 100;
constexpr int32_t CONFIG_BLOCK_SIZE = 5000;

// The guard keeps the automatic configuration locked until the value is written. Without a store
// the value is dropped silently.
void SetFolderValue(ISYSCONFIG* config, const char16_t* key, const WSTRING& value) {
    AUTOCONFIG_GUARD guard = config->LockAutoConfig();
    if (guard.GetStore()) guard.GetStore()->SetValue(WSTRING::ConstructLiteral(FOLDERS), WSTRING::ConstructLiteral(key), value);
}

// The text as UTF-16 little-endian, behind a byte-order mark unless it
// starts with one.
void WriteConfigText(FILE_STREAM* stream, const WSTRING& text) {
    const char16_t* units = text.GetText();
    const int32_t length = text.GetLength();
    // The length is tested first, so the first unit of an empty text is not looked at; an empty
    // text still yields a stream with the mark alone.
    if (length == 0 || units[0] != 0xFEFF) {
        const unsigned char mark[2] = {0xFF, 0xFE};
        stream->Write(mark, 2);
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(length) * 2);
    for (int32_t i = 0; i < length; ++i) {
        // Low byte first: the unit 0x0041 becomes the bytes 41 00.
        bytes.push_back(static_cast<char>(units[i] & 0xFF));
        bytes.push_back(static_cast<char>(units[i] >> 8));
    }
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Back to the start, because the caller passes this same stream on to the configuration
    // loader.
    stream->Seek(0, 0);
}

}  // namespace

// The order matters: the "exe" root is mounted first because the main configuration is read
// through it, and the cards and the "root" mount come after that configuration because their
// settings may stand in it. Only a missing service makes this fail.
bool KVAPPLICATION::InitFolders() {
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    SERVICE_REF<ISYSCONFIG> config;
    if (!fileSystem.Acquire() || !factory.Acquire() || !config.Acquire()) return false;

    // Read before the main configuration is loaded, so a value in that file comes too late to move
    // the "exe" root.
    WSTRING appFolder = config->GetStringW(FOLDERS, u"app_folder");
    if (appFolder.IsEmpty()) appFolder = config->GetStringW(FOLDERS, u"exe");
    FILESYS_ROOT* exeRoot = fileSystem->GetRoot("exe");
    exeRoot->Mount(factory->CreateOsRoot(appFolder, true, false, 0), MOUNT_PRIORITY);

    CONFIG_FILE* mainConfig = nullptr;
    // A configuration text held by the application takes the place of sys_sync.txt; the file is
    // then not tried, even if the text fails to load.
    if (!configText_.IsEmpty()) {
        FILE_STREAM* stream = fileSystem->CreateBlockStream(CONFIG_BLOCK_SIZE);
        if (stream) {
            WriteConfigText(stream, configText_);
            CONFIG_INCLUDE_OPENER opener(exeRoot, 3);
            mainConfig = config->LoadStream(stream, &opener, false);
            delete stream;
        }
    } else {
        mainConfig = config->LoadFile(CSTRING::ConstructLiteral("exe"), WSTRING::ConstructLiteral(u"sys_sync.txt"),
                                      false, false, false);
    }
    // An empty configuration stands in when nothing was loaded, so a missing file does not stop
    // the start.
    if (mainConfig == nullptr) mainConfig = config->NewFile(false);
    config->AddLayer(mainConfig, ISYSCONFIG::LAYER_SYS_TXT);

    const EMPTY_EVENT_PAYLOAD empty;
    // Fired once the layer is in place, so listeners can read the main configuration. The cards
    // and "root" are not mounted yet, and "app" is written just afterwards.
    SYS_CONFIG_LOADED_EVENT::Fire(SYS_CONFIG_LOADED_EVENT::GetSignal(GetGlobalEventServer()), &empty);

    SetFolderValue(config.Get(), u"app", appFolder);

    std::vector<WSTRING> cards;
    GetStorageCardFolders(&cards);
    if (!cards.empty()) MountStorageCards(cards);

    SetFolderValue(config.Get(), u"root", WSTRING::ConstructLiteral(u"/"));
    const bool dontCreate = config->GetBoolW(FOLDERS, u"dont_create_files", false);
    // A null device leaves "root" without this mount, and the set-up still succeeds.
    if (ROOTDIR* device = factory->CreateOsRoot(WSTRING::ConstructLiteral(u"/"), false, !dontCreate, 0)) {
        fileSystem->GetRoot("root")->Mount(device, MOUNT_PRIORITY);
    }
    return true;
}

// Folders named in the configuration win; the system's list of cards is asked for only when the
// setting yields none. The result replaces the former content of *folders.
void KVAPPLICATION::GetStorageCardFolders(std::vector<WSTRING>* folders) {
    folders->clear();
    SERVICE_REF<ISYSCONFIG> config;
    if (config.Acquire()) {
        const WSTRING setting = config->GetStringW(FOLDERS, u"sdcardpath");
        const char16_t* text = setting.GetText();
        const int32_t length = setting.GetLength();
        int32_t start = 0;
        // Runs one step past the last character, so that the final part is closed without a
        // semicolon. "b;a;;B" gives a, b: the empty part is skipped and "B" is dropped as a repeat
        // of "b".
        for (int32_t i = 0; i <= length; ++i) {
            if (i < length && text[i] != u';') continue;
            if (i > start) {
                const WSTRING part = WSTRING::ConstructFromChars(text + start, i - start);
                // The search keeps the list sorted and finds repeats in one go; the spelling that
                // came first stays.
                auto at = std::lower_bound(folders->begin(), folders->end(), part, [](const WSTRING& a, const WSTRING& b) {
                    return ComparePathsNoCase(a, b) < 0;
                });
                if (at == folders->end() || ComparePathsNoCase(*at, part) != 0) folders->insert(at, part);
            }
            start = i + 1;
        }
    }
    if (!folders->empty()) return;
    if (DIR_LISTING* cards = OS::ListStorageCards()) {
        for (const auto& card : *cards) folders->push_back(card.first);
        delete cards;
    }
}

// Writes the mounted folders back to "sdcardpath" as one text, so cards found by the system are
// recorded in the same form as configured ones. InitFolders skips the call for an empty list,
// which would store an empty text.
void KVAPPLICATION::MountStorageCards(const std::vector<WSTRING>& folders) {
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    SERVICE_REF<ISYSCONFIG> config;
    if (!fileSystem.Acquire() || !factory.Acquire() || !config.Acquire()) return;
    FILESYS_ROOT* cards = fileSystem->GetRoot("sdcard");
    std::u16string joined;
    for (const WSTRING& folder : folders) {
        cards->Mount(factory->CreateOsRoot(folder, false, false, 0), MOUNT_PRIORITY);
        if (!joined.empty()) joined += u';';
        joined.append(folder.GetText(), folder.GetLength());
    }
    SetFolderValue(config.Get(), u"sdcardpath",
                   FromStd(joined));
}
