/*
 * Builds the list of selectable themes, keeps the day and night choices in the configuration and
 * switches the running UI between them. Creating the service early registers two phase callbacks:
 * one fills the list from the configuration and the archives, the later one applies the start
 * theme, which can only be found in a filled list. Every switch goes through ChangeTheme, which
 * loads the theme, updates current_ and configured_, reloads the skin configuration layers and
 * then announces the change or requests a restart. Commands, night mode events and orientation
 * events enter from outside and work on the same state.
 */
#include "services/theme/theme_manager.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/outside_path.h"
#include "basic/text_convert.h"
#include "basic/variant_array.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/sysconfig.h"
#include "databind/call_model.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/memory_image_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ibitmap_caches.h"
#include "kvcore/interface/icontentlist_manager.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/service_ref.h"
#include "kvcore/interface/sysmodel_lookup.h"

#include <cstring>

DEFINE_INTERFACE_NAME(ICONTENTLIST_MANAGER)

namespace {

// Hands a new manager to the service registry, which the registration below ties to the interface
// name.
class THEME_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new THEME_MANAGER(); }
};

THEME_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITHEME_MANAGER::NAME(), "THEME_MANAGER", 2);

// Looks the manager up once, so that its ContentReady and PrepareForUI
// callbacks are registered.
void CreateThemeManagerEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        // The lookup is made for its side effect, the constructor's registrations; the reference
        // it returns is given back at once.
        repository->ReleaseService(ITHEME_MANAGER::NAME(), repository->GetService(ITHEME_MANAGER::NAME()));
    }
}

HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateThemeManagerEarly, nullptr, 100);

// The phase steps reach the theme service that lives; they never make one.
void RunBuildThemeList(void*) {
    SERVICE_REF<ITHEME_MANAGER> themes;
    // The argument true also reports archives that have a content id to the content list.
    if (themes.AcquireExisting()) themes->BuildThemeList(true);
}

void RunApplyStartTheme(void*) {
    SERVICE_REF<ITHEME_MANAGER> themes;
    if (themes.AcquireExisting()) themes->ApplyStartTheme();
}

// The kind of the records the theme list reports to the content list.
constexpr uint32_t THEME_CONTENT_KIND = 0x61CB7118u;

// A path of root "app" as the directories take it: UTF-8 with '/'.
CSTRING RootPath(const std::u16string& path) { return WidePathToUtf8(FromStd(path)); }

// Drops empty pieces, so ",a,,b" gives "a" and "b", and an unset configuration value gives no
// entries at all.
std::vector<std::u16string> SplitNonEmpty(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::u16string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Null when there is no registry, no "screen" member or a member that is not a node; callers then
// skip publishing.
MODEL_NODE* ScreenNode() {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr) return nullptr;
    return dynamic_cast<MODEL_NODE*>(registry->GetRoot()->GetMember(MODEL_KIND_NODE, "screen", 6));
}

// A missing lookup or a model of another type counts as day mode.
bool ReadNightModel() {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    if (lookup == nullptr) return false;
    IMODEL* model = lookup->TryGetModel(MODEL_KIND_BOOL, "screen.nightmode", 16, false, 0);
    auto* night = dynamic_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model);
    return night ? night->Get() : false;
}

// Argument codes: the low byte the value type (2 bool, 5 text), 0x100 an
// input, 0x200 an output.
constexpr int32_t IN_BOOL = 0x102;
constexpr int32_t IN_TEXT = 0x105;
constexpr int32_t OUT_BOOL = 0x202;

// One row of the command table. The first "required" arguments must be given; those after them are
// optional and take the default from GetArgDefault.
struct THEME_COMMAND_SPEC {
    const char* name;
    std::vector<int32_t> argTypes;
    int16_t required;
    int32_t (*run)(THEME_MANAGER&, CALL_ARGS&);
};

// An argument that cannot be read gives an empty text, because the result of GetWString is not
// examined.
std::u16string TextArg(CALL_ARGS& args, int32_t index) {
    WSTRING text;
    args.GetWString(index, text);
    return ToStd(text);
}

int32_t ChangeThemeCommand(THEME_MANAGER& manager, CALL_ARGS& args) {
    bool night = false;
    // The second argument is optional; without it the day theme is changed.
    if (args.GetArgCount() > 1) args.GetBool(1, night);
    manager.SetDayNightTheme(FromStd(TextArg(args, 0)), night);
    return 0;
}

int32_t UpdateCurrentIndexCommand(THEME_MANAGER& manager, CALL_ARGS&) {
    manager.UpdateCurrentIndex();
    return 0;
}

