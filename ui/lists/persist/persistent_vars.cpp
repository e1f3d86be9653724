/*
 * Keeps the persistent variables in one table and carries it between runs through the persistence
 * manager. Load reads the saved stream or, without one, starts an empty table and imports the
 * older record; it has to come before Bind, which puts a variable in its place, hands it the saved
 * value and watches its model. A change sets the dirty flag, and Save, called by the timer, a
 * script or the destructor, writes the table and clears the flag. A null table_ means the store is
 * off: Save, Bind and Publish answer false.
 */
#include "ui/lists/persist/persistent_vars.h"

#include "basic/debug_logger.h"
#include "basic/memory.h"
#include "basic/memory_hooks.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/watch_table.h"
#include "basic/imodel.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "ui/description/kvui_namespace.h"
#include "ui/lists/persist/legacy_permanent_import.h"
#include "ui/lists/persist/persistent_save_timer.h"
#include "ui/lists/persist/persistent_table_object.h"

namespace {

// Nested tables deeper than this do not read.
constexpr int32_t MAX_TABLE_DEPTH = 64;

// A saved-state file, freed with the holder.
struct LOADED_FILE {
    void* data = nullptr;
    uint32_t size = 0;
    ~LOADED_FILE() {
        if (data != nullptr) FreeMemory(data);
    }
};

bool LoadFile(IPERSISTENCYMANAGER* manager, const char* name, LOADED_FILE& file) {
    if (manager == nullptr) return false;
    NON_FATAL_ALLOCATION_SCOPE outsideSize;
    const int loaded = manager->LoadName(CSTRING::ConstructLiteral(name), &file.data, &file.size, 0, 0, true);
    return loaded != 0 && file.data != nullptr;
}

}  // namespace

const char* const PERSISTENT_VARS::FILE_NAME = "persistent_vars";
const char* const PERSISTENT_VARS::LEGACY_FILE_NAME = "PERMANENT_V1";

PERSISTENT_VARS::PERSISTENT_VARS(IPERSISTENCYMANAGER* manager, SAVE_TIMER_HOST* timers, int32_t intervalSeconds)
    : name_(CSTRING::ConstructLiteral(FILE_NAME)),
      manager_(manager),
      timers_(timers),
      intervalSeconds_(intervalSeconds),
      watcher_(*this) {}

PERSISTENT_VARS::~PERSISTENT_VARS() {
    // The order matters: the timer goes first so that it does not save into a store being taken
    // down, the last save needs the table, and the storage pointer is cleared only once the
    // watchers are off.
    saveTimer_.Reset(2);
    Save(false);
    for (const DYNAMIC_OBJECT_REF& variable : watched_) DetachWatcher(static_cast<VALUE_OBJECT*>(variable.Get()));
    watched_.clear();
    if (table_ != nullptr) {
        // Scripts or the namespace may still hold the table; clearing its pointer keeps its
        // destructor from calling DetachWatcher on a store that is gone.
        table_->DetachStorage();
        table_.reset();
    }
}

// Clamps the interval, then converts it: 60 gives 60000 ms, 0 or -5 gives 1000 ms, and the upper
// bound 2147483 gives 2147483000, just below the signed 32-bit limit of 2147483647.
uint32_t PERSISTENT_VARS::GetSavePeriod() const {
    int32_t seconds = intervalSeconds_;
    if (seconds < MIN_SAVE_INTERVAL) seconds = MIN_SAVE_INTERVAL;
    if (seconds > MAX_SAVE_INTERVAL) seconds = MAX_SAVE_INTERVAL;
    return static_cast<uint32_t>(seconds) * 1000u;
}

void PERSISTENT_VARS::StartSaveTimer() {
    if (timers_ == nullptr || !saveTimer_.IsEmpty()) return;
    const uint32_t period = GetSavePeriod();
    // Differs exactly when the clamp changed the value: a negative interval turns into a large
    // unsigned number that no clamped period equals.
    if (period / 1000u != static_cast<uint32_t>(intervalSeconds_)) {
        LOG(ui, 2, "save_persistent_interval %d s is out of range, saving every %u s", intervalSeconds_, period / 1000);
    }
    saveTimer_ = timers_->AddTimer(std::make_unique<PERSISTENT_SAVE_CALLBACK>(*this), period, SAVE_TIMER_FLAGS);
}

bool PERSISTENT_VARS::Load() {
    if (table_ != nullptr) return false;
    dirty_ = false;
    LOADED_FILE file;
    if (!LoadFile(manager_, FILE_NAME, file)) {
        table_.reset(new PERSISTENT_TABLE_OBJECT(this));
        // Dirty from the start, so the next save writes the new file, imported values included,
        // and later runs find that file and skip the import.
        dirty_ = true;
        StartSaveTimer();
        return ImportLegacy();
    }
    // On failure table_ stays null and no timer runs, so even a forced save does not overwrite the
    // file.
    if (!ReadSaved(static_cast<const uint8_t*>(file.data), file.size)) {
        LOG(ui, 2, "%s does not read: persistent variables are off for this run, the file is kept", FILE_NAME);
        return false;
    }
    StartSaveTimer();
    return true;
}

