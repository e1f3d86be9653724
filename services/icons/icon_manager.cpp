/*
 * Keeps the table of icons, numbers them in order of insertion and fills the table at the Startup
 * phase. The vector owns the icons and the name table points into it, so a name gives a number and
 * a number gives a place in the vector. Load publishes the models first, then fingerprints the
 * icon folders and either takes the cached icons or scans the folders and writes a new cache.
 * Scanned and registered icons pass through RegisterGroup, which overrides or inserts, while
 * cached ones go straight to InsertGroup. The commands under "screen" call back into the same
 * manager through a static table of plain functions.
 */
#include "services/icons/icon_manager.h"

#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "basic/variant_array.h"
#include "basic/wide_path.h"
#include "config/config_getters.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/service_ref.h"
#include "services/icons/icon_cache.h"
#include "services/icons/icon_files.h"
#include "services/shared/service_refs.h"
#include "services/shared/text_helpers.h"

#include <cstring>
#include <set>

const INTERFACE_NAME& IICON_MANAGER::NAME() { return IconManagerName(); }

namespace {

// Set by each constructor, so it names the manager made last; the destructor clears it only if it
// still names the dying one.
ICON_MANAGER* g_current = nullptr;

class ICON_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new ICON_MANAGER(); }
};

// Looks the manager up once, so that it exists before the Startup phase.
void CreateIconManagerEarly(void* argument) {
    // A null argument falls back to the global repository, and without either nothing is made
    // early.
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        repository->ReleaseService(IICON_MANAGER::NAME(), repository->GetService(IICON_MANAGER::NAME()));
    }
}

ICON_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IICON_MANAGER::NAME(), "ICON_MANAGER", 2);
HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateIconManagerEarly, nullptr, 100);

// The Startup callback reaches the manager through the current pointer, so
// a manager gone before the phase is never touched.
void RunLoad(void*) {
    if (g_current) g_current->Load();
}

// Null when the system model is missing or when "screen" is not a MODEL_NODE, since the
// dynamic_cast fails then; callers must test it. The 6 is the length of "screen".
MODEL_NODE* ScreenNode() {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr) return nullptr;
    return dynamic_cast<MODEL_NODE*>(registry->GetRoot()->GetMember(MODEL_KIND_NODE, "screen", 6));
}

std::string Utf8Path(const WSTRING& path) { return ToStd(WidePathToUtf8(path)); }

// An empty side adds nothing, and a slash goes in only when neither side brings one:
// "config/icons" and "power" give "config/icons/power".
std::string JoinFolder(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (a.back() == '/' || b.front() == '/') return a + b;
    return a + "/" + b;
}

// The names of the listing's entries, in listing order.
std::vector<std::string> ListNames(DIR_LISTING* listing) {
    // Takes ownership of the listing and deletes it after copying the names, so callers pass the
    // result of a list call straight in. A null listing gives no names.
    std::vector<std::string> names;
    if (listing == nullptr) return names;
    for (const auto& entry : *listing) names.push_back(Utf8Path(entry.second.name));
    delete listing;
    return names;
}

// The leading dot rules out "." and ".." as well as hidden folders.
bool IsListedFolderName(const std::string& name) { return !name.empty() && name[0] != '.'; }

// Writes each lane lowest byte first, whatever the byte order of the machine, so the digest
// compares equal between runs. An h1 of 0x11223344 fills digest[4] to digest[7] with 44 33 22 11.
void DigestBytes(const HASH128& hash, uint8_t digest[16]) {
    const uint32_t lanes[4] = {hash.h0, hash.h1, hash.h2, hash.h3};
    for (int lane = 0; lane < 4; ++lane) {
        for (int byte = 0; byte < 4; ++byte) digest[lane * 4 + byte] = static_cast<uint8_t>(lanes[lane] >> (8 * byte));
    }
}

// Argument type codes of the commands: the low byte the value type (1 an
// int, 5 a text), 0x100 an input, 0x200 an output.
constexpr int32_t IN_INT = 0x101;
constexpr int32_t IN_TEXT = 0x105;
constexpr int32_t OUT_INT = 0x201;
constexpr int32_t OUT_TEXT = 0x205;

// One row per command; argTypes lists inputs and outputs together in call order, and the indexes
// used inside run must match it.
struct ICON_COMMAND_SPEC {
    const char* name;
    std::vector<int32_t> argTypes;
    int32_t (*run)(ICON_MANAGER&, CALL_ARGS&);
};