int32_t ChangeWillRestartCommand(THEME_MANAGER& manager, CALL_ARGS& args) {
    // Argument 1 is the output slot, matching OUT_BOOL in the command table.
    args.SetBool(1, manager.WillRestart(TextArg(args, 0)));
    return 0;
}

// The table is built on the first call and stays unchanged afterwards, because each THEME_COMMAND
// keeps a pointer to its row.
const std::vector<THEME_COMMAND_SPEC>& ThemeCommands() {
    static const std::vector<THEME_COMMAND_SPEC> commands = {
        {"change_theme", {IN_TEXT, IN_BOOL}, 1, &ChangeThemeCommand},
        {"update_current_index", {}, 0, &UpdateCurrentIndexCommand},
        {"change_will_restart", {IN_TEXT, OUT_BOOL}, 2, &ChangeWillRestartCommand},
    };
    return commands;
}

// Adapts one table row to the call interface. It holds a plain pointer to the manager, which owns
// the command through commands_ and so outlives it.
class THEME_COMMAND : public CALL_FUNCTOR {
public:
    THEME_COMMAND(THEME_MANAGER* manager, const THEME_COMMAND_SPEC* spec) : manager_(manager), spec_(spec) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = static_cast<int16_t>(spec_->argTypes.size());
        *requiredCount = spec_->required;
    }
    int32_t Invoke(CALL_ARGS& args) override { return spec_->run(*manager_, args); }
    int32_t GetArgType(int32_t index) override {
        // Type 0 answers an index outside the signature.
        if (index < 0 || static_cast<size_t>(index) >= spec_->argTypes.size()) return 0;
        return spec_->argTypes[static_cast<size_t>(index)];
    }
    // The one optional argument in the table is a bool, so a single static false serves as its
    // default. An optional argument of another type would need its own value here. Required and
    // out-of-range indexes give null.
    const void* GetArgDefault(int32_t index) override {
        static const bool no = false;
        return index >= spec_->required && index < static_cast<int32_t>(spec_->argTypes.size()) ? &no : nullptr;
    }

private:
    THEME_MANAGER* manager_;
    const THEME_COMMAND_SPEC* spec_;
};

}  // namespace

// "list": the descriptors' nodes in list order.
class THEME_MANAGER::LIST : public LIST_MODEL_BASE {
public:
    // Keeps no copy: size and items are read from the manager's themes_ on each query. Code that
    // changes themes_ therefore has to call NotifyItemsChanged afterwards.
    explicit LIST(THEME_MANAGER* manager) : manager_(manager) {}
    int32_t GetSize() override { return manager_->GetThemeCount(); }
    IMODEL* GetItemModel(int32_t index) override {
        THEME_DESCRIPTOR* theme = manager_->GetTheme(index);
        return theme ? theme->GetNode() : nullptr;
    }

private:
    THEME_MANAGER* manager_;
};

// Binds the settings, publishes the models, subscribes to the events and registers the start
// steps. The themes themselves are not read here, since the content is only ready in a later
// phase.
THEME_MANAGER::THEME_MANAGER() : list_(std::make_unique<LIST>(this)) {
    configured_.Init("interface", "theme", WSTRING());
    day_.Init("interface", "theme_day", WSTRING());
    night_.Init("interface", "theme_night", WSTRING());
    for (const THEME_COMMAND_SPEC& spec : ThemeCommands()) {
        commands_.push_back({spec.name, std::make_unique<CALL_MODEL>(std::make_unique<THEME_COMMAND>(this, &spec))});
    }
    node_.SetChild(list_.get(), "list");
    // The models are held by unique_ptr, so the pointers given to the node do not depend on where
    // the vector keeps its elements.
    for (COMMAND& command : commands_) node_.SetChild(command.model.get(), command.name);
    node_.SetChild(&currentName_, "current_theme_name");
    node_.SetChild(&dayName_, "day_theme_name");
    node_.SetChild(&nightName_, "night_theme_name");
    node_.SetChild(&guiCid_, "gui_cid");
    node_.SetChild(&guiTimestampModel_, "gui_timestamp");
    if (MODEL_NODE* screen = ScreenNode()) {
        screen->SetChild(&node_, "theme");
        // Remembered so that the destructor detaches the node only if it was attached.
        published_ = true;
    }
    if (IEVENT_SERVER* events = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        NIGHTMODE_CHANGED_EVENT::Connect(events, &holder, NewCallback(this, &THEME_MANAGER::OnNightModeEvent),
                                         &connections_, 100);
        ORIENTATION_CHANGED_EVENT::Connect(events, &holder, NewCallback(this, &THEME_MANAGER::OnOrientationEvent),
                                           &connections_, 0);
    }
    nightMode_ = ReadNightModel();
    const WSTRING wanted = nightMode_ ? night_.Get() : day_.Get();
    // The active theme setting follows the day or night choice that fits the current mode, and is
    // written only when it differs.
    if (ToStd(wanted) != ToStd(configured_.Get())) configured_.Set(wanted);
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        CALLBACK_HOLDER unused;
        // The callbacks carry no pointer to this manager; they look the service up when the phase
        // runs. The list has to be built in this phase because the start theme, applied in the
        // next registered one, is searched for in it.
        const PHASE_CALLBACK_SPEC contentReady{PHASE_CONTENT_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &RunBuildThemeList),
                                        &contentReady);
        const PHASE_CALLBACK_SPEC prepare{PHASE_PREPARE_FOR_UI, nullptr, PHASE_AUTO_RELEASE, 101};
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &RunApplyStartTheme),
                                        &prepare);
    }
}