bool PERSISTENT_VARS::ReadSaved(const uint8_t* data, size_t size) {
    VALUE_STREAM_READER_MODES modes;
    modes.utf8Texts = true;
    modes.extended = true;
    VALUE_STREAM_READER reader(data, size, modes);
    reader.SetClassReader(this);
    VARIANT version;
    VARIANT root;
    // The unsigned compare refuses negative versions as well: -1 becomes 4294967295, above 1. The
    // root is read only after the version has passed.
    const bool read = reader.Read(version) && version.GetType() == VT_INT &&
                      static_cast<uint32_t>(version.GetInt()) <= FORMAT_VERSION && reader.Read(root);
    PERSISTENT_TABLE_OBJECT* table = read ? PERSISTENT_TABLE_OBJECT::FromValue(root) : nullptr;
    if (table != nullptr && table->GetStorage() == this) {
        // `root` gives up its reference below, so table_ needs one of its own.
        table->AddRef();
        table_.reset(table);
    }
    version.Clear();
    root.Clear();
    return table_ != nullptr;
}

bool PERSISTENT_VARS::ReadClassObject(uint32_t code, VALUE_STREAM_READER& reader, VARIANT& out) {
    // The outermost table arrives at depth 0 and the 64th at 63; a 65th finds 64 and is refused,
    // which bounds the recursion.
    if (code != PERSISTENT_TABLE_OBJECT::CLASS_CODE || readDepth_ >= MAX_TABLE_DEPTH) return false;
    std::unique_ptr<VALUE_STREAM_ENTRY_READER> entries = VALUE_STREAM_ENTRY_READER::Open(reader);
    if (!entries) return true;   // the reader holds the error
    auto* table = new PERSISTENT_TABLE_OBJECT(this);
    ++readDepth_;
    for (; entries->HasItem(); entries->Next()) {
        VARIANT value;
        entries->Current(value);
        if (entries->Key() != 0) table->SetProp(entries->Key(), value, nullptr);
        value.Clear();
    }
    --readDepth_;
    out.SetObject(table);
    table->Release();
    return true;
}

// Needs table_ in place. True means the old record was there, even when it gave no values.
bool PERSISTENT_VARS::ImportLegacy() {
    LOADED_FILE file;
    if (!LoadFile(manager_, LEGACY_FILE_NAME, file)) return false;
    const int32_t imported = ImportLegacyPermanentRecords(static_cast<const uint8_t*>(file.data), file.size, *table_);
    LOG(ui, 3, "imported %d persistent values of %s", imported, LEGACY_FILE_NAME);
    return true;
}

bool PERSISTENT_VARS::Save(bool force) {
    if (table_ == nullptr || (!dirty_ && !force)) return false;
    VALUE_STREAM_WRITER_MODES modes;
    modes.utf8Texts = true;
    modes.selfStoring = true;
    VALUE_STREAM_WRITER writer(modes);
    VARIANT version;
    // Version first, then the table: ReadSaved reads them back in this order and with the same
    // text mode.
    version.SetInt(static_cast<int32_t>(FORMAT_VERSION));
    writer.WriteValue(version);
    writer.WriteObject(table_.get(), false);
    const BIT_STREAM& stream = writer.GetStream();
    const int saved = manager_ != nullptr
                          ? manager_->SaveName(name_, stream.GetData(), static_cast<uint32_t>(stream.GetByteLength()),
                                               0, 0, -1, true)
                          : 0;
    if (saved == 0) {
        // Stays dirty: the next period tries again.
        LOG(ui, 2, "saving %s failed, retried later", FILE_NAME);
        return false;
    }
    dirty_ = false;
    return true;
}

bool PERSISTENT_VARS::Bind(const std::vector<uint32_t>& path, uint32_t name, VALUE_OBJECT* variable) {
    if (variable == nullptr || table_ == nullptr || name == 0) return false;
    PERSISTENT_TABLE_OBJECT* table = table_.get();
    for (uint32_t step : path) {
        const VARIANT* stored = table->GetMap().GetValue(step);
        if (stored == nullptr) {
            // Once one step is missing, the tables for all later steps are new too, so a Bind that
            // fails leaves no freshly made tables behind.
            auto* nested = new PERSISTENT_TABLE_OBJECT(this);
            VARIANT held;
            held.SetObject(nested);
            nested->Release();
            table->SetProp(step, held, nullptr);
            held.Clear();
            table = nested;
            continue;
        }
        table = PERSISTENT_TABLE_OBJECT::FromValue(*stored);
        if (table == nullptr) return false;
    }
    const VARIANT* stored = table->GetMap().GetValue(name);
    if (stored != nullptr) {
        if (VariableOfValue(*stored) != nullptr) return false;
        // The variable starts with the value the last run saved.
        variable->GetValue().Assign(*stored);
    }
    table->PutVariable(name, variable);
    if (IMODEL* model = variable->GetModel()) {
        // Attached after the saved value went in, so restoring it does not reach the watcher; a
        // variable without a model is not watched at all.
        model->AddViewer(&watcher_, false);
        watched_.emplace_back(variable);
    }
    return true;
}

void PERSISTENT_VARS::DetachWatcher(VALUE_OBJECT* variable) {
    const WATCH_RECORD* record = WATCH_TABLE::Get(variable);
    if (record != nullptr && record->model != nullptr) record->model->RemoveViewer(&watcher_);
}

bool PERSISTENT_VARS::Publish(KVUI_NAMESPACE* space, uint32_t name) {
    if (table_ == nullptr || space == nullptr) return false;
    table_->SetNameAtom(name);
    // This reference is for the namespace, so the table can outlive the store.
    table_->AddRef();
    space->AddChild(table_.get());
    return true;
}