WSTRING TextArg(CALL_ARGS& args, int32_t index) {
    WSTRING text;
    args.GetWString(index, text);
    return text;
}

// The result of GetInt is not looked at; value starts at 0 so that it is never read unset.
int32_t IntArg(CALL_ARGS& args, int32_t index) {
    int32_t value = 0;
    args.GetInt(index, value);
    return value;
}

int32_t SetCurrentIconGroupCommand(ICON_MANAGER& manager, CALL_ARGS& args) {
    const WSTRING group = TextArg(args, 0);
    manager.SetCurrentIconGroup(ToStd(group));
    return 0;
}

// Arguments 0 and 1 are the icon's number and the variant, 2 and 3 receive file and phase. An
// unknown number answers an empty file and phase 0, and the command still returns 0.
int32_t GetIconFileAndPhaseCommand(ICON_MANAGER& manager, CALL_ARGS& args) {
    const ICON_ENTRY* entry = manager.GetIconEntry(IntArg(args, 0), IntArg(args, 1));
    args.SetWString(2, entry ? WidenLatin1(entry->file) : WSTRING());
    args.SetInt(3, entry ? entry->phase : 0);
    return 0;
}

// Joins group and name with a slash and looks the result up through GetIconIndex. It adds nothing
// to the table: an unknown icon answers -1 in argument 2.
int32_t RegisterIconCommand(ICON_MANAGER& manager, CALL_ARGS& args) {
    const std::string name = WideToLatin1(ToStd(TextArg(args, 0))) + "/" + WideToLatin1(ToStd(TextArg(args, 1)));
    args.SetInt(2, manager.GetIconIndex(FromStd(name)));
    return 0;
}

// The table is a function static because each ICON_COMMAND keeps a pointer to its row, and the
// rows have to outlive every manager.
const std::vector<ICON_COMMAND_SPEC>& IconCommands() {
    static const std::vector<ICON_COMMAND_SPEC> commands = {
        {"set_current_icongroup", {IN_TEXT}, &SetCurrentIconGroupCommand},
        {"get_icon_file_and_phase", {IN_INT, IN_INT, OUT_TEXT, OUT_INT}, &GetIconFileAndPhaseCommand},
        {"register_icon", {IN_TEXT, IN_TEXT, OUT_INT}, &RegisterIconCommand},
    };
    return commands;
}

class ICON_COMMAND : public CALL_FUNCTOR {
public:
    ICON_COMMAND(ICON_MANAGER* manager, const ICON_COMMAND_SPEC* spec) : manager_(manager), spec_(spec) {}

    // Outputs count as arguments too, and all are required: "get_icon_file_and_phase" reports 4
    // and 4.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = static_cast<int16_t>(spec_->argTypes.size());
        *requiredCount = *argCount;
    }
    int32_t Invoke(CALL_ARGS& args) override { return spec_->run(*manager_, args); }
    // An index outside the list answers 0, which is none of the type codes above.
    int32_t GetArgType(int32_t index) override {
        if (index < 0 || static_cast<size_t>(index) >= spec_->argTypes.size()) return 0;
        return spec_->argTypes[static_cast<size_t>(index)];
    }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    ICON_MANAGER* manager_;
    const ICON_COMMAND_SPEC* spec_;
};

}  // namespace

// The commands hold a raw pointer to this manager, which works because commands_ is a member and
// dies with it. They reach "screen" later, in Publish.
ICON_MANAGER::ICON_MANAGER() {
    for (const ICON_COMMAND_SPEC& spec : IconCommands()) {
        commands_.push_back({spec.name, std::make_unique<CALL_MODEL>(std::make_unique<ICON_COMMAND>(this, &spec))});
    }
    g_current = this;
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        // The callback carries no manager pointer; RunLoad reads g_current when the phase comes.
        // The local holder ends with this block, and the spec asks for PHASE_AUTO_RELEASE.
        const PHASE_CALLBACK_SPEC spec{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER unused;
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &RunLoad), &spec);
    }
}

ICON_MANAGER::~ICON_MANAGER() {
    if (g_current == this) g_current = nullptr;
    // The node was given pointers to members of this object, so they must come out before the
    // members are destroyed. The node is looked up again because it may be gone by now.
    if (published_) {
        if (MODEL_NODE* screen = ScreenNode()) {
            screen->RemoveChildModel(&iconList_);
            screen->RemoveChildModel(&uniqueFilter_);
            for (COMMAND& command : commands_) screen->RemoveChildModel(command.model.get());
        }
    }
}

