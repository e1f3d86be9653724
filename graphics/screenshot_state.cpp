/*
 * Saves the screen to image files in two ways. A request event, or the sequence setting, makes
 * TakeScreenshotIfRequested write the surface it is given under a name from the current namer,
 * with a camera file beside it, and then tell the requester and the notifier. Independently, two
 * commands under "other" capture through the GUI service into a temporary folder and delete such
 * files again. The constructor wires all this up, but the settings, the default namer and the "ui"
 * notifier follow in later program phases.
 */
#include "graphics/screenshot_state.h"

#include <cstdio>
#include <functional>
#include <new>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/event_object.h"
#include "basic/text_convert.h"
#include "basic/variant_array.h"
#include "basic/wide_path.h"
#include "databind/object_model.h"
#include "filesys/file_stream.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "graphics/core/isurface.h"
#include "graphics/screen_pixels.h"
#include "graphics/screenshot_writer.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/storage/camera_section.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/itime_manager.h"
#include "kvcore/interface/service_ref.h"
#include "platform/system_time.h"

namespace {

constexpr char16_t TMP_FOLDER[] = u"%app%/tmp_screenshot/";
constexpr int32_t JPEG_QUALITY = 80;
constexpr char CAPTURED_HOOK_NAME[] = "__screenshot_captured";

// The notifier as "ui" shows it. "ui" owns the model and may delete it
// first (the UI screen goes before the GUI does): the model then clears
// the state's pointer, so the state neither withdraws it from a node that
// is gone nor keeps a dangling pointer.
class CAPTURED_HOOK_MODEL : public OBJECT_MODEL {
public:
    CAPTURED_HOOK_MODEL(DYNAMIC_OBJECT* notifier, IMODEL** holder) : OBJECT_MODEL(notifier), holder_(holder) {}
    ~CAPTURED_HOOK_MODEL() override {
        // The pointer is cleared only if it names this very model. One whose publishing failed was
        // never entered there and leaves it alone.
        if (*holder_ == this) *holder_ = nullptr;
    }

private:
    IMODEL** holder_;
};

// The root a "%name%/..." path names (null for a plain path) and the rest.
bool Resolve(const std::u16string& path, FILESYS_ROOT** root, std::u16string* relative) {
    *root = nullptr;
    *relative = path;
    // Without the file system service the outputs stay as set above, a null root and the whole
    // path. MakeName relies on that, as it ignores the result.
    SERVICE_REF<IFILESYS> files;
    if (!files.Acquire()) return false;
    WSTRING rest;
    if (files->ResolvePath(FromStd(path), root, rest, nullptr) == 0) return false;
    *relative = ToStd(rest);
    return true;
}

std::unique_ptr<FILE_STREAM> OpenForWriting(FILESYS_ROOT* root, const std::u16string& path) {
    return std::unique_ptr<FILE_STREAM>(
        root->Open(WidePathToUtf8(FromStd(path)), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, false));
}

// Makes the folder; false when it could not be made.
bool MakeFolder(FILESYS_ROOT* root, std::u16string folder) {
    while (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
    // An empty folder means the root itself, for which nothing has to be made.
    return folder.empty() || root->CreateDirectory(WidePathToUtf8(FromStd(folder)));
}

bool Exists(FILESYS_ROOT* root, const std::u16string& path) {
    // Existence is tested by opening for reading, so a file that cannot be opened counts as
    // absent. The stream closes on return.
    std::unique_ptr<FILE_STREAM> stream(
        root->Open(WidePathToUtf8(FromStd(path)), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    return stream != nullptr;
}

// The local time now: the time manager's UTC moved by the system's zone.
bool LocalNow(platform::SYSTEM_TIME* out) {
    uint64_t utcSeconds = 0;
    SERVICE_REF<ITIME_MANAGER> clock;
    if (clock.Acquire()) {
        DATETIMETYPE utc;
        clock->GetUtc(&utc);
        utcSeconds = static_cast<uint64_t>(utc.ToUnixSeconds());
    } else {
        // Without a time manager the system's file time is used, moved to the Unix epoch and cut
        // to seconds.
        utcSeconds = (platform::GetSystemTimeAsFileTime() - platform::FILE_TIME_UNIX_EPOCH) /
                     platform::FILE_TIME_UNITS_PER_SECOND;
    }
    platform::SYSTEM_TIME local{}, utcNow{};
    platform::GetLocalTime(&local);
    platform::GetSystemTime(&utcNow);
    uint64_t localFile = 0, utcFile = 0;
    int64_t offset = 0;
    // If either conversion fails the offset stays 0 and the result is UTC.
    if (platform::SystemTimeToFileTime(local, &localFile) && platform::SystemTimeToFileTime(utcNow, &utcFile)) {
        offset = (static_cast<int64_t>(localFile - utcFile) / static_cast<int64_t>(platform::FILE_TIME_UNITS_PER_SECOND) +
                  30) / 60 * 60;
    }
    const int64_t seconds = static_cast<int64_t>(utcSeconds) + offset;
    return platform::FileTimeToSystemTime(
        platform::FILE_TIME_UNIX_EPOCH + static_cast<uint64_t>(seconds) * platform::FILE_TIME_UNITS_PER_SECOND, out);
}

// A command of "other" over a function of the arguments; the result goes
// behind the arguments.
class SCREENSHOT_COMMAND : public CALL_FUNCTOR {
public:
    // The types describe the argument slots, the result's slot included, and run holds the work
    // itself.
    SCREENSHOT_COMMAND(std::vector<int32_t> types, std::function<int32_t(CALL_ARGS&)> run)
        : types_(std::move(types)), run_(std::move(run)) {}
    // No argument is required and GetArgDefault offers no defaults, so the functions give their
    // variables a value before they read the arguments.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = static_cast<int16_t>(types_.size());
        *requiredCount = 0;
    }
    int32_t Invoke(CALL_ARGS& args) override { return run_(args); }
    int32_t GetArgType(int32_t index) override {
        // An index outside the list answers 0 instead of reading past it.
        return index >= 0 && static_cast<size_t>(index) < types_.size() ? types_[static_cast<size_t>(index)] : 0;
    }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    std::vector<int32_t> types_;
    std::function<int32_t(CALL_ARGS&)> run_;
};

constexpr int32_t INT_ARGUMENT = 257;
constexpr int32_t BOOL_ARGUMENT = 258;
constexpr int32_t WIDE_TEXT_ARGUMENT = 261;
constexpr int32_t WIDE_TEXT_RESULT = 517;

}  // namespace

// --- Namers ---

bool SCREENSHOT_NAMER::MakeName(const std::u16string& stem, FILESYS_ROOT** root, std::u16string* path,
                                bool numbered) {
    std::u16string relative;
    Resolve(stem, root, &relative);
    // A stem that names no root falls back to the namer's own root, and then to the default one of
    // its kind.
    if (*root == nullptr) *root = root_ ? root_ : DefaultRoot();
    std::u16string name = relative;
    if (numbered) {
        // Only the part behind the last slash is split at its last dot, so dots in folder names do
        // no harm: "shots/kvscreen.bmp" with the id "00007" becomes "shots/kvscreen_00007.bmp".
        const size_t slash = relative.find_last_of(u"/\\");
        const std::u16string directory = slash == std::u16string::npos ? u"" : relative.substr(0, slash + 1);
        const std::u16string file = slash == std::u16string::npos ? relative : relative.substr(slash + 1);
        const size_t dot = file.rfind(u'.');
        const std::u16string title = dot == std::u16string::npos ? file : file.substr(0, dot);
        const std::u16string extension = dot == std::u16string::npos ? u"" : file.substr(dot + 1);
        name = directory + title + u"_" + WidenLatin1(GetId()) + u"." + extension;
    }
    std::u16string joined = folder_;
    // A slash is added only between a folder that lacks one and a name that is not empty. An empty
    // folder leaves the name relative to the root.
    if (!joined.empty() && joined.back() != u'/' && joined.back() != u'\\' && !name.empty()) joined += u'/';
    *path = joined + name;
    return *root != nullptr;
}

std::string SEQUENCE_NAMER::GetId() {
    char text[16];
    // The counter is padded to five digits, so 7 gives "00007" and the names sort in the order
    // they were taken up to 99999.
    std::snprintf(text, sizeof(text), "%05d", counter_);
    return text;
}

FILESYS_ROOT* SEQUENCE_NAMER::DefaultRoot() { return GetStandardRootSlots().app; }

// The id is month, day, hour, minute and second, without the year: 5 March, 14:07:09 gives
// "0305140709". Two calls within one second give the same id, and if the time cannot be read the
// old stamp stays.
void TIMESTAMP_NAMER::Advance() {
    platform::SYSTEM_TIME now{};
    if (!LocalNow(&now)) return;
    char text[32];
    std::snprintf(text, sizeof(text), "%02d%02d%02d%02d%02d", now.month, now.day, now.hour, now.minute, now.second);
    stamp_ = text;
}

// --- State ---

SCREENSHOT_STATE::SCREENSHOT_STATE() {
    // May be null when memory is short, so each later use tests it. It is given up with Release in
    // the destructor, not deleted.
    notifier_ = new (std::nothrow) EVENT_OBJECT(false);
    // Both commands capture this state, so they may be called only while it lives; the destructor
    // withdraws them for that reason. The values set first, a bitmap at quality 80, are the
    // starting point when arguments are read.
    takeTmp_.reset(new CALL_MODEL(std::make_unique<SCREENSHOT_COMMAND>(std::vector<int32_t>{BOOL_ARGUMENT, INT_ARGUMENT, WIDE_TEXT_RESULT},
                                                         [this](CALL_ARGS& args) {
                                                             bool asJpeg = false;
                                                             int32_t quality = JPEG_QUALITY;
                                                             args.GetBool(0, asJpeg);
                                                             args.GetInt(1, quality);
                                                             // Slot 2 is the result, behind the two arguments. An
                                                             // empty text tells the caller that no picture was
                                                             // made.
                                                             args.SetWString(2, FromStd(TakeTmpScreenshot(asJpeg, quality)));
                                                             return 0;
                                                         })));
    deleteTmp_.reset(new CALL_MODEL(std::make_unique<SCREENSHOT_COMMAND>(std::vector<int32_t>{WIDE_TEXT_ARGUMENT}, [this](CALL_ARGS& args) {
        WSTRING path;
        args.GetWString(0, path);
        DeleteTmpScreenshot(ToStd(path));
        return 0;
    })));
    PublishGroupChild("other", "take_tmp_screenshot", takeTmp_.get());
    PublishGroupChild("other", "delete_tmp_screenshot", deleteTmp_.get());
    CALLBACK_HOLDER holder;
    SCREENSHOT_REQUEST_EVENT::Connect(connections_.Server(), &holder,
                                      NewCallback(this, &SCREENSHOT_STATE::OnScreenshotRequest), connections_.List(),
                                      100);
    // Without a director neither callback is registered, so this constructor then arranges neither
    // the reading of settings nor the publishing of the notifier.
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC configReady{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER phaseHolder;
        director->RegisterPhaseCallback(&phaseHolder, NewCallback(this, &SCREENSHOT_STATE::ReadScreenshotSettings),
                                        &configReady);
        const PHASE_CALLBACK_SPEC prepareForUi{PHASE_PREPARE_FOR_UI, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(
            &phaseHolder, NewCallback(this, &SCREENSHOT_STATE::RegisterScreenshotCapturedHook), &prepareForUi);
    }
}

SCREENSHOT_STATE::~SCREENSHOT_STATE() {
    // Disconnecting comes first, so that no request reaches a state that is half taken down. The
    // commands are withdrawn next, while the members that own them still exist.
    connections_.Clear(0);
    WithdrawGroupChild("other", "take_tmp_screenshot", takeTmp_.get());
    WithdrawGroupChild("other", "delete_tmp_screenshot", deleteTmp_.get());
    // The model must not outlive the notifier it refers to.
    if (notifierModel_) WithdrawGroupChild("ui", CAPTURED_HOOK_NAME, notifierModel_);
    if (notifier_) notifier_->Release();
}

void SCREENSHOT_STATE::ReadScreenshotSettings() {
    saveSequence_ = ReadConfigBool(u"debug", u"savesequence", false);
    captureToJpeg_ = ReadConfigBool(u"interface", u"capture_to_jpeg", false) ? 1 : 0;
    WSTRING folder;
    // Without a configured folder the pictures go to the application's root.
    if (!ReadConfigText(u"folders", u"screenshot_dir", &folder)) folder = WSTRING::ConstructLiteral(u"%app%/");
    FILESYS_ROOT* root = nullptr;
    std::u16string relative;
    // A plain path resolves without a root, so it does not get a timestamp namer and the sequence
    // namer below takes over.
    if (Resolve(ToStd(folder), &root, &relative) && root != nullptr) {
        MakeFolder(root, relative);
        // The namer is set up even if the folder could not be made; that shows later, when a file
        // is opened there.
        defaultNamer_.reset(new TIMESTAMP_NAMER(root, relative));
    }
    if (!defaultNamer_) defaultNamer_.reset(new SEQUENCE_NAMER);
}

void SCREENSHOT_STATE::RegisterScreenshotCapturedHook() {
    // Only a run with a UI has the node.
    if (notifierModel_ || !notifier_ || !HasGroup("ui")) return;
    // The model gets the address of the state's pointer, so that its destructor can clear it.
    std::unique_ptr<OBJECT_MODEL> model(new CAPTURED_HOOK_MODEL(notifier_, &notifierModel_));
    // Once published, "ui" owns the model, so it is released and only a plain pointer is kept. If
    // publishing fails the model is deleted here and the pointer stays null, which lets a later
    // call try again.
    if (PublishOwnedGroupChild("ui", CAPTURED_HOOK_NAME, model.get())) notifierModel_ = model.release();
}

// Only notes the request; the picture is taken when TakeScreenshotIfRequested next gets a surface.
// There is room for one request, so a second one before that replaces the first.
void SCREENSHOT_STATE::OnScreenshotRequest(const SCREENSHOT_REQUEST* request) {
    namer_ = request->namer;
    flag_ = request->flag;
    fileName_ = ToStd(request->fileName);
    requested_ = true;
    requester_ = request->requester;
}

void SCREENSHOT_STATE::TakeScreenshotIfRequested(ISURFACE* surface) {
    SCREENSHOT_NAMER* namer = CurrentNamer();
    // With the sequence setting on, each call saves a picture, requested or not.
    if ((!requested_ && !saveSequence_) || namer == nullptr) return;
    FILESYS_ROOT* imageRoot = nullptr;
    FILESYS_ROOT* cameraRoot = nullptr;
    std::u16string imagePath, cameraPath;
    bool rooted = false;
    if (!fileName_.empty()) {
        // "shot" becomes "shot.bmp" or "shot.jpg", with "shot.ini" for the camera. An extension
        // that was given is kept, but the format written depends on captureToJpeg_ alone.
        const size_t dot = fileName_.rfind(u'.');
        const std::u16string image =
            dot == std::u16string::npos ? fileName_ + (captureToJpeg_ ? u".jpg" : u".bmp") : fileName_;
        const std::u16string camera = (dot == std::u16string::npos ? fileName_ : fileName_.substr(0, dot)) + u".ini";
        // The name is used as given, without an id and without a test for an existing file.
        rooted = namer->MakeName(image, &imageRoot, &imagePath, false);
        namer->MakeName(camera, &cameraRoot, &cameraPath, false);
        // The name serves once; a later shot without one takes the numbered branch.
        fileName_.clear();
    } else {
        const std::u16string stem = captureToJpeg_ ? u"kvscreen.jpg" : u"kvscreen.bmp";
        // Looks for an id under which both files are free, so that picture and camera file share
        // it, such as "kvscreen_00003.bmp" and "camera_00003.ini". If either exists, the namer is
        // asked to advance and both names are made again.
        for (;;) {
            rooted = namer->MakeName(stem, &imageRoot, &imagePath, true);
            namer->MakeName(u"camera.ini", &cameraRoot, &cameraPath, true);
            // Leaves before Exists would use a null root.
            if (!rooted) break;
            const bool taken = Exists(imageRoot, imagePath) || (cameraRoot && Exists(cameraRoot, cameraPath));
            if (!taken) break;
            namer->Advance();
        }
    }
    if (!rooted) return;  // tried again after the next frame
    std::unique_ptr<FILE_STREAM> image = OpenForWriting(imageRoot, imagePath);
    std::unique_ptr<FILE_STREAM> camera;
    // The camera file is written unless the setting turns it off.
    if (cameraRoot && ReadConfigBool(u"debug", u"screenshotsavecameraini", true)) {
        camera = OpenForWriting(cameraRoot, cameraPath);
    }
    // Cleared before the writing, so a file that cannot be opened or a surface without a picture
    // does not bring the request back on the next frame.
    requested_ = false;

    SCREEN_PIXELS pixels;
    if (!GetScreenPixels(surface, &pixels)) {
        LOG(main, 3, "Surface->GetRGBABuffer returned false");
    } else if (image) {
        if (captureToJpeg_) {
            WriteJpegFile(pixels.width, pixels.height, pixels.data, image.get(), JPEG_QUALITY, pixels.isRgba);
        } else {
            WriteBmpFile(pixels.width, pixels.height, pixels.data, image.get(), pixels.isRgba);
        }
    }
    if (!image) LOG(main, 3, "Cannot open file for screenshot: %s", WideToUtf8(imagePath).c_str());
    if (camera) {
        WriteCameraSection(*camera);
    } else {
        LOG(main, 3, "Cannot open camera ini file for screenshot: %s", WideToUtf8(cameraPath).c_str());
    }
    // Both files are closed before anyone is told, so that a listener can open them complete.
    image.reset();
    camera.reset();
    if (requester_) {
        requester_->OnScreenshotWritten(namer);
        // Each requester is told once; further pictures of a sequence have none unless a new
        // request comes.
        requester_ = nullptr;
    }
    if (notifier_) {
        VARIANT_ARRAY arguments;
        // Listeners get the namer's id, not the path. For a picture with a given file name the id
        // is not part of that name.
        const std::string id = namer->GetId();
        arguments.AddEmpty()->SetString(id.c_str());
        notifier_->Fire(arguments, 0, 1);
    }
}

std::u16string SCREENSHOT_STATE::TakeTmpScreenshot(bool asJpeg, int32_t quality) {
    FILESYS_ROOT* root = nullptr;
    std::u16string folder;
    if (!Resolve(TMP_FOLDER, &root, &folder) || root == nullptr) return std::u16string();
    // The flag is kept only on success, so a folder that could not be made is tried again at the
    // next call.
    if (!tmpFolderMade_) tmpFolderMade_ = MakeFolder(root, folder);
    ++tmpCounter_;
    char name[48];
    // The counter is raised first, so the first file is "tmp_screenshot01.bmp" or
    // "tmp_screenshot01.jpg".
    std::snprintf(name, sizeof(name), "tmp_screenshot%02d.%s", tmpCounter_, asJpeg ? "jpg" : "bmp");
    const std::u16string relative = folder + WidenLatin1(std::string(name));
    std::unique_ptr<FILE_STREAM> stream = OpenForWriting(root, relative);
    if (!stream) return std::u16string();
    SERVICE_REF<IGUI> gui;
    // The capture runs only if the GUI service is there; otherwise the file just opened is removed
    // below.
    const bool written = gui.Acquire() && gui->CaptureScreenshot(stream.get(), asJpeg, quality);
    // The stream is closed before the file is deleted or its path handed out.
    stream.reset();
    if (!written) {
        root->DeleteFile(WidePathToUtf8(FromStd(relative)));
        return std::u16string();
    }
    // The path is returned with its "%app%" prefix, the form DeleteTmpScreenshot compares with,
    // not the relative one used for writing.
    return std::u16string(TMP_FOLDER) + WidenLatin1(std::string(name));
}

// Only this state's own files: "tmp_screenshotNN.jpg" or ".bmp" in the
// temporary folder. A script must not delete anything else through it.
bool SCREENSHOT_STATE::DeleteTmpScreenshot(const std::u16string& path) {
    if (path.empty()) return false;
    const std::u16string prefix = std::u16string(TMP_FOLDER) + u"tmp_screenshot";
    // Six characters must follow the prefix, two digits and a four-character extension: "07.jpg"
    // passes, "7.jpg" does not. The length is tested first, which keeps the indexing behind it in
    // range, and the exact shape leaves no place for a further folder or "..".
    const bool shaped = path.size() == prefix.size() + 6 && path.compare(0, prefix.size(), prefix) == 0 &&
                        path[prefix.size()] >= u'0' && path[prefix.size()] <= u'9' &&
                        path[prefix.size() + 1] >= u'0' && path[prefix.size() + 1] <= u'9' &&
                        (path.compare(prefix.size() + 2, 4, u".jpg") == 0 ||
                         path.compare(prefix.size() + 2, 4, u".bmp") == 0);
    if (!shaped) {
        LOG(main, 1, "delete_tmp_screenshot: refused %s", WideToUtf8(path).c_str());
        return false;
    }
    FILESYS_ROOT* root = nullptr;
    std::u16string relative;
    if (!Resolve(path, &root, &relative) || root == nullptr) return false;
    return root->DeleteFile(WidePathToUtf8(FromStd(relative)));
}
