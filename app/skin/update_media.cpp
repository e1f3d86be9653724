// The skin at Running: waiting for the update medium, checking and mounting
// the update packages, and deciding the run's mode.
#include <memory>
#include <string>

#include "app/engine/mergebox_events.h"
#include "app/engine/mergebox_results.h"
#include "app/skin/generic_mergebox_skin.h"
#include "app/skin/updater_files.h"
#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "filesys/dir_entry.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_digest.h"
#include "filesys/md5_imp.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/imergebox_engine.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr uint32_t MEDIA_POLL_MS = 500;
// The wait between finding the update folder and reading it, which gives a medium just plugged in
// time to settle.
constexpr uint32_t MEDIA_SETTLE_MS = 1000;
// The number is raised before each mount, so the first package gets 1101 and the second 1102.
constexpr int32_t FIRST_PACKAGE_PRIORITY = 1100;

WSTRING Setting(ISYSCONFIG* config, const char16_t* key, const char16_t* fallback) {
    return config->GetString(Literal(MEDIA), Literal(key), Literal(fallback));
}

CSTRING RootPath(const WSTRING& path) { return WidePathToUtf8(PathNormalizedCopy(path)); }

// A null root gives a null stream, so callers have one test for "no file system" and "cannot be
// opened".
std::unique_ptr<FILE_STREAM> OpenForReading(FILESYS_ROOT* root, const WSTRING& path) {
    return std::unique_ptr<FILE_STREAM>(
        root ? root->Open(RootPath(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false) : nullptr);
}

}  // namespace

WSTRING JoinMediaPath(const WSTRING& first, const WSTRING& second) {
    if (first.IsEmpty()) return second;
    if (second.IsEmpty()) return first;
    std::u16string joined(first.GetText(), size_t(first.GetLength()));
    const char16_t* tail = second.GetText();
    while (!joined.empty() && joined.back() == u'\\') joined.pop_back();
    while (*tail == u'\\') ++tail;
    joined += u'\\';
    joined += tail;
    return WSTRING::ConstructCopy(joined.c_str());
}

// The length is tested first, so 32 digits followed by a line break are refused as a text of 33
// characters or more.
bool ParsePackageDigest(const std::string& text, MD5_DIGEST* digest) {
    if (text.size() != PACKAGE_DIGEST_SIZE) return false;
    return digest->FromHexString(CSTRING::ConstructCopy(text.c_str()));
}

// A ready folder leads straight to DecideMode, without the settling time that follows a poll.
// Otherwise waitForMedia_ chooses between polling and ending the initialisation with
// MERGEBOX_MEDIA_NOT_FOUND.
void GENERIC_MERGEBOX_SKIN::Init_Running() {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::Init_Running()");
    if (IsUpdatePathReady()) {
        DecideMode();
    } else if (waitForMedia_) {
        // A timer that is already set means that the wait is under way; a second one would replace
        // its handle.
        if (!mediaTimer_.IsEmpty()) return;
        initStatus_.Set(INIT_WAITING_FOR_MEDIUM);
        StartMediaTimer(MEDIA_POLL_MS, &GENERIC_MERGEBOX_SKIN::PollUpdateMedia);
    } else {
        LOG(mergebox, 3, "Update media is not available: %s", WideToUtf8(updateRoot_).GetText());
        FailInit(MERGEBOX_MEDIA_NOT_FOUND);
    }
}