// Connections go first so that no event reaches a half-destroyed manager. Then the themes are
// unloaded, and finally the node is taken out of "screen" and emptied.
THEME_MANAGER::~THEME_MANAGER() {
    if (GetGlobalEventServer()) {
        connections_.Clear(0);
    } else {
        // With the event server gone the connections are dropped without clearing them through it.
        connections_.Forget();
    }
    UnloadThemes();
    if (published_) {
        if (MODEL_NODE* screen = ScreenNode()) screen->RemoveChildModel(&node_);
    }
    // The names repeat those attached in the constructor, commands included; a child added there
    // has to be added here too.
    for (const char* child : {"list", "change_theme", "update_current_index", "change_will_restart",
                              "current_theme_name", "day_theme_name", "night_theme_name", "gui_cid", "gui_timestamp"}) {
        node_.RemoveChild(child);
    }
}

// Gives null for an index out of range, so the -1 of FindTheme can be passed in directly, as
// ChangeTheme does.
THEME_DESCRIPTOR* THEME_MANAGER::GetTheme(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(themes_.size())) return nullptr;
    return themes_[static_cast<size_t>(index)].get();
}

ILIST_MODEL& THEME_MANAGER::GetList() { return *list_; }

// The name must match exactly, including case; an unknown one gives null.
CALL_MODEL* THEME_MANAGER::GetCommand(const char* name) const {
    for (const COMMAND& command : commands_) {
        if (std::strcmp(command.name, name) == 0) return command.model.get();
    }
    return nullptr;
}

// The pointers remain owned by the manager and become invalid once UnloadThemes empties the list.
std::vector<THEME_DESCRIPTOR*> THEME_MANAGER::GetThemes() {
    std::vector<THEME_DESCRIPTOR*> themes;
    themes.reserve(themes_.size());
    for (const auto& theme : themes_) themes.push_back(theme.get());
    return themes;
}

// Looks below skinRoot, so InitPaths must have set the paths before. The listing is owned and
// freed here.
bool THEME_MANAGER::FolderExists(const std::u16string& name) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return false;
    std::unique_ptr<DIR_LISTING> found(
        fileSystem->GetRoot("app")->ListDirs(RootPath(paths_.skinRoot), RootPath(name)));
    return found && !found->empty();
}

// All paths are replaced even when the folder does not exist; the result only tells whether it
// does. Setting pathsChanged_ makes the next LoadSkinConfigLayers read the layers again.
bool THEME_MANAGER::InitPaths(const WSTRING& folder) {
    pathsChanged_ = true;
    const std::u16string skin = ToStd(GetConfigStringOr("interface", "skin", u"ovu"));
    std::u16string addons = ToStd(GetConfigStringOr("interface", "addons", u"~/addons"));
    paths_.skinRoot = NormalizeThemePath(skin);
    paths_.themePath = NormalizeThemePath(JoinThemePath(skin, ToStd(folder)));
    paths_.commonPath = NormalizeThemePath(skin + u"/common");
    // A leading "~" stands for the skin folder: skin "ovu" with addons "~/addons" gives
    // "ovu/addons". A path without "~/" is taken as it is.
    if (addons.compare(0, 2, u"~/") == 0) addons = skin + addons.substr(1);
    paths_.addonPath = NormalizeThemePath(addons);
    LOG(theme_mgr, 3, "Theme path:'%s'", WideToUtf8(paths_.themePath).c_str());
    LOG(theme_mgr, 3, "Theme common path:'%s'", WideToUtf8(paths_.commonPath).c_str());
    LOG(theme_mgr, 3, "Addons path:'%s'", WideToUtf8(paths_.addonPath).c_str());
    return FolderExists(ToStd(folder));
}