// Answers null for any number outside the table, including the -1 of a failed lookup, so results
// of Find can be passed on unchecked.
const ICON_GROUP* ICON_MANAGER::GroupAt(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(groups_.size())) return nullptr;
    return groups_[static_cast<size_t>(index)].get();
}

// Compares the name as given; bringing it into the stored form is up to the caller. -1 means not
// found.
int32_t ICON_MANAGER::Find(const std::string& name) const {
    const ICON_GROUP* group = names_.Find(name);
    return group ? group->index : -1;
}

int32_t ICON_MANAGER::GetIconIndex(const CSTRING& name) { return Find(LowerIconName(ToStd(name))); }

// Neither this lookup nor GetIconIndexExact applies LowerIconName, unlike GetIconIndex, so the
// caller must pass the name in its stored form. A null text is looked up as the empty name.
int32_t ICON_MANAGER::GetIconIndexRaw(const char* text) { return Find(text ? std::string(text) : std::string()); }

int32_t ICON_MANAGER::GetIconIndexExact(const CSTRING& name) { return Find(ToStd(name)); }

CSTRING ICON_MANAGER::GetIconName(int32_t index) {
    const ICON_GROUP* group = GroupAt(index);
    return group ? FromStd(group->name) : CSTRING();
}

WSTRING ICON_MANAGER::GetIconText(int32_t) { return WSTRING(); }

// Goes through the exact lookup, so group and name must already be in stored form;
// GetIconIndexByGroup is the variant that lowers them.
const ICON_ENTRY* ICON_MANAGER::GetIconEntryByGroup(const WSTRING& group, const WSTRING& name, int32_t variant) {
    return GetIconEntryByName(FromStd(WideToLatin1(ToStd(group)) + "/" + WideToLatin1(ToStd(name))), variant);
}

const ICON_ENTRY* ICON_MANAGER::GetIconEntryByName(const CSTRING& name, int32_t variant) {
    const int32_t index = GetIconIndexExact(name);
    return index < 0 ? nullptr : GetIconEntry(index, variant);
}

// A variant out of range, negative ones included, gives the last entry: with 3 entries both 5 and
// -1 answer entry 2. The pointer leads into the icon's own entries, which a later registration
// under the same name may override, so it should not be kept.
const ICON_ENTRY* ICON_MANAGER::GetIconEntry(int32_t index, int32_t variant) {
    const ICON_GROUP* group = GroupAt(index);
    if (group == nullptr || group->entries.empty()) return nullptr;
    if (variant < 0 || static_cast<size_t>(variant) >= group->entries.size()) return &group->entries.back();
    return &group->entries[static_cast<size_t>(variant)];
}

// Copies the entries, so the result survives later overrides. For an unknown number out is left as
// it was.
bool ICON_MANAGER::GetIconEntries(int32_t index, std::vector<ICON_ENTRY>& out) {
    const ICON_GROUP* group = GroupAt(index);
    if (group == nullptr) return false;
    out = group->entries;
    return true;
}

int32_t ICON_MANAGER::RegisterIconByGroup(const WSTRING& group, const WSTRING& name, const ICON_ENTRY* entries,
                                          int32_t count) {
    return RegisterIcon(FromStd(WideToLatin1(ToStd(group)) + "/" + WideToLatin1(ToStd(name))), entries, count);
}

// Copies the caller's entries under the lowered name. Null entries or a count of 0 or less leave
// the group empty, and RegisterGroup then answers -1.
int32_t ICON_MANAGER::RegisterIcon(const CSTRING& name, const ICON_ENTRY* entries, int32_t count) {
    auto group = std::make_unique<ICON_GROUP>();
    group->name = LowerIconName(ToStd(name));
    for (int32_t i = 0; entries && i < count; ++i) group->entries.push_back(entries[i]);
    return RegisterGroup(std::move(group));
}

int32_t ICON_MANAGER::FindOrAddIconWithPhase(const WSTRING& name, int32_t phase) {
    return FindOrAddIconWithPhase(NarrowWString(name), phase);
}

