/*
 * Saves, loads and deletes data by root and name. The public variants clean the name, build a path
 * and a key, and end in Store, Fetch or Remove. While a lazy writer exists, Store queues a copy of
 * the data, and Fetch and Remove look at that queue before they touch the file; without one, saves
 * are written at once. writerMutex_ guards the writer, the folder prefixes and the current root
 * name, and discardMutex_ guards the discard list. At Startup the manager also compares stored
 * markers with the program version and the content, and fires events on a change.
 */
#include "kvcore/implementation/storage/persistencymanager_imp.h"

#include <cstring>
#include <utility>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "basic/memory_hooks.h"
#include "basic/string_format.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/filesys_root.h"
#include "filesys/persistent_file_stream.h"
#include "filesys/persistent_input_stream.h"
#include "filesys/persistent_output_stream.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/storage/lazy_writer.h"
#include "kvcore/implementation/storage/pending_save.h"
#include "kvcore/implementation/storage/program_version.h"
#include "kvcore/implementation/storage/save_file_io.h"
#include "kvcore/interface/ievent_server.h"

namespace {

class PERSISTENCYMANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new PERSISTENCYMANAGER_IMP(); }
};

// Preference class 0, shutdown order 7: after the services that save, before
// the file system.
constexpr int32_t PERSISTENCYMANAGER_FLAGS = ImplFlagsWithShutdownOrder(0, 7);
// Stops the build when a change of the flag encoding would alter the registered value.
static_assert(PERSISTENCYMANAGER_FLAGS == 232, "registration flags of the persistence manager");

PERSISTENCYMANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPERSISTENCYMANAGER::NAME(), "PERSISTENCYMANAGER_IMP",
                                 PERSISTENCYMANAGER_FLAGS);
HOOK_REGISTRATION g_startupHook(PHASE_FIRST, &CreatePersistencyManagerAtStart, nullptr, 7);

const char16_t SAVE_EXTENSION[] = u".sav";

// The name trimmed of blanks at both ends.
CSTRING Trimmed(const CSTRING& name) {
    CSTRING result = name;
    result.TrimLeft();
    result.TrimRight();
    return result;
}

WSTRING Trimmed(const WSTRING& path) {
    WSTRING result = path;
    result.TrimLeft();
    result.TrimRight();
    return result;
}

// Files of the "cache" root are made again from other data when they are
// lost or stale: they are not flushed to the disk. Saved state is.
REPLACE_DURABILITY DurabilityOfRoot(const CSTRING& rootName) {
    return rootName.CompareNoCase("cache") == 0 ? REPLACE_UNFLUSHED : REPLACE_FLUSHED;
}

// A narrow name as a path: each byte widened, ".sav" appended on request.
WSTRING NamePath(const CSTRING& name, bool addExtension) {
    WSTRING path = WidenLatin1(name);
    if (addExtension) path.AppendCStr(SAVE_EXTENSION);
    return path;
}


// Runs before the argument checks of the loads, so a failed load leaves null and 0 in whichever
// outputs were given.
void ClearResult(void** data, uint32_t* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
}

// The text of a marker: its bytes up to the first zero byte.
CSTRING MarkerText(const void* data, uint32_t size) {
    const char* text = static_cast<const char*>(data);
    uint32_t length = 0;
    while (length < size && text[length] != 0) ++length;
    // Markers are saved with their terminating zero: "1.2" stored as 4 bytes gives length 3. Data
    // without a zero byte is taken whole.
    return CSTRING::ConstructFromChars(text, static_cast<int32_t>(length));
}

}  // namespace

// Creates the manager during First, because its constructor registers a callback for Startup and
// must run before that phase is entered.
void CreatePersistencyManagerAtStart(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    // The reference taken by the inner call is given back at once; only the creation matters here.
    target->ReleaseService(IPERSISTENCYMANAGER::NAME(), target->GetService(IPERSISTENCYMANAGER::NAME()));
}