bool THEME_MANAGER::HasResolutionFolder(int32_t width, int32_t height) {
    // A size of 800 by 480 asks for the folder "800_480".
    return FolderExists(WidenLatin1(std::to_string(width) + "_" + std::to_string(height)));
}

// Extends the common path as it stands, so repeated calls add up until InitPaths sets it anew.
void THEME_MANAGER::AppendCommonPath(const WSTRING& path) {
    paths_.commonPath = NormalizeThemePath(JoinThemePath(paths_.commonPath, ToStd(path)));
    pathsChanged_ = true;
}

// A built-in theme is a folder of the skin, so its configured name is the subfolder. The files of
// a package are mounted into root "app", so it needs a subfolder only for its night variant.
std::u16string THEME_MANAGER::Subfolder() {
    if (current_ == nullptr || current_->IsBuiltin()) return ToStd(configured_.Get());
    return nightMode_ ? current_->nightFolder : std::u16string();
}

void THEME_MANAGER::ResolvePath(WSTRING& out, const WSTRING& name, int32_t kind) {
    out = FromStd(ResolveThemePath(paths_, Subfolder(), ToStd(name), kind));
}

// Takes "name|folder|usedfor", where the last two parts may be missing. "A|b|1" gives name A,
// folder b and use 1; "A" alone leaves the folder empty and the use 0.
void THEME_MANAGER::AddBuiltinTheme(const std::u16string& text) {
    std::u16string name = text;
    std::u16string folder;
    int32_t usedFor = 0;
    const size_t bar = text.find(u'|');
    if (bar != std::u16string::npos) {
        name = text.substr(0, bar);
        folder = text.substr(bar + 1);
        const size_t second = folder.find(u'|');
        if (second != std::u16string::npos) {
            // The number is cut out before folder is shortened, because both come from the same
            // string.
            const std::string number = WideToLatin1(folder.substr(second + 1));
            folder = folder.substr(0, second);
            char* end = nullptr;
            const long value = std::strtol(number.c_str(), &end, 10);
            // Counts only if the conversion consumed the whole text: "2" gives 2, while "2x" and
            // an empty part give 0.
            usedFor = !number.empty() && end && *end == '\0' ? static_cast<int32_t>(value) : 0;
        }
    }
    themes_.push_back(std::make_unique<THEME_DESCRIPTOR>(name, folder, true, usedFor));
    list_->NotifyItemsChanged(0, -1);
}

// Opens the archive just long enough to read its "info.ini"; root closes it again on return, and
// THEME_DESCRIPTOR::Load reopens it when the theme is used. Null means that the archive is no
// theme or could not be read.
std::unique_ptr<THEME_DESCRIPTOR> THEME_MANAGER::ReadThemeArchive(const std::u16string& path, bool archiveFlag) {
    if (path.empty()) return nullptr;
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    SYSCONFIG* config = GetSysConfig();
    if (!fileSystem.Acquire() || !factory.Acquire() || config == nullptr) return nullptr;
    // A ".gro" package also gives its content id and timestamp; a ".zip"
    // archive has neither.
    uint32_t contentId = 0;
    uint32_t timestamp = 0;
    FILESYS_ROOT* content = fileSystem->GetRoot("content");
    std::unique_ptr<ROOTDIR> root(
        archiveFlag ? factory->CreatePackageFromRootFile(content, FromStd(path), WSTRING(), -1, 0, &contentId, &timestamp)
                    : factory->CreateZipFromRootFile(content, FromStd(path), WSTRING(), -1, 0));
    if (!root) return nullptr;
    FILE_STREAM* entry = root->Open(CSTRING::ConstructLiteral("info.ini"), OPEN_READ, OPEN_EXISTING_DISPOSITION);
    if (entry == nullptr) return nullptr;
    // In memory: the reader seeks back after looking for a byte-order mark.
    std::unique_ptr<FILE_STREAM> stream(MEMORY_IMAGE_STREAM::Load(entry));
    if (!stream) return nullptr;
    std::unique_ptr<CONFIG_FILE> info(config->LoadStream(stream.get(), nullptr, false));
    if (!info) return nullptr;
    // A section is handed out only when asked to be made: ask only for one
    // the file has.
    WSTRING_SET sections;
    info->ListSubSectionNames(sections);
    const WSTRING sectionName = WSTRING::ConstructLiteral(u"theme");
    if (sections.find(sectionName) == sections.end()) return nullptr;
    SETTINGS_STORE* section = info->GetSubSection(sectionName, true);
    if (section == nullptr) return nullptr;
    // A missing key reads as empty text, and in the next helper as false, so no key is mandatory
    // here.
    auto text = [section](const char16_t* key) {
        WSTRING value;
        return section->GetString(WSTRING::ConstructLiteral(key), value) ? ToStd(value) : std::u16string();
    };
    auto flag = [section](const char16_t* key) {
        bool value = false;
        return section->GetBool(WSTRING::ConstructLiteral(key), value) && value;
    };
    auto theme = std::make_unique<THEME_DESCRIPTOR>(text(u"name"), path, false, 0);
    theme->archiveFlag = archiveFlag;
    // Has to precede the ParseCompatibility calls below, which ignore their text while the content
    // id is 0. A ".zip" theme keeps 0, so its maps stay empty and CheckVersion lets it pass.
    theme->contentId = static_cast<int32_t>(contentId);
    theme->timestamp = static_cast<int32_t>(timestamp);
    theme->needsRestart = flag(u"needs_restart");
    theme->needsReloadCss = flag(u"needs_reload_css");
    theme->resolutions = SplitNonEmpty(text(u"supported_resolutions"), u',');
    // The folder comes from the package: it must stay inside the skin.
    const std::u16string nightFolder = text(u"default_night_skin_dir");
    // A folder that fails the check is left empty and logged; the theme stays usable but has no
    // night variant.
    if (IsSafeRelativePath(FromStd(nightFolder))) {
        theme->nightFolder = nightFolder;
    } else {
        LOG(theme_mgr, 2, "THEME_MANAGER::ReadThemeArchive ignoring default_night_skin_dir '%s'",
            WideToUtf8(nightFolder).c_str());
    }
    theme->SetColorable(flag(u"colorable"));
    theme->ParseCompatibility(0, text(u"compatible"));
    theme->ParseCompatibility(1, text(u"compatible_with_restart"));
    theme->SetVersion(text(u"version"), text(u"copyright"));
    return theme;
}

