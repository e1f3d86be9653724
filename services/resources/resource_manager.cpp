/*
 * Routes resource identifiers to providers by protocol, named calls to handlers, and description
 * ids to expanded texts. A start-up hook has the repository build the manager, whose constructor
 * asks for the ContentReady callback; that callback fills the description table and then publishes
 * the command that leads scripts or models back to GetDescription. Until then the table is empty
 * and ids are not found. Templates are not kept: GetDescription reads the file anew on each
 * successful lookup.
 */
#include "services/resources/resource_manager.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/memory_buffer.h"
#include "basic/text_convert.h"
#include "basic/variant_array.h"
#include "basic/wide_path.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/service_ref.h"
#include "services/resources/resource_stream.h"

#include <vector>

DEFINE_INTERFACE_NAME(IRESOURCE_MANAGER)

namespace {

// Set by the constructor and cleared by the destructor. The phase callback carries no manager
// pointer and goes through this slot, so it does nothing if the manager is gone by then.
RESOURCE_MANAGER* g_current = nullptr;

class RESOURCE_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RESOURCE_MANAGER(); }
};

// Looks the manager up once, so that it exists before ContentReady.
void CreateResourceManagerEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        repository->ReleaseService(IRESOURCE_MANAGER::NAME(), repository->GetService(IRESOURCE_MANAGER::NAME()));
    }
}

RESOURCE_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IRESOURCE_MANAGER::NAME(), "RESOURCE_MANAGER", 2);
HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateResourceManagerEarly, nullptr, 100);

void RunContentReady(void*) {
    if (g_current) g_current->OnContentReady();
}

// Null without a model registry, and also when the member is missing or of another type, since
// dynamic_cast passes null on. Callers need to test only the result.
MODEL_NODE* OtherNode() {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr) return nullptr;
    return dynamic_cast<MODEL_NODE*>(registry->GetRoot()->GetMember(MODEL_KIND_NODE, "other", 5));
}

FILE_STREAM* OpenForReading(FILESYS_ROOT* root, const WSTRING& path) {
    return root->Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false);
}

// "get_description"(text id, out text).
class DESCRIPTION_COMMAND : public CALL_FUNCTOR {
public:
    // The manager is borrowed: it owns this command through command_ and so outlives it.
    explicit DESCRIPTION_COMMAND(RESOURCE_MANAGER* manager) : manager_(manager) {}

    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 2;
        *requiredCount = 2;
    }
    // Returns 0 even for an unknown id; the out argument is then the empty text that
    // GetDescription leaves.
    int32_t Invoke(CALL_ARGS& args) override {
        WSTRING id;
        args.GetWString(0, id);
        WSTRING text;
        manager_->GetDescription(id, text);
        args.SetWString(1, text);
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? 0x105 : index == 1 ? 0x205 : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    RESOURCE_MANAGER* manager_;
};

}  // namespace

// The command gets this before the constructor body has run, which is fine as it only stores the
// pointer.
RESOURCE_MANAGER::RESOURCE_MANAGER() : command_(std::make_unique<CALL_MODEL>(std::make_unique<DESCRIPTION_COMMAND>(this))) {
    g_current = this;
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC spec{PHASE_CONTENT_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER unused;
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &RunContentReady), &spec);
    }
}

RESOURCE_MANAGER::~RESOURCE_MANAGER() {
    // A manager built after this one has taken the slot over and must keep it.
    if (g_current == this) g_current = nullptr;
    // The node was given a plain pointer while command_ kept ownership, so the command has to
    // leave the node before the members are destroyed.
    if (published_) {
        if (MODEL_NODE* other = OtherNode()) other->RemoveChildModel(command_.get());
    }
}

std::string RESOURCE_MANAGER::ProtocolOf(const std::string& identifier) {
    const size_t separator = identifier.find("://");
    return separator == std::string::npos ? std::string() : identifier.substr(0, separator);
}

void RESOURCE_MANAGER::RegisterProvider(IRESOURCE_PROVIDER* provider) {
    if (provider == nullptr) return;
    std::vector<CSTRING> protocols;
    provider->GetProtocols(protocols);
    // emplace puts an equal key behind those already there, which makes registration order the
    // order of trial in Resolve. A provider with two protocols gets two entries.
    for (const CSTRING& protocol : protocols) providers_.emplace(ToStd(protocol), provider);
}

void RESOURCE_MANAGER::UnregisterProvider(IRESOURCE_PROVIDER* provider) {
    for (auto it = providers_.begin(); it != providers_.end();) {
        // Scans the whole map, since a provider may stand under several protocols; erase returns
        // the next valid iterator.
        it = it->second == provider ? providers_.erase(it) : std::next(it);
    }
}

void RESOURCE_MANAGER::RegisterHandler(const CSTRING& name, IRESOURCE_HANDLER* handler) {
    RemoveHandler(name);
    // A null handler still leaves an entry, which is why CallHandler and NotifyHandlers test the
    // pointer too.
    handlers_[ToStd(name)].reset(handler);
}

void RESOURCE_MANAGER::RemoveHandler(const CSTRING& name) { handlers_.erase(ToStd(name)); }