// Selects "userdata" as the current root and defers the rest to OnStartup. Until the writer is
// started, Store writes directly to the file.
PERSISTENCYMANAGER_IMP::PERSISTENCYMANAGER_IMP() {
    if (fileSystem_.Acquire()) currentDirectory_ = fileSystem_->GetRoot("userdata");
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC spec{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER holder;
        director->RegisterPhaseCallback(&holder, NewCallback(this, &PERSISTENCYMANAGER_IMP::OnStartup), &spec);
    }
}

PERSISTENCYMANAGER_IMP::~PERSISTENCYMANAGER_IMP() {
    std::lock_guard<std::mutex> guard(writerMutex_);
    // Destroying the writer writes the waiting saves through WriteRecord, which uses fileSystem_.
    // Doing it in the destructor's body ensures that the members are still alive.
    lazyWriter_.reset();
}

// Starts the writer and returns to the "userdata" folder without prefixes before the markers are
// checked, since the marker names are resolved through that state.
void PERSISTENCYMANAGER_IMP::OnStartup() {
    {
        std::lock_guard<std::mutex> guard(writerMutex_);
        // A writer that RestartLazyWriter has already started is kept, along with its queue.
        if (!lazyWriter_) StartLazyWriter();
        pathPrefix_ = WSTRING();
        keyPrefix_ = WSTRING();
        // Must name the same root as currentDirectory_: queued saves find their root by this name,
        // direct access uses the pointer.
        currentRootName_ = CSTRING::ConstructLiteral("userdata");
    }
    // The checks load and save, which lock writerMutex_ again. That mutex is not recursive, so the
    // scope above has to end first.
    CheckOvuVersionChanged();
    CheckContentChanged();
}

// Replaces the writer while holding the lock, so saves and loads that need it wait until the new
// one is in place.
void PERSISTENCYMANAGER_IMP::RestartLazyWriter() {
    std::lock_guard<std::mutex> guard(writerMutex_);
    // The old writer finishes its waiting saves here, before the new one starts, so two writers
    // never work on the same files.
    lazyWriter_.reset();
    StartLazyWriter();
}

// The caller must hold writerMutex_, as OnStartup and RestartLazyWriter do.
void PERSISTENCYMANAGER_IMP::StartLazyWriter() {
    std::unique_ptr<LAZY_WRITER> writer(new LAZY_WRITER(*this));
    if (writer->Start()) {
        // Published only after a successful start; otherwise lazyWriter_ stays null, the local
        // object is destroyed and Store takes its direct path.
        lazyWriter_ = std::move(writer);
        return;
    }
    LOG(main, 1, "PERSISTENCYMANAGER_IMP::StartLazyWriter no lazywriter thread; saves are written at once");
}

// Takes no lock, so Store can call it while holding writerMutex_.
FILESYS_ROOT_BASE* PERSISTENCYMANAGER_IMP::RootOf(const CSTRING& rootName) {
    if (rootName.IsEmpty()) return currentDirectory_;
    return fileSystem_ ? fileSystem_->GetRoot(rootName) : nullptr;
}

// Locks writerMutex_, so it must not be called with that lock held. Store, Fetch and Remove
// therefore repeat the choice inline.
CSTRING PERSISTENCYMANAGER_IMP::EffectiveRootName(const CSTRING& rootName) {
    if (!rootName.IsEmpty()) return rootName;
    std::lock_guard<std::mutex> guard(writerMutex_);
    return currentRootName_;
}

// Tells whether "discard_save" names this save, ignoring case. An entry is a bare name, which
// applies in each root, or "root:name" for one root: "foo|cache:bar" drops foo everywhere and bar
// only in "cache".
bool PERSISTENCYMANAGER_IMP::IsDiscarded(const CSTRING& rootName, const WSTRING& name) {
    std::lock_guard<std::mutex> guard(discardMutex_);
    // The setting is read and split at the first call; later calls reuse the list.
    if (!discardLoaded_) {
        WSTRING setting;
        ReadConfigText(u"other", u"discard_save", &setting);
        discardList_.Split(setting.GetText(), u"|", 1);
        discardLoaded_ = true;
    }
    const WSTRING root = WidenLatin1(rootName);
    for (int32_t i = 0; i < discardList_.GetCount(); ++i) {
        const WSTRING& entry = discardList_.GetAt(i);
        if (WcsCompareNoCase(entry.GetText(), name.GetText()) == 0) return true;
        const int32_t rootLength = root.GetLength();
        // For root "cache" the colon must be at index 5 and the name starts at 6. The length test
        // comes first and keeps the index inside the entry.
        if (rootLength > 0 && entry.GetLength() > rootLength && entry.GetText()[rootLength] == u':' &&
            WcsNCompareNoCase(entry.GetText(), root.GetText(), static_cast<size_t>(rootLength)) == 0 &&
            WcsCompareNoCase(entry.GetText() + rootLength + 1, name.GetText()) == 0) {
            return true;
        }
    }
    return false;
}