// Adds the archives that can be read, have a new name, support the screen and pass the version
// check. Without the GUI the screen size is unknown and nothing is added.
void THEME_MANAGER::ScanThemeArchives(const std::vector<std::u16string>& files, bool archiveFlag, bool report) {
    int32_t width = 0;
    int32_t height = 0;
    bool halfSize = false;
    SERVICE_REF<IGUI> gui;
    const bool hasGui = gui.Acquire();
    if (hasGui) {
        gui->GetScreenSize(&width, &height);
        halfSize = gui->IsHalfSize();
    }
    for (const std::u16string& file : files) {
        std::unique_ptr<THEME_DESCRIPTOR> theme = ReadThemeArchive(file, archiveFlag);
        if (!theme) continue;
        bool taken = false;
        // Compares the translated display names, so the first theme with a name wins. Built-in
        // themes come before archives, and ".zip" files before ".gro" packages.
        for (const auto& listed : themes_) taken = taken || listed->GetName() == theme->GetName();
        if (taken || !hasGui || !theme->SupportsScreen(width, height, halfSize)) continue;
        // Runs before the report because the record takes its incompatible mark from the outcome.
        // An incompatible package is thus reported but not listed.
        const bool passed = theme->CheckVersion(guiContentId_, guiTimestamp_);
        if (theme->contentId != 0 && report) {
            SERVICE_REF<ICONTENTLIST_MANAGER> contents;
            if (contents.Acquire()) {
                CONTENT_RECORD record;
                record.kind = THEME_CONTENT_KIND;
                record.contentId = theme->contentId;
                std::string name = WideToLatin1(theme->GetName());
                // Name "Blue" with version "1.2" is reported as "Blue 1.2".
                if (!theme->GetVersion().empty()) name += " " + WideToLatin1(theme->GetVersion());
                record.name = FromStd(name);
                record.copyright = FromStd(theme->GetCopyright());
                record.fileName = FromStd(theme->GetFileName());
                record.incompatible = theme->IsCompatible() ? 0 : 1;
                record.timestamp = theme->timestamp;
                contents->ReportContent(record);
            }
        }
        if (passed) themes_.push_back(std::move(theme));
    }
}