// Finds the icon by its lowered name and accepts it only if one of its entries has the phase. An
// unknown name is made on the spot: "power/fire" with phase 2 becomes an icon with the single
// entry "fire", phase 2.
int32_t ICON_MANAGER::FindOrAddIconWithPhase(const CSTRING& name, int32_t phase) {
    const std::string lowered = LowerIconName(ToStd(name));
    if (const ICON_GROUP* group = names_.Find(lowered)) {
        for (const ICON_ENTRY& entry : group->entries) {
            if (entry.phase == phase) return group->index;
        }
        // An existing icon is not extended by a missing phase; the caller gets -1 and the icon
        // stays as it is.
        return -1;
    }
    // The file is what follows the first slash, so "a/b/c" gives "b/c". Without a slash there is
    // no file to name and nothing is added.
    const size_t slash = lowered.find('/');
    if (slash == std::string::npos) return -1;
    ICON_ENTRY entry;
    entry.file = FromStd(lowered.substr(slash + 1));
    entry.phase = phase;
    auto group = std::make_unique<ICON_GROUP>();
    group->name = lowered;
    group->entries.push_back(entry);
    return RegisterGroup(std::move(group));
}

int32_t ICON_MANAGER::GetIconIndexByGroup(const WSTRING& group, const WSTRING& name) {
    return GetIconIndex(FromStd(WideToLatin1(ToStd(group)) + "/" + WideToLatin1(ToStd(name))));
}

int32_t ICON_MANAGER::GetIconIndexWide(const WSTRING& name) { return GetIconIndex(NarrowWString(name)); }

int32_t ICON_MANAGER::GetIconIndexByExactName(const CSTRING& name) { return GetIconIndexExact(name); }

// "power/fire" answers "fire" here and "power" from GetIconGroupPart; a name without a slash
// answers empty text from both.
WSTRING ICON_MANAGER::GetIconNamePart(int32_t index) {
    const ICON_GROUP* group = GroupAt(index);
    if (group == nullptr) return WSTRING();
    const size_t slash = group->name.find('/');
    if (slash == std::string::npos) return WSTRING();
    return FromStd(WidenLatin1(group->name.substr(slash + 1)));
}

WSTRING ICON_MANAGER::GetIconGroupPart(int32_t index) {
    const ICON_GROUP* group = GroupAt(index);
    if (group == nullptr) return WSTRING();
    const size_t slash = group->name.find('/');
    // A slash in first place means an empty group, answered like a missing one.
    if (slash == std::string::npos || slash == 0) return WSTRING();
    return FromStd(WidenLatin1(group->name.substr(0, slash)));
}

WSTRING ICON_MANAGER::GetIconNameWide(int32_t index) {
    const ICON_GROUP* group = GroupAt(index);
    return group ? FromStd(WidenLatin1(group->name)) : WSTRING();
}

// An existing icon keeps its object and its number and takes the new definition through Override,
// so numbers already handed out stay valid.
int32_t ICON_MANAGER::RegisterGroup(std::unique_ptr<ICON_GROUP> group) {
    if (!group || group->entries.empty()) return -1;
    if (ICON_GROUP* existing = names_.Find(group->name)) {
        existing->Override(*group);
        return existing->index;
    }
    // There is no earlier icon to fall back to here. This is logged but does not stop the
    // insertion.
    if (group->HasFallback()) LOG(power, 1, "Icon %s has nothing to fallback to", group->Describe().c_str());
    return InsertGroup(std::move(group));
}

int32_t ICON_MANAGER::InsertGroup(std::unique_ptr<ICON_GROUP> group) {
    // The number is 16 bits wide.
    if (!group || groups_.size() > 0xFFFF || names_.Find(group->name)) return -1;
    // The number is the position in groups_, which GroupAt relies on, so icons must not be
    // reordered or removed. With 65535 icons present the next one gets 65535, the highest number;
    // after that the check above refuses.
    group->index = static_cast<uint16_t>(groups_.size());
    // The table gets the raw pointer before the move. Moving the unique_ptr leaves the icon at its
    // address, so the pointer holds even when groups_ grows.
    names_.Insert(group.get());
    groups_.push_back(std::move(group));
    return groups_.back()->index;
}

// An empty group lifts the restriction, and RebuildIconList then considers the icons of every
// group.
void ICON_MANAGER::SetCurrentIconGroup(const std::u16string& group) {
    currentGroup_ = group;
    RebuildIconList();
}