// One handle, mediaTimer_, serves both the polling and the settling timer, so a callback resets it
// before the next timer is started.
bool GENERIC_MERGEBOX_SKIN::StartMediaTimer(uint32_t period, void (GENERIC_MERGEBOX_SKIN::*callback)(const TIMER_PAYLOAD*)) {
    THREAD_SERVER* threads = GetThreadServer();
    WORKER_THREAD* main = threads ? threads->GetMainThread() : nullptr;
    if (!main) {
        LOG(mergebox, 1, "GENERIC_MERGEBOX_SKIN: no main thread for the media timer");
        return false;
    }
    // The flags keep the timer firing while the window is minimized or has lost the focus, so a
    // medium is noticed with another program in front.
    TIMER_SPEC spec{period, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    mediaTimer_ = main->AddTimer(NewCallback(this, callback), &spec, 0, nullptr);
    return true;
}

void GENERIC_MERGEBOX_SKIN::PollUpdateMedia(const TIMER_PAYLOAD*) {
    if (!IsUpdatePathReady()) return;
    // The polling timer ends before the settling timer takes over its handle; otherwise polling
    // would go on and start the settling again.
    mediaTimer_.Reset(0);
    initStatus_.Set(INIT_MEDIUM_FOUND);
    StartMediaTimer(MEDIA_SETTLE_MS, &GENERIC_MERGEBOX_SKIN::OnMediaSettled);
}

void GENERIC_MERGEBOX_SKIN::OnMediaSettled(const TIMER_PAYLOAD*) {
    // The timer is periodic, so it is reset at its first tick and the mode is decided once.
    mediaTimer_.Reset(0);
    DecideMode();
}

// The engine gets the error before the event goes out, so whoever handles the event finds it set.
// The event is fired even without an engine; otherwise a listener would wait for the end of the
// initialisation in vain.
void GENERIC_MERGEBOX_SKIN::FailInit(int32_t code) {
    SERVICE_REF<IMERGEBOX_ENGINE> engine;
    if (engine.Acquire()) engine->SetError(code);
    MERGEBOX_INIT_DONE_EVENT::Fire(MERGEBOX_INIT_DONE_EVENT::GetSignal(GetGlobalEventServer()), &code);
}

// The side file's name is the package's full name plus ".md5", as in "a.update.md5". Each failed
// check returns the setting ignore_md5_file_errors, so with that debug switch on a package with a
// missing or wrong side file still counts as valid; the log line is written either way.
bool GENERIC_MERGEBOX_SKIN::HasValidChecksum(const WSTRING& package) {
    SERVICE_REF<ISYSCONFIG> config;
    const bool ok = config.Acquire() && config->GetBoolW(u"debug", u"ignore_md5_file_errors", false);
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = fileSystem.Acquire() ? DeviceRoot(fileSystem.Get()) : nullptr;
    WSTRING sidePath;
    sidePath.Format(u"%s.md5", package.GetText());
    const CSTRING name = WideToUtf8(package);
    std::unique_ptr<FILE_STREAM> side = OpenForReading(root, sidePath);
    if (!side) {
        LOG(mergebox, 3, "HasValidChecksum, could not open md5 file. File=%s", name.GetText());
        return ok;
    }
    std::string text(PACKAGE_DIGEST_SIZE, '\0');
    // The size is checked before the read, so a longer file is refused instead of being cut to its
    // first 32 bytes. A short read counts as an invalid size too.
    if (side->GetSize() != int64_t(PACKAGE_DIGEST_SIZE) ||
        side->Read(&text[0], uint32_t(PACKAGE_DIGEST_SIZE)) != int32_t(PACKAGE_DIGEST_SIZE)) {
        LOG(mergebox, 3, "HasValidChecksum, invalid size. File=%s", name.GetText());
        return ok;
    }
    side.reset();
    MD5_DIGEST expected;
    const bool parsed = ParsePackageDigest(text, &expected);
    const MD5_DIGEST actual = ComputeStreamMD5(OpenForReading(root, package).release());
    // An all-zero digest never counts as a match, not even against a side file of 32 zeros.
    if (parsed && !actual.IsZero() && actual.Equals(expected)) return true;
    LOG(mergebox, 3, "HasValidChecksum, invalid checksum. File=%s", name.GetText());
    return ok;
}

// Each package stands alone: one with a bad name, a bad checksum or an archive that cannot be
// opened is skipped and the others are still mounted. If none could be mounted the list stays
// empty, and a later call searches the folder again.
void GENERIC_MERGEBOX_SKIN::MountUpdatePackages() {
    // Mounted once per run: a second call would stack the same archives.
    if (!mountedPackages_.empty()) return;
    SERVICE_REF<ISYSCONFIG> config;
    SERVICE_REF<IFILESYS> fileSystem;
    if (!config.Acquire() || !fileSystem.Acquire()) return;
    FILESYS_ROOT* root = DeviceRoot(fileSystem.Get());
    const WSTRING folder = config->GetString(Literal(MEDIA), Literal(u"root_path"), WSTRING());
    const std::unique_ptr<FILE_INFO> info = InfoOf(root, folder);
    if (folder.IsEmpty() || !info || !info->directory) return;
    WSTRING pattern;
    // Without a zip_extension setting the pattern is "*.update".
    pattern.Format(u"*.%s", Setting(config.Get(), u"zip_extension", u"update").GetText());
    std::unique_ptr<DIR_LISTING> files(root->ListFiles(RootPath(folder), WideToUtf8(pattern)));
    if (!files || files->empty()) return;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    if (!factory.Acquire()) return;
    mountedPackages_.reserve(files->size());
    int32_t priority = FIRST_PACKAGE_PRIORITY;
    for (const auto& item : *files) {
        const WSTRING& name = item.second.name;
        // A listed name is one component of the update folder.
        if (name.IsEmpty() || name.FindChar(u'\\') >= 0 || name.FindChar(u'/') >= 0) continue;
        const WSTRING package = JoinMediaPath(folder, name);
        if (!HasValidChecksum(package)) continue;
        LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN mounting update package: %s ", WideToUtf8(package).GetText());
        ROOTDIR* archive = factory->CreateZipFromRootFile(root, PathNormalizedCopy(package), WSTRING(), -1, 0);
        if (!archive) continue;
        // The list holds plain pointers that UnmountPackages later takes out of the namespace and
        // deletes, so every mounted archive has to be entered here.
        mountedPackages_.push_back(archive);
        // The prefix places the archive's content at the update folder and is set before the mount
        // makes the archive visible.
        archive->SetMountPrefix(folder);
        root->Mount(archive, ++priority);
        LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN An update package was mounted: %s", WideToUtf8(package).GetText());
    }
}

// One file of any name is enough. Without files, a folder counts only if its name does not begin
// with a dot, so a medium holding just ".Trashes" has no content.
bool GENERIC_MERGEBOX_SKIN::HasUpdateContent() {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = fileSystem.Acquire() ? DeviceRoot(fileSystem.Get()) : nullptr;
    const std::unique_ptr<FILE_INFO> info = InfoOf(root, updateRoot_);
    if (updateRoot_.IsEmpty() || !info || !info->directory) return false;
    const CSTRING folder = RootPath(updateRoot_);
    std::unique_ptr<DIR_LISTING> files(root->ListFiles(folder, CSTRING::ConstructLiteral("*")));
    if (files && !files->empty()) return true;
    std::unique_ptr<DIR_LISTING> folders(root->ListDirs(folder, CSTRING::ConstructLiteral("*")));
    if (!folders) return false;
    for (const auto& item : *folders) {
        const WSTRING& name = item.second.name;
        if (!name.IsEmpty() && name.GetText()[0] != u'.') return true;
    }
    return false;
}

// The tests run in a fixed order. With use_update_checksum off everything counts as a change.
// Without the update's checksum file there is no update, and without the device's there is nothing
// to compare with, so it is a change. Only when both exist do their digests decide.
bool GENERIC_MERGEBOX_SKIN::IsUpdateChanged() {
    SERVICE_REF<ISYSCONFIG> config;
    SERVICE_REF<IFILESYS> fileSystem;
    if (!config.Acquire() || !fileSystem.Acquire()) return false;
    FILESYS_ROOT* root = DeviceRoot(fileSystem.Get());
    const WSTRING checksumFolder = Setting(config.Get(), u"checksum_path", u"");
    const WSTRING updateName = Setting(config.Get(), u"update_checksum_md5", u"update_checksum.md5");
    if (!config->GetBoolW(MEDIA, u"use_update_checksum", true)) {
        LOG(mergebox, 3, "%s is not used, it is considered as a change", WideToUtf8(updateName).GetText());
        return true;
    }
    const WSTRING updatePath = JoinMediaPath(JoinMediaPath(updateRoot_, checksumFolder), updateName);
    std::unique_ptr<FILE_STREAM> update = OpenForReading(root, updatePath);
    if (!update) {
        LOG(mergebox, 3, "NOT AN UPDATE because %s cannot be found.", WideToUtf8(updatePath).GetText());
        return false;
    }
    // The device's file is looked for in the same checksum folder as the update's, under a fixed
    // name instead of a configurable one.
    const WSTRING devicePath =
        JoinMediaPath(JoinMediaPath(Setting(config.Get(), u"root_path", u""), checksumFolder), Literal(u"device_checksum.md5"));
    std::unique_ptr<FILE_STREAM> device = OpenForReading(root, devicePath);
    if (!device) return true;
    // The digests are taken over the two checksum files themselves, so any difference in their
    // bytes, even a line break, is a change. release() gives each stream away; neither may be used
    // afterwards.
    const MD5_DIGEST updateDigest = ComputeStreamMD5(update.release());
    const MD5_DIGEST deviceDigest = ComputeStreamMD5(device.release());
    if (updateDigest.NotEquals(deviceDigest)) return true;
    LOG(mergebox, 3, "NOT AN UPDATE because device and update checksums are equal.");
    return false;
}

// The packages are mounted before the content is examined. The mode is set only while it is
// undecided, so a repeated call cannot turn a running pass into another.
void GENERIC_MERGEBOX_SKIN::DecideMode() {
    MountUpdatePackages();
    if (currentMode_.Get() != MODE_UNDECIDED) return;
    // The checksums are compared only when there is content, so an empty update folder is no
    // update even with use_update_checksum off.
    if (HasUpdateContent() && IsUpdateChanged()) {
        currentMode_.Set(MODE_UPDATE);
    } else if (!noFingerprintGeneration_) {
        currentMode_.Set(MODE_STORE_STATUS);
    } else {
        // The mode is set before the event is fired, because OnInitDone reads it: only in
        // MODE_UPDATE does a content error become INIT_PACKAGE_FAULT.
        currentMode_.Set(MODE_NOTHING);
        FailInit(MERGEBOX_CONTENT_ERROR);
    }
}