// Only appends to themes_; UnloadThemes is what empties it. SetGuiInfo has to come first if the
// version checks are to use the GUI's values.
void THEME_MANAGER::BuildThemeList(bool report) {
    AddBuiltinTheme(u"SKIN~Default|");
    for (const std::u16string& entry :
         SplitNonEmpty(ToStd(GetConfigStringOr("interface", "builtin_themes", u"")), u',')) {
        // An entry "x" becomes "x|x", so the folder name is also the raw display name.
        AddBuiltinTheme(entry + u"|" + entry);
    }
    // Runs before the archives are scanned, so on a fresh list an unset choice falls to a built-in
    // theme.
    if (day_.Get().IsEmpty()) ChooseDefaultTheme(1);
    if (night_.Get().IsEmpty()) ChooseDefaultTheme(2);
    std::vector<std::u16string> zips;
    std::vector<std::u16string> gros;
    SERVICE_REF<IFILESYS> fileSystem;
    if (fileSystem.Acquire()) {
        FILESYS_ROOT* content = fileSystem->GetRoot("content");
        const CSTRING folder = CSTRING::ConstructLiteral("skin");
        for (auto pair : {std::make_pair("*.zip", &zips), std::make_pair("*.gro", &gros)}) {
            std::unique_ptr<DIR_LISTING> files(content->ListFiles(folder, CSTRING::ConstructLiteral(pair.first)));
            if (!files) continue;
            for (const auto& entry : *files) pair.second->push_back(ToStd(entry.second.key));
        }
    }
    ScanThemeArchives(zips, false, report);
    ScanThemeArchives(gros, true, report);
    list_->NotifyItemsChanged(0, -1);
    // Needs the complete list, since a chosen theme may be one of the archives just added.
    UpdateThemeNames();
}

// Compares normalised file names without regard to case and gives the first match, or -1.
int32_t THEME_MANAGER::FindTheme(const std::u16string& folder) {
    const std::u16string wanted = NormalizeThemePath(folder);
    for (size_t i = 0; i < themes_.size(); ++i) {
        if (ThemeNamesEqualNoCase(themes_[i]->GetFileName(), wanted)) return static_cast<int32_t>(i);
    }
    return -1;
}

// Prefers the first theme meant for this use (1 day, 2 night), then the first one without a use,
// then the head of the list. The check for chosen in both loops keeps the earliest match.
void THEME_MANAGER::ChooseDefaultTheme(int32_t which) {
    if (themes_.empty()) return;
    CONFIG_WSTRING_MODEL& target = which == 1 ? day_ : night_;
    THEME_DESCRIPTOR* chosen = nullptr;
    for (const auto& theme : themes_) {
        if (!chosen && theme->GetUsedFor() == which) chosen = theme.get();
    }
    for (const auto& theme : themes_) {
        if (!chosen && theme->GetUsedFor() == 0) chosen = theme.get();
    }
    if (!chosen) chosen = themes_.front().get();
    if (ToStd(target.Get()) != chosen->GetFileName()) target.Set(FromStd(chosen->GetFileName()));
}

// Recomputes each theme's use from the settings as bits: 1 for day, 2 for night, 3 when both name
// the same theme. This replaces the use given at construction. A setting that matches no theme
// leaves its name model as it was.
void THEME_MANAGER::UpdateThemeNames() {
    const std::u16string day = ToStd(day_.Get());
    const std::u16string night = ToStd(night_.Get());
    const std::u16string configured = ToStd(configured_.Get());
    for (const auto& theme : themes_) {
        const std::u16string folder = theme->GetFileName();
        int32_t usedFor = 0;
        if (ThemeNamesEqualNoCase(folder, day)) {
            usedFor |= 1;
            dayName_.Set(FromStd(theme->GetName()));
        }
        if (ThemeNamesEqualNoCase(folder, night)) {
            usedFor |= 2;
            nightName_.Set(FromStd(theme->GetName()));
        }
        if (ThemeNamesEqualNoCase(folder, configured)) currentName_.Set(FromStd(theme->GetName()));
        theme->SetUsedFor(usedFor);
    }
}

void THEME_MANAGER::UpdateCurrentIndex() {
    const int32_t index = FindTheme(ToStd(configured_.Get()));
    // An unlisted theme leaves the current selection alone.
    if (index != -1) list_->SetCurrentIndex(index);
}

void THEME_MANAGER::SetDayNightTheme(const WSTRING& folder, bool night) {
    (night ? night_ : day_).Set(folder);
    // The choice for the inactive mode is only stored: picking a night theme during the day
    // changes nothing until the mode switches. The names are refreshed last, because a change can
    // also move configured_.
    if (night == nightMode_) ChangeThemeTo(ToStd(folder));
    UpdateThemeNames();
}