// Queues the save or, without a writer, writes it now. With a writer, 1 means queued and not yet
// on disk, and 0 can also report that an earlier write of this key failed although the new data
// was queued.
int PERSISTENCYMANAGER_IMP::Store(const CSTRING& rootName, const WSTRING& path, const WSTRING& keyPath,
                                  const void* data, uint32_t size, int32_t twoCopies, uint32_t openFlags,
                                  int32_t attributes) {
    // Held until the record is queued, so that the writer cannot be replaced in between. It also
    // keeps direct writes from overlapping.
    std::lock_guard<std::mutex> guard(writerMutex_);
    const CSTRING root = rootName.IsEmpty() ? currentRootName_ : rootName;
    if (lazyWriter_) {
        PENDING_SAVE* record = new PENDING_SAVE();
        {
            // Running out of memory for a large save should fail that save, not end the program.
            NON_FATAL_ALLOCATION_SCOPE nonFatal;
            record->data = AllocMemory(size);
        }
        if (!record->data) {
            LOG(main, 1, "PERSISTENCYMANAGER_IMP::Save no memory to queue %s (%u bytes)", WideToUtf8(path).GetText(), size);
            delete record;
            return 0;
        }
        // The private copy lets the caller reuse its buffer as soon as the call returns. With size
        // 0 the source is not touched.
        if (size) std::memcpy(record->data, data, size);
        record->size = size;
        record->rootName = root;
        record->path = path;
        record->twoCopies = twoCopies;
        record->openFlags = openFlags;
        record->attributes = attributes;
        // The writer owns the record from here on. The key must be built as in Fetch and Remove,
        // or they would miss the waiting data.
        return lazyWriter_->Queue(LAZY_WRITER::MakeKey(root, keyPath), record);
    }
    FILESYS_ROOT_BASE* directory = RootOf(rootName);
    if (!directory) return 0;
    CSTRING reason;
    if (!WriteSaveFile(*directory, path, data, size, twoCopies, openFlags, attributes, false, &reason,
                       DurabilityOfRoot(root))) {
        LOG(main, 1, "PERSISTENCYMANAGER_IMP::Save cannot save %s (root %s): %s", WideToUtf8(path).GetText(),
            root.GetText(), reason.GetText());
        return 0;
    }
    return 1;
}

// Called by the lazy writer on its own thread, or on the thread that destroys it. That thread
// holds writerMutex_, so locking it here would deadlock.
bool PERSISTENCYMANAGER_IMP::WriteRecord(const PENDING_SAVE& record, CSTRING* reason) {
    FILESYS_ROOT_BASE* directory = fileSystem_ ? fileSystem_->GetRoot(record.rootName) : nullptr;
    if (!directory) {
        *reason = CSTRING::ConstructLiteral("no file system");
        return false;
    }
    return WriteSaveFile(*directory, record.path, record.data, record.size, record.twoCopies, record.openFlags,
                         record.attributes, true, reason, DurabilityOfRoot(record.rootName));
}