FILE_STREAM* RESOURCE_MANAGER::Resolve(const CSTRING& identifier) {
    const std::string text = ToStd(identifier);
    const std::string protocol = ProtocolOf(text);
    if (protocol.empty()) {
        LOG(power, 2, "protocol not found: %s", text.c_str());
        return nullptr;
    }
    const auto range = providers_.equal_range(protocol);
    if (range.first == range.second) {
        LOG(power, 2, "no provider for resource: %s", text.c_str());
        return nullptr;
    }
    for (auto it = range.first; it != range.second; ++it) {
        // The first provider that opens the identifier wins. The wrapper keeps that provider,
        // because the inner stream must be closed by the one that opened it; the caller owns the
        // wrapper.
        if (FILE_STREAM* stream = it->second->Open(identifier)) return new RESOURCE_STREAM(stream, it->second);
    }
    LOG(power, 2, "resource not found: %s", text.c_str());
    return nullptr;
}

// Unlike Resolve, it logs only a missing protocol; an unknown protocol or resource is a plain
// false.
bool RESOURCE_MANAGER::Exists(const CSTRING& identifier) {
    const std::string text = ToStd(identifier);
    const std::string protocol = ProtocolOf(text);
    if (protocol.empty()) {
        LOG(power, 2, "protocol not found: %s", text.c_str());
        return false;
    }
    const auto range = providers_.equal_range(protocol);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->Exists(identifier)) return true;
    }
    return false;
}

// 0 stands for a missing handler, so it cannot be told from a handler that itself returns 0.
int32_t RESOURCE_MANAGER::CallHandler(const CSTRING& name, intptr_t argument) {
    const auto it = handlers_.find(ToStd(name));
    if (it == handlers_.end() || !it->second) return 0;
    return it->second->Call(name, argument);
}

// Reaches only the providers registered now. The path is not remembered, so one that registers
// later does not get it.
void RESOURCE_MANAGER::SetBasePath(const WSTRING& path) {
    for (auto& entry : providers_) entry.second->SetBasePath(path);
}

void RESOURCE_MANAGER::NotifyHandlers(intptr_t a, intptr_t b) {
    // A handler must not remove itself from within Notify: that would erase the entry this loop
    // stands on.
    for (auto& entry : handlers_) {
        if (entry.second) entry.second->Notify(a, b);
    }
}

void RESOURCE_MANAGER::GetDescription(const WSTRING& id, WSTRING& text) {
    // Cleared first, so that the early returns below all leave an empty text.
    text = WSTRING();
    const auto it = descriptions_.find(ToStd(id));
    if (it == descriptions_.end()) {
        LOG(power, 2, "description id not found: %s", WideToUtf8N(id.GetText(), id.GetLength()).GetText());
        return;
    }
    const DESCRIPTION& description = it->second;
    // The name comes from a content file: it must stay inside the template
    // folder.
    if (!IsSafeTemplateName(description.templateName)) {
        LOG(power, 2, "description template refused: %s",
            WideToUtf8N(description.templateName.data(), static_cast<int32_t>(description.templateName.size()))
                .GetText());
        return;
    }
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return;
    const WSTRING folder = PathCombine(WSTRING::ConstructLiteral(u"i18n"), WSTRING::ConstructLiteral(u"description"));
    const WSTRING path = PathCombine(folder, FromStd(description.templateName + u".tmpl"));
    std::unique_ptr<FILE_STREAM> stream(OpenForReading(fileSystem->GetRoot("app"), path));
    if (!stream) return;
    std::unique_ptr<MEMORY_BUFFER> content(stream->ReadAll(false));
    // The content is in its own buffer now, so the file can be closed before the text is expanded.
    stream.reset();
    if (!content) return;
    const std::u16string expanded = ExpandDescription(
        DecodeDescriptionTemplate(static_cast<const uint8_t*>(content->GetData()), content->GetSize()), description);
    text = FromStd(expanded);
}

// Adds to the table without clearing it. An id found in two files ends with the template of the
// later one in the listing and the parameters of both.
void RESOURCE_MANAGER::LoadDescriptions() {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return;
    FILESYS_ROOT* content = fileSystem->GetRoot("content");
    const WSTRING folder = WSTRING::ConstructLiteral(u"description");
    std::unique_ptr<DIR_LISTING> files(
        content->ListFiles(WidePathToUtf8(folder), CSTRING::ConstructLiteral("*.dsc")));
    if (!files) return;
    for (const auto& entry : *files) {
        std::unique_ptr<FILE_STREAM> stream(OpenForReading(content, PathCombine(folder, entry.second.name)));
        if (stream) ReadDescriptionFile(*stream, descriptions_);
    }
}

void RESOURCE_MANAGER::OnContentReady() {
    LoadDescriptions();
    // Set only once the node was found, so a call that came too early for "other" can be made up
    // by a later one, while the command is never entered twice.
    if (published_) return;
    if (MODEL_NODE* other = OtherNode()) {
        other->SetChild(command_.get(), "get_description");
        published_ = true;
    }
}