bool THEME_MANAGER::ChangeThemeTo(const std::u16string& folder) {
    const std::u16string wanted = NormalizeThemePath(folder);
    if (current_ && current_->GetFileName() == wanted) {
        LOG(theme_mgr, 3, "ChangeThemeTo:  Already using that theme");
        UpdateCurrentIndex();
        // A package without a night folder looks the same in both modes, so nothing is left to do.
        // With a night folder the theme has to be applied again, since Subfolder depends on the
        // mode.
        if (!current_->IsBuiltin() && current_->nightFolder.empty()) return true;
    }
    // Saved before current_ is cleared, because it names the theme to return to if the change
    // fails.
    const std::u16string previous = current_ ? current_->GetFileName() : std::u16string();
    if (current_) current_->Unload();
    current_ = nullptr;
    if (ChangeTheme(wanted, false)) return true;
    // The UI never stays without theme files: the previous theme, else the
    // built-in default.
    LOG(theme_mgr, 1, "THEME_MANAGER::ChangeThemeTo '%s' failed, loading '%s' again", WideToUtf8(wanted).c_str(),
        WideToUtf8(previous).c_str());
    // The result stays false even when the previous theme is back, since the wanted one is not in
    // use. The fallbacks run with noRestart, so a failed change does not close the program.
    if (ChangeTheme(previous, true)) return false;
    ChangeTheme(std::u16string(), true);
    return false;
}

// Order matters: bitmaps are reloaded before the event so that listeners find the new images, and
// the caches are trimmed after it, when the listeners have had the chance to let go of the old
// ones.
void THEME_MANAGER::RunThemeChange(THEME_DESCRIPTOR& theme, bool reload) {
    SERVICE_REF<IBITMAP_CACHES> caches;
    const bool hasCaches = caches.Acquire();
    if (reload && hasCaches) {
        caches->PurgeUnusedSpriteImages();
        caches->ReloadAllBitmaps();
    }
    if (IEVENT_SERVER* events = GetGlobalEventServer()) {
        const uint8_t reloadCss = theme.needsReloadCss ? 1 : 0;
        // The payload is a local variable, so a listener must not keep its address.
        THEME_CHANGED_EVENT::Fire(THEME_CHANGED_EVENT::GetSignal(events), &reloadCss);
    }
    if (hasCaches) {
        caches->PurgeUnusedSpriteImages();
        caches->FreeUnusedBitmaps(0x7FFFFFFF);
    }
}

// Searching and loading come before any state is touched, so a false result leaves current_, the
// settings and the layers as they were. An unknown folder fails like an archive that does not
// open.
bool THEME_MANAGER::ChangeTheme(const std::u16string& folder, bool noRestart) {
    LOG(theme_mgr, 3, "Change theme to: %s", WideToUtf8(folder).c_str());
    const int32_t index = FindTheme(folder);
    THEME_DESCRIPTOR* theme = GetTheme(index);
    if (theme && theme == current_ && !theme->IsBuiltin() && theme->nightFolder.empty()) return true;
    if (theme == nullptr || !theme->Load()) return false;
    THEME_DESCRIPTOR* previous = current_;
    const bool previousRestart = previous && previous->needsRestart;
    const bool reload = !theme->IsBuiltin() || (previous && !previous->IsBuiltin());
    if (previous && previous != theme) previous->Unload();
    current_ = theme;
    // Set before the change is announced, because Subfolder takes the folder of a built-in theme
    // from this setting.
    configured_.Set(FromStd(theme->GetFileName()));
    list_->SetCurrentIndex(index);
    // A package changes what the same paths in root "app" lead to, so the layers must be read
    // again although paths_ is unchanged.
    if (reload) pathsChanged_ = true;
    // Done before the event, so that listeners already read the new theme's configuration.
    LoadSkinConfigLayers();
    if (!noRestart && (previousRestart || theme->needsRestart)) {
        // No change event is fired in this case; the running UI is left as it is until the program
        // closes.
        if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(1, 1);
    } else {
        RunThemeChange(*theme, reload);
    }
    LOG(theme_mgr, 3, "Change theme to: %s  FINISHED", WideToUtf8(folder).c_str());
    return true;
}

// Any theme still loaded is dropped first. Restarts are suppressed, since the UI is only being
// prepared, and a start theme that cannot be found or loaded gives way to the built-in default
// with its empty folder.
void THEME_MANAGER::ApplyStartTheme() {
    if (current_) current_->Unload();
    current_ = nullptr;
    const WSTRING wanted = nightMode_ ? night_.Get() : day_.Get();
    if (ToStd(configured_.Get()) != ToStd(wanted)) configured_.Set(wanted);
    if (ChangeTheme(ToStd(wanted), true)) return;
    configured_.Set(WSTRING());
    ChangeTheme(std::u16string(), true);
}