// Answers from the waiting save if there is one, otherwise from the file. A load right after a
// save thus sees the new data before it reaches the disk.
int PERSISTENCYMANAGER_IMP::Fetch(const CSTRING& rootName, const WSTRING& path, const WSTRING& keyPath,
                                  void** data, uint32_t* size, int32_t twoCopies, uint32_t openFlags) {
    {
        std::lock_guard<std::mutex> guard(writerMutex_);
        if (lazyWriter_) {
            // Resolves an empty root name just as Store does, so both arrive at the same key.
            const CSTRING root = rootName.IsEmpty() ? currentRootName_ : rootName;
            const int pending = lazyWriter_->CopyPending(LAZY_WRITER::MakeKey(root, keyPath), data, size);
            if (pending > 0) return 1;
            // The waiting data is newer than the file: never fall back to it.
            if (pending < 0) return 0;
        }
    }
    // The lock is already released, so reading a file does not hold up other saves.
    FILESYS_ROOT_BASE* directory = RootOf(rootName);
    if (!directory) return 0;
    return ReadSaveFile(*directory, path, twoCopies, openFlags, data, size);
}

// Drops a waiting save and then deletes the file. The answer 1 means that a root was found; the
// outcome of the deletion is not reported.
int PERSISTENCYMANAGER_IMP::Remove(const CSTRING& rootName, const WSTRING& path, const WSTRING& keyPath) {
    {
        std::lock_guard<std::mutex> guard(writerMutex_);
        if (lazyWriter_) {
            const CSTRING root = rootName.IsEmpty() ? currentRootName_ : rootName;
            // Has to precede the deletion: a record left in the queue would create the file again.
            // Cancel may wait for a running write while writerMutex_ is held, which works because
            // WriteRecord does not lock it.
            lazyWriter_->Cancel(LAZY_WRITER::MakeKey(root, keyPath));
        }
    }
    FILESYS_ROOT_BASE* directory = RootOf(rootName);
    if (!directory) return 0;
    DeleteSaveFile(*directory, path);
    return 1;
}

// Uses the path as given apart from trimming: no ".sav" is added and no folder prefix applied,
// even for the current root. A discarded save answers 0, like a failed one.
int PERSISTENCYMANAGER_IMP::SaveFile(const CSTRING& rootName, const WSTRING& path, const void* data, uint32_t size,
                                     int32_t twoCopies, uint32_t openFlags, int32_t attributes) {
    const WSTRING file = Trimmed(path);
    if (file.IsEmpty()) return 0;
    if (IsDiscarded(EffectiveRootName(rootName), file)) return 0;
    return Store(rootName, file, file, data, size, twoCopies, openFlags, attributes);
}

int PERSISTENCYMANAGER_IMP::Save(const CSTRING& rootName, const CSTRING& name, const void* data, uint32_t size,
                                 int32_t twoCopies, uint32_t openFlags, int32_t attributes) {
    const CSTRING trimmed = Trimmed(name);
    if (trimmed.IsEmpty()) return 0;
    // An empty root name selects the current folder, where 0 and -1 take the place of the caller's
    // open flags and attributes.
    if (rootName.IsEmpty()) return SaveName(trimmed, data, size, twoCopies, 0, -1, true);
    // Compared before the extension is added, so the setting lists "name" and not "name.sav".
    if (IsDiscarded(rootName, WidenLatin1(trimmed))) return 0;
    const WSTRING path = NamePath(trimmed, true);
    return Store(rootName, path, path, data, size, twoCopies, openFlags, attributes);
}

// Saves in the current folder. The discard list sees the bare name, without folder prefix or
// extension.
int PERSISTENCYMANAGER_IMP::SaveName(const CSTRING& name, const void* data, uint32_t size, int32_t twoCopies,
                                     uint32_t openFlags, int32_t attributes, bool addExtension) {
    const CSTRING trimmed = Trimmed(name);
    if (trimmed.IsEmpty()) return 0;
    if (IsDiscarded(EffectiveRootName(CSTRING()), WidenLatin1(trimmed))) return 0;
    WSTRING path;
    WSTRING keyPath;
    PathsInFolder(trimmed, addExtension, path, keyPath);
    return Store(CSTRING(), path, keyPath, data, size, twoCopies, openFlags, attributes);
}