// Walks the icons in number order and keeps those that pass the group test and then the uniqueness
// test. Because the group test comes first, an icon of another group never uses up a file and
// phase pair.
void ICON_MANAGER::RebuildIconList() {
    const int32_t unique = uniqueFilter_.Get();
    std::set<std::pair<std::string, int32_t>> seen;
    std::vector<int32_t> listed;
    for (const auto& group : groups_) {
        if (!currentGroup_.empty()) {
            const size_t slash = group->name.find('/');
            const std::string part = slash == std::string::npos ? std::string() : group->name.substr(0, slash);
            std::u16string wide;
            // The cast through unsigned char keeps Latin-1 letters intact: byte 0xE9 becomes
            // 0x00E9, where a signed char would become 0xFFE9 and never match.
            for (char c : part) wide.push_back(static_cast<unsigned char>(c));
            if (wide != currentGroup_) continue;
        }
        // The filter's value picks the entry to compare, and a negative value turns the test off.
        // With filter 0, two icons whose first entries share file and phase are listed once, under
        // the lower number. An icon with too few entries is listed untested.
        if (unique >= 0 && static_cast<size_t>(unique) < group->entries.size()) {
            const ICON_ENTRY& entry = group->entries[static_cast<size_t>(unique)];
            if (!seen.emplace(ToStd(entry.file), entry.phase).second) continue;
        }
        listed.push_back(group->index);
    }
    iconList_.Replace(listed);
}

CALL_MODEL* ICON_MANAGER::GetCommand(const char* name) const {
    for (const COMMAND& command : commands_) {
        if (std::strcmp(command.name, name) == 0) return command.model.get();
    }
    return nullptr;
}

// Does its work once. If "screen" is missing, published_ stays false, so a later call can try
// again and the destructor has nothing to withdraw.
void ICON_MANAGER::Publish() {
    if (published_) return;
    MODEL_NODE* screen = ScreenNode();
    if (screen == nullptr) return;
    screen->SetChild(&iconList_, "icons");
    screen->SetChild(&uniqueFilter_, "filter_unique_by_index");
    for (COMMAND& command : commands_) screen->SetChild(command.model.get(), command.name);
    published_ = true;
}

// The order matters twice: later folders override earlier ones, and Load fingerprints the folders
// in this order. Addon folders come after the skin's, and the configured extras come last.
std::vector<std::string> ICON_MANAGER::GetIconFolders() {
    std::vector<std::string> folders = {"config/icons", "config/icons_advanced"};
    folders.push_back(Utf8Path(GetConfigStringOr("icon_manager", "tmc_icon_dir", u"config/tmc_icons")));
    const std::string skin = Utf8Path(GetConfigStringOr("interface", "skin", u"ovu"));
    folders.push_back(JoinFolder(skin, "icons"));
    std::string addons = Utf8Path(GetConfigStringOr("interface", "addons", u"~/addons"));
    // "~/" stands for the skin folder: with skin "ovu", "~/addons" becomes "ovu/addons".
    if (addons.compare(0, 2, "~/") == 0) addons = skin + "/" + addons.substr(2);
    SERVICE_REF<IFILESYS> fileSystem;
    if (fileSystem.Acquire()) {
        const CSTRING all = CSTRING::ConstructLiteral("*.*");
        for (const std::string& name : ListNames(fileSystem->GetRoot("app")->ListDirs(FromStd(addons), all))) {
            if (IsListedFolderName(name)) folders.push_back(JoinFolder(JoinFolder(addons, name), "icons"));
        }
    }
    const std::string extra = Utf8Path(GetConfigStringOr("icon_manager", "extra_icons", u""));
    size_t start = 0;
    // Splits at commas and drops empty items: "a,,b" adds "a" and "b". After a trailing comma
    // start equals the size, which substr still accepts, and the empty rest ends the loop.
    while (start <= extra.size() && !extra.empty()) {
        const size_t comma = extra.find(',', start);
        const std::string item = extra.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) folders.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return folders;
}

void ICON_MANAGER::ScanIconFolder(FILESYS_ROOT& root, const std::string& folder) {
    const CSTRING all = CSTRING::ConstructLiteral("*.*");
    for (const std::string& sub : ListNames(root.ListDirs(FromStd(folder), all))) {
        if (IsListedFolderName(sub)) ScanIconSubfolder(root, folder, sub);
    }
}