// current_ points into themes_, so it is unloaded and cleared before the list is emptied.
void THEME_MANAGER::UnloadThemes() {
    if (current_) current_->Unload();
    current_ = nullptr;
    themes_.clear();
    list_->NotifyItemsChanged(0, -1);
}

// Only stores the values: themes already listed are not checked again. A content id of 0 is shown
// as empty text, 1234 as "1234".
void THEME_MANAGER::SetGuiInfo(int32_t contentId, int32_t timestamp) {
    guiContentId_ = contentId;
    guiTimestamp_ = timestamp;
    const std::string cid = contentId == 0 ? std::string() : std::to_string(contentId);
    guiCid_.SetDirect(FromStd(cid));
    guiTimestampModel_.Set(timestamp);
}

bool THEME_MANAGER::WillRestart(const std::u16string& folder) {
    bool restart = false;
    for (const auto& theme : themes_) {
        // Compared exactly, unlike in FindTheme, so the folder has to be given as GetFileName
        // returns it.
        if (theme->GetFileName() == folder) {
            restart = theme->needsRestart;
            break;
        }
    }
    return restart || (current_ && current_->needsRestart);
}

// Replaces the four configuration layers that belong to the skin paths and the screen orientation.
// It returns early when neither has changed since the last complete run.
void THEME_MANAGER::LoadSkinConfigLayers() {
    int32_t mode = 0;
    SERVICE_REF<IGUI> gui;
    if (gui.Acquire()) mode = gui->GetCurrentOrientationMode();
    if (!pathsChanged_ && mode == layersMode_) return;
    SYSCONFIG* config = GetSysConfig();
    SERVICE_REF<IFILESYS> fileSystem;
    // pathsChanged_ is still set at this point if the paths changed, so a later call tries again.
    if (config == nullptr || !fileSystem.Acquire()) return;
    // Ids, files and layerLoaded_ share one index: skin and brand of the common folder, then skin
    // and brand of the theme.
    const int32_t ids[4] = {LAYER_COMMON_SKIN, LAYER_COMMON_BRAND, LAYER_THEME_SKIN, LAYER_THEME_BRAND};
    for (int i = 0; i < 4; ++i) {
        // All old layers go before the first new one is added, and only those that were really
        // added are removed.
        if (layerLoaded_[i]) config->RemoveLayer(ids[i]);
        layerLoaded_[i] = false;
    }
    // Mode 0 reads "skincfg.ini" and mode 1 reads "skincfg_m1.ini"; the brand files follow the
    // same pattern.
    const std::u16string suffix = mode == 0 ? u"" : WidenLatin1("_m" + std::to_string(mode));
    const std::u16string skinFile = u"skincfg" + suffix + u".ini";
    const std::u16string brandFile = u"brandcfg" + suffix + u".ini";
    const std::u16string files[4] = {JoinThemePath(paths_.commonPath, skinFile),
                                     JoinThemePath(paths_.commonPath, brandFile),
                                     JoinThemePath(paths_.themePath, skinFile),
                                     JoinThemePath(paths_.themePath, brandFile)};
    FILESYS_ROOT* app = fileSystem->GetRoot("app");
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<FILE_INFO> info(app->GetFileInfo(RootPath(files[i]), -1));
        // Each of the files is optional; an absent one just leaves its layer out.
        if (!info) continue;
        CONFIG_FILE* layer =
            config->LoadFile(CSTRING::ConstructLiteral("app"), FromStd(files[i]), false, false, false);
        if (layer == nullptr) continue;
        config->AddLayer(layer, ids[i]);
        layerLoaded_[i] = true;
    }
    // Recorded only after the whole pass, so that the early return above compares with what is
    // really loaded.
    pathsChanged_ = false;
    layersMode_ = mode;
}

void THEME_MANAGER::OnNightModeChanged(bool night) {
    // The first event only records the mode. ApplyStartTheme picks its theme by that value, and
    // from the second event on a real change of mode switches the theme.
    if (firstNightEvent_) {
        firstNightEvent_ = false;
        nightMode_ = night;
        return;
    }
    if (night == nightMode_) return;
    nightMode_ = night;
    ChangeThemeTo(ToStd(night ? night_.Get() : day_.Get()));
}

// The event carries no value, so the mode is read from the model.
void THEME_MANAGER::OnNightModeEvent(const EMPTY_EVENT_PAYLOAD*) { OnNightModeChanged(ReadNightModel()); }

// The payload is not needed: the current mode is asked from the GUI, and an unchanged one ends the
// call early.
void THEME_MANAGER::OnOrientationEvent(const int32_t*) { LoadSkinConfigLayers(); }