// On success the buffer passes to the caller, who releases it with FreeMemory, as the marker
// checks below do.
int PERSISTENCYMANAGER_IMP::Load(const CSTRING& rootName, const CSTRING& name, void** data, uint32_t* size,
                                 int32_t twoCopies, uint32_t openFlags) {
    ClearResult(data, size);
    const CSTRING trimmed = Trimmed(name);
    if (trimmed.IsEmpty() || !data || !size) return 0;
    if (rootName.IsEmpty()) return LoadName(trimmed, data, size, twoCopies, 0, true);
    const WSTRING path = NamePath(trimmed, true);
    return Fetch(rootName, path, path, data, size, twoCopies, openFlags);
}

// The counterpart of SaveFile: path and key are both the trimmed path, so a file still waiting in
// the queue is found.
int PERSISTENCYMANAGER_IMP::LoadFile(const CSTRING& rootName, const WSTRING& path, void** data, uint32_t* size,
                                     int32_t twoCopies, uint32_t openFlags) {
    ClearResult(data, size);
    const WSTRING file = Trimmed(path);
    if (file.IsEmpty() || !data || !size) return 0;
    return Fetch(rootName, file, file, data, size, twoCopies, openFlags);
}

// addExtension must be the same as at the save, since it changes both the file path and the queue
// key.
int PERSISTENCYMANAGER_IMP::LoadName(const CSTRING& name, void** data, uint32_t* size, int32_t twoCopies,
                                     uint32_t openFlags, bool addExtension) {
    ClearResult(data, size);
    const CSTRING trimmed = Trimmed(name);
    if (trimmed.IsEmpty() || !data || !size) return 0;
    WSTRING path;
    WSTRING keyPath;
    PathsInFolder(trimmed, addExtension, path, keyPath);
    return Fetch(CSTRING(), path, keyPath, data, size, twoCopies, openFlags);
}

// Does not consult the discard list, so a file stored before its name was listed can still be
// deleted.
int PERSISTENCYMANAGER_IMP::Delete(const CSTRING& rootName, const CSTRING& name, bool addExtension) {
    const CSTRING trimmed = Trimmed(name);
    if (trimmed.IsEmpty()) return 0;
    if (rootName.IsEmpty()) return DeleteName(trimmed, addExtension);
    const WSTRING path = NamePath(trimmed, addExtension);
    return Remove(rootName, path, path);
}

int PERSISTENCYMANAGER_IMP::DeleteFile(const CSTRING& rootName, const WSTRING& path) {
    const WSTRING file = Trimmed(path);
    if (file.IsEmpty()) return 0;
    return Remove(rootName, file, file);
}

int PERSISTENCYMANAGER_IMP::DeleteName(const CSTRING& name, bool addExtension) {
    const CSTRING trimmed = Trimmed(name);
    if (trimmed.IsEmpty()) return 0;
    WSTRING path;
    WSTRING keyPath;
    PathsInFolder(trimmed, addExtension, path, keyPath);
    return Remove(CSTRING(), path, keyPath);
}

// Builds the file path and the queue key for a name in the current folder. With path prefix "p/",
// key prefix "k/" and name "a" plus extension, the path is "p/a.sav" and the key path "k/p/a.sav".
// It locks writerMutex_, so callers must not hold it.
void PERSISTENCYMANAGER_IMP::PathsInFolder(const CSTRING& name, bool addExtension, WSTRING& path,
                                           WSTRING& keyPath) {
    {
        std::lock_guard<std::mutex> guard(writerMutex_);
        path = pathPrefix_;
        keyPath = keyPrefix_;
    }
    const WSTRING file = NamePath(name, addExtension);
    path.Append(file.GetText(), file.GetLength());
    keyPath.Append(path.GetText(), path.GetLength());
}

FILE_STREAM* PERSISTENCYMANAGER_IMP::OpenStreamHere(const WSTRING& path, int32_t twoCopies, uint32_t mode,
                                                    int32_t attributes) {
    return OpenStream(EffectiveRootName(CSTRING()), path, twoCopies, mode, attributes);
}