void ICON_MANAGER::ScanIconSubfolder(FILESYS_ROOT& root, const std::string& folder, const std::string& sub) {
    const std::string path = JoinFolder(folder, sub);
    // Both readers hand their icons to this sink. Since the ".icon" files are read second, they
    // override icons of the same name from the ".icons" files.
    const ICON_GROUP_SINK sink = [this](std::unique_ptr<ICON_GROUP> group) { RegisterGroup(std::move(group)); };
    auto open = [&root, &path](const std::string& name) {
        return std::unique_ptr<FILE_STREAM>(
            root.Open(FromStd(JoinFolder(path, name)), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    };
    for (const std::string& name : ListNames(root.ListFiles(FromStd(path), CSTRING::ConstructLiteral("*.icons")))) {
        if (std::unique_ptr<FILE_STREAM> stream = open(name)) ReadIconsFile(*stream, sub, sink);
    }
    const std::string extension = ".icon";
    for (const std::string& name : ListNames(root.ListFiles(FromStd(path), CSTRING::ConstructLiteral("*.icon")))) {
        // Checks the exact ending whatever the pattern let through: "x.icons", "X.ICON" and a bare
        // ".icon" are all skipped.
        if (name.size() <= extension.size() || name.compare(name.size() - extension.size(), std::string::npos,
                                                            extension) != 0) {
            continue;
        }
        if (std::unique_ptr<FILE_STREAM> stream = open(name)) {
            // The reader gets the file name without its ending, "fire" for "fire.icon", along with
            // the sub-folder's name.
            ReadIconFile(*stream, sub, name.substr(0, name.size() - extension.size()), sink);
        }
    }
    RebuildIconList();
}

// Any false result sends Load on to scan the folders. The icons are therefore collected in a local
// vector first, and a damaged blob leaves the table untouched.
bool ICON_MANAGER::ReadCache(const uint8_t digest[16]) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    if (!preload.Acquire()) return false;
    std::unique_ptr<BUFFERED_READER> reader(preload->OpenForRead(CSTRING::ConstructLiteral(ICON_CACHE_NAME), digest));
    if (!reader) return false;
    uint32_t magic = 0;
    if (!ReadIconCacheMagic(*reader, magic) || magic != ICON_CACHE_MAGIC) return false;
    // The blob follows the preload header (version and digest).
    const int64_t size = reader->GetStream()->GetSize() - 20;
    std::vector<std::unique_ptr<ICON_GROUP>> groups;
    if (!ReadIconCache(*reader, size, groups)) {
        LOG(power, 2, "ICON_MANAGER::Load dropping a damaged icon cache");
        return false;
    }
    // A name that is already taken keeps its present icon, because InsertGroup refuses it instead
    // of overriding.
    for (auto& group : groups) InsertGroup(std::move(group));
    return true;
}

void ICON_MANAGER::WriteCache(const uint8_t digest[16]) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    if (!preload.Acquire()) return;
    const CSTRING name = CSTRING::ConstructLiteral(ICON_CACHE_NAME);
    std::unique_ptr<STREAM_HOLDER> holder(preload->OpenForWrite(name, digest));
    if (!holder) return;
    const bool written = WriteIconCache(*holder->GetStream(), names_.List());
    // Lets go of the stream before the file may be deleted below.
    holder.reset();
    if (written) return;
    // A blob cut short is not kept.
    LOG(power, 2, "ICON_MANAGER::Load the icon cache could not be written");
    WSTRING path;
    preload->GetPath(&path, name);
    SERVICE_REF<IPERSISTENCYMANAGER> persistency;
    if (persistency.Acquire()) persistency->DeleteFile(CSTRING::ConstructLiteral("cache"), path);
}

// The folders are fingerprinted before they are read, so the digest belongs to the state the scan
// starts from. Without a file system the models are published but loaded_ stays false.
void ICON_MANAGER::Load() {
    Publish();
    const std::vector<std::string> folders = GetIconFolders();
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return;
    FILESYS_ROOT* root = fileSystem->GetRoot("app");
    HASH128 hash;
    // Every folder feeds the same hash, so one digest covers them all.
    for (const std::string& folder : folders) root->Fingerprint(FromStd(folder), hash);
    uint8_t digest[16];
    DigestBytes(hash, digest);
    if (!ReadCache(digest)) {
        for (const std::string& folder : folders) ScanIconFolder(*root, folder);
        WriteCache(digest);
    }
    loaded_ = true;
}
