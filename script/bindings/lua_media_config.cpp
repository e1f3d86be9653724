/*
 * Fills one configuration tree at start-up from up to three files, loaded one after another. The
 * hook gets the tree from the configuration server and stops if there is none. LoadMediaFile opens
 * each file and hands the stream to the tree.
 */
#include "script/bindings/lua_media_config.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "config/config_getters.h"
#include "config/hierarchical_config.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

#include <memory>

namespace {

// Runs with the start-up hooks of the Startup phase.
HOOK_REGISTRATION g_mediaHook(PHASE_STARTUP, &LoadMediaConfiguration, nullptr, 102);

enum : int32_t { kThemeFolderKind = 2 };

const INTERFACE_NAME& ThemeManagerName() {
    // Built on first use and then kept, so the same name object serves both the acquire and the
    // release.
    static const INTERFACE_NAME holder("ITHEME_MANAGER::NAME()");
    return holder;
}

}  // namespace

void LoadMediaFile(HIERARCHICAL_CONFIG* tree, const WSTRING& path, bool report) {
    SERVICE_REF<IFILESYS> fileSystem;
    std::unique_ptr<FILE_STREAM> stream;
    if (fileSystem.Acquire()) {
        stream.reset(OpenFileW(fileSystem->GetRoot("app"), path, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, 0));
    }
    if (stream) {
        tree->Load(stream.get());
        return;
    }
    // Reached also when no file system could be acquired, since the stream is then still null.
    if (report) LOG(lua, 1, "MediaConfig init error: %s open failed.", path.ToNarrow().GetText());
}

void LoadMediaConfiguration(void*) {
    HIERARCHICAL_CONFIG* tree = nullptr;
    {
        SERVICE_REF<IHIERARCHICAL_CONFIG_SERVER> server;
        if (server.Acquire()) tree = server->GetOrCreate(CSTRING::ConstructLiteral("media"));
    }
    if (tree == nullptr) return;
    LoadMediaFile(tree, WSTRING::ConstructLiteral(u"config\\media.xml"), true);
    // This reference is taken by hand, so it is released by hand, as soon as the path has been
    // copied out and before the file is loaded.
    if (SERVICE_OBJECT* service = AcquireServiceRef(ThemeManagerName())) {
        WSTRING themeFile;
        static_cast<ITHEME_MANAGER*>(service)->ResolvePath(themeFile, WSTRING::ConstructLiteral(u"media.xml"),
                                                           kThemeFolderKind);
        ReleaseServiceRef(ThemeManagerName(), service);
        // A theme need not bring a media file, so a failed open is not logged here.
        if (!themeFile.IsEmpty()) LoadMediaFile(tree, themeFile, false);
    }
    const WSTRING configured = GetConfigString("sound", "media_config");
    if (!configured.IsEmpty()) LoadMediaFile(tree, configured, true);
}
