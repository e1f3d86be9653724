/*
 * Opens files of root "app" for "file" resources. At start-up the hook asks the repository for the
 * service, the factory builds the provider, and its constructor enters it with the resource
 * manager, which calls it from then on. Open tries the theme's path first and the base path
 * second, both through OpenInApp.
 */
#include "services/resources/file_resource_provider.h"

#include "basic/implementation_registry.h"
#include "basic/outside_path.h"
#include "basic/wide_path.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

#include <string>

DEFINE_INTERFACE_NAME(FILE_RESOURCE_PROVIDER)

namespace {

class FILE_RESOURCE_PROVIDER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FILE_RESOURCE_PROVIDER(); }
};

void CreateFileResourceProviderEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        // The lookup is made for its side effect, creating the provider; the reference it took is
        // given back at once.
        repository->ReleaseService(FILE_RESOURCE_PROVIDER::NAME(),
                                   repository->GetService(FILE_RESOURCE_PROVIDER::NAME()));
    }
}

// Stands before g_registration, which takes its address: objects of one file are built in order of
// declaration.
FILE_RESOURCE_PROVIDER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &FILE_RESOURCE_PROVIDER::NAME(), "FILE_RESOURCE_PROVIDER", 2);
HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateFileResourceProviderEarly, nullptr, 110);

FILE_STREAM* OpenInApp(const WSTRING& path) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire() || path.IsEmpty()) return nullptr;
    // Resolved and joined paths must still stay inside root "app".
    if (!IsSafeRelativePath(path)) return nullptr;
    return fileSystem->GetRoot("app")->Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false);
}

}  // namespace

FILE_RESOURCE_PROVIDER::FILE_RESOURCE_PROVIDER() {
    SERVICE_REF<IRESOURCE_MANAGER> manager;
    // Acquire makes the manager if none exists yet, so the provider does not depend on the
    // manager's own start-up hook having run first.
    if (manager.Acquire()) manager->RegisterProvider(this);
}

// The manager may be gone first at the end of the program: then there is
// nothing to take back, and no new manager is made for it.
FILE_RESOURCE_PROVIDER::~FILE_RESOURCE_PROVIDER() {
    SERVICE_REF<IRESOURCE_MANAGER> manager;
    if (manager.AcquireExisting()) manager->UnregisterProvider(this);
}

void FILE_RESOURCE_PROVIDER::GetProtocols(std::vector<CSTRING>& protocols) {
    protocols.push_back(CSTRING::ConstructLiteral("file"));
}

FILE_STREAM* FILE_RESOURCE_PROVIDER::Open(const CSTRING& identifier) {
    const std::string text = identifier.GetLength() > 0 ? std::string(identifier.GetText()) : std::string();
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return nullptr;
    std::u16string name;
    for (size_t i = colon + 3; i < text.size(); ++i) name.push_back(static_cast<unsigned char>(text[i]));
    const WSTRING path = WSTRING::ConstructFromChars(name.data(), static_cast<int32_t>(name.size()));
    if (name.empty() || !IsSafeRelativePath(path)) return nullptr;
    SERVICE_REF<ITHEME_MANAGER> themes;
    if (themes.Acquire()) {
        if (FILE_STREAM* stream = OpenInApp(themes->GetSkinPath(path, 7))) return stream;
    }
    return OpenInApp(PathCombine(basePath_, path));
}

// Also takes null, which Exists passes when Open found nothing; deleting null has no effect.
void FILE_RESOURCE_PROVIDER::Close(FILE_STREAM* stream) { delete stream; }

bool FILE_RESOURCE_PROVIDER::Exists(const CSTRING& identifier) {
    FILE_STREAM* stream = Open(identifier);
    Close(stream);
    return stream != nullptr;
}