// Picks the stream class from the mode bits; the caller owns the result. A mode with neither bit
// gives null.
FILE_STREAM* PERSISTENCYMANAGER_IMP::OpenStream(const CSTRING& rootName, const WSTRING& path, int32_t twoCopies,
                                               uint32_t mode, int32_t attributes) {
    const uint32_t readWrite = OPEN_READ | OPEN_WRITE;
    // Both bits are tested together first, because a read-write mode would also pass the single
    // read test below.
    if ((mode & readWrite) == readWrite) {
        return new PERSISTENT_FILE_STREAM(rootName, path, mode, twoCopies, attributes);
    }
    if (mode & OPEN_READ) {
        PERSISTENT_INPUT_STREAM* stream = new PERSISTENT_INPUT_STREAM(rootName, path, twoCopies, 0);
        // A missing save and an empty one both answer null, so a reader that is returned has at
        // least one byte.
        if (stream->HasContent() && stream->GetSize() > 0) return stream;
        delete stream;
        return nullptr;
    }
    if (mode & OPEN_WRITE) return new PERSISTENT_OUTPUT_STREAM(rootName, path, twoCopies, 0, -1);
    return nullptr;
}

// Compares the stored version with the running one and fires the change event when they differ. If
// no marker can be loaded, this counts as a change with an empty previous version.
void PERSISTENCYMANAGER_IMP::CheckOvuVersionChanged() {
    const char* version = GetProgramVersionText();
    void* data = nullptr;
    uint32_t size = 0;
    CSTRING previous;
    if (LoadName(CSTRING::ConstructLiteral("OVU_VERSION"), &data, &size, 1, 0, true)) {
        previous = MarkerText(data, size);
        FreeMemory(data);
        if (previous.Compare(version) == 0) return;
    }
    // The length includes the terminating zero. The marker is saved before the event fires, so
    // listeners run with the new version already stored or queued.
    SaveName(CSTRING::ConstructLiteral("OVU_VERSION"), version, static_cast<uint32_t>(std::strlen(version)) + 1, 1, 0,
             -1, true);
    LOG(main, 3, "%s: oVU verion changed (updated) from :%s to: %s", "PERSISTENCYMANAGER_IMP::CheckOvuVersionChanged",
        previous.GetText(), version);
    const OVU_VERSION_CHANGED_PAYLOAD payload{previous, CSTRING::ConstructCopy(version)};
    OVU_VERSION_CHANGED_EVENT::Fire(OVU_VERSION_CHANGED_EVENT::GetSignal(GetGlobalEventServer()), &payload);
}

void PERSISTENCYMANAGER_IMP::CheckContentChanged() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (!server) return;
    // The fingerprint walks the whole content: only worth it when someone
    // listens.
    const EVENT_BASE* existing = server->Find(CSTRING::ConstructLiteral(CONTENT_CHANGED_EVENT::GetName()));
    // Returns without touching the marker, so a change that nobody listened for is still reported
    // at a later start that has a listener.
    if (!existing || existing->GetConnections().IsEmpty()) return;
    // Without a content root the hash stays as constructed and is compared and stored like any
    // other.
    HASH128 hash;
    if (fileSystem_) {
        if (FILESYS_ROOT* content = fileSystem_->GetRoot("content")) content->Fingerprint(CSTRING(), hash);
    }
    // Each word is padded to eight hex digits, so 0x1a becomes "0000001a"; the text has 32
    // characters and is saved as 33 bytes with its zero.
    const CSTRING text = FormatString("%.8x%.8x%.8x%.8x", hash.h0, hash.h1, hash.h2, hash.h3);
    void* data = nullptr;
    uint32_t size = 0;
    if (LoadName(CSTRING::ConstructLiteral("CONTENT_CRC"), &data, &size, 1, 0, true)) {
        const CSTRING stored = MarkerText(data, size);
        FreeMemory(data);
        // An unchanged fingerprint ends here, with neither a save nor an event.
        if (stored.Compare(text.GetText()) == 0) return;
    }
    SaveName(CSTRING::ConstructLiteral("CONTENT_CRC"), text.GetText(), static_cast<uint32_t>(text.GetLength()) + 1, 1,
             0, -1, true);
    LOG(main, 3, "%s: Content verion changed (updated)", "PERSISTENCYMANAGER_IMP::CheckContentChanged");
    const EMPTY_EVENT_PAYLOAD payload;
    CONTENT_CHANGED_EVENT::Fire(CONTENT_CHANGED_EVENT::GetSignal(server), &payload);
}
