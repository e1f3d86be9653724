// The GUI service's screenshots: requested pictures (SCREENSHOT_REQUEST_EVENT),
// a picture after every frame with "debug" "savesequence", and the UI's
// temporary screenshots ("take_tmp_screenshot", "delete_tmp_screenshot"
// under "other"). Beside each requested picture a "camera.ini" holds the
// map camera. A request is served after the next frame's present, so the
// file shows what is on the screen. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "basic/kvstring.h"
#include "databind/call_model.h"
#include "kvcore/implementation/event_connections.h"
#include "kvcore/interface/callback_holder.h"

class EVENT_OBJECT;
class IMODEL;
class FILESYS_ROOT;
class ISURFACE;
struct SCREENSHOT_REQUEST;

// Names the picture and camera files of one request.
class SCREENSHOT_NAMER {
public:
    SCREENSHOT_NAMER(FILESYS_ROOT* root, const std::u16string& folder) : root_(root), folder_(folder) {}
    virtual ~SCREENSHOT_NAMER() = default;
    // The stem's root (its own, else the namer's) and the path in it: the
    // namer's folder joined with the stem's relative path, or with
    // "<title>_<id>.<extension>" when numbered. False without a root.
    virtual bool MakeName(const std::u16string& stem, FILESYS_ROOT** root, std::u16string* path, bool numbered);
    // The next number.
    virtual void Advance() = 0;
    // The current number's text.
    virtual std::string GetId() = 0;

protected:
    virtual FILESYS_ROOT* DefaultRoot() { return nullptr; }
    FILESYS_ROOT* root_;
    std::u16string folder_;
};

// Numbers 00001, 00002 ... in the "app" root unless the stem names one.
class SEQUENCE_NAMER : public SCREENSHOT_NAMER {
public:
    SEQUENCE_NAMER() : SCREENSHOT_NAMER(nullptr, std::u16string()) {}
    void Advance() override { ++counter_; }
    std::string GetId() override;

protected:
    FILESYS_ROOT* DefaultRoot() override;

private:
    int32_t counter_ = 1;
};

// Stamps of the local time, month to second ("0412153007").
class TIMESTAMP_NAMER : public SCREENSHOT_NAMER {
public:
    TIMESTAMP_NAMER(FILESYS_ROOT* root, const std::u16string& folder) : SCREENSHOT_NAMER(root, folder) { Advance(); }
    void Advance() override;
    std::string GetId() override { return stamp_; }

private:
    std::string stamp_;
};

// Told when its requested picture was written.
class SCREENSHOT_REQUESTER {
public:
    virtual ~SCREENSHOT_REQUESTER() = default;
    virtual void OnScreenshotWritten(SCREENSHOT_NAMER* namer) = 0;
};

class SCREENSHOT_STATE {
public:
    // Publishes the commands, connects the request listener and registers
    // the settings for ConfigReady.
    SCREENSHOT_STATE();
    ~SCREENSHOT_STATE();
    SCREENSHOT_STATE(const SCREENSHOT_STATE&) = delete;
    SCREENSHOT_STATE& operator=(const SCREENSHOT_STATE&) = delete;

    // "savesequence", "capture_to_jpeg" and the namer of "folders"
    // "screenshot_dir" (time stamps where the folder resolves, else a
    // sequence).
    void ReadScreenshotSettings();
    // PrepareForUI: the notifier as "ui"."__screenshot_captured", when the
    // UI's model node exists.
    void RegisterScreenshotCapturedHook();
    void OnScreenshotRequest(const SCREENSHOT_REQUEST* request);
    // After a frame's present: writes the pending picture.
    void TakeScreenshotIfRequested(ISURFACE* surface);

    // The commands: the path of a new temporary screenshot or empty; and
    // the removal of one.
    std::u16string TakeTmpScreenshot(bool asJpeg, int32_t quality);
    bool DeleteTmpScreenshot(const std::u16string& path);

    // Called with the picture's id after each written picture.
    EVENT_OBJECT* GetCaptureNotifier() { return notifier_; }
    bool IsRequested() const { return requested_; }

private:
    SCREENSHOT_NAMER* CurrentNamer() const { return namer_ ? namer_ : defaultNamer_.get(); }

    SCREENSHOT_REQUESTER* requester_ = nullptr;
    SCREENSHOT_NAMER* namer_ = nullptr;
    std::unique_ptr<SCREENSHOT_NAMER> defaultNamer_;
    bool requested_ = false;
    bool saveSequence_ = false;
    int32_t captureToJpeg_ = 0;
    std::u16string fileName_;
    uint8_t flag_ = 0;
    bool tmpFolderMade_ = false;
    int32_t tmpCounter_ = 0;
    std::unique_ptr<CALL_MODEL> takeTmp_;
    std::unique_ptr<CALL_MODEL> deleteTmp_;
    EVENT_OBJECT* notifier_ = nullptr;  // one reference
    IMODEL* notifierModel_ = nullptr;   // owned by "ui" once published; null again when "ui" deletes it
    EVENT_CONNECTIONS connections_;
};
