// The SDL2 display: one thread owns SDL's video, shows every shown window
// as a desktop window of its size with its picture, and turns the desktop's
// events into input. Other threads only leave notes for it and wake it.
// The tests run it on SDL's "dummy" and "offscreen" video drivers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/display_backend.h"
#include "platform/fault_signals.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/sdl_keys.h"
#include "platform/sdl_library.h"
#include "platform/slots.h"
#include "platform/utf8_text.h"
#include "platform/window_picture.h"
#include "platform/window_system.h"

namespace platform {

namespace {

// Render calls this on the display thread while other threads may set it, hence the atomic.
std::atomic<DESKTOP_PICTURE_HOOK> g_pictureHook{nullptr};

// One row of message box buttons; only the first `count` entries of ids and texts are filled.
struct BUTTON_SET {
    int count;
    int32_t ids[3];
    const char* texts[3];
};

// Shows the box through SDL and returns the id of the button hit. Start installs it as the message
// box hook only once SDL is running, so LoadSdl is used here without a null test.
int32_t SdlMessageBox(const char16_t* text, const char16_t* caption, uint32_t style) {
    static const BUTTON_SET SETS[] = {
        {1, {IDOK}, {"OK"}},
        {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}},
        {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}},
        {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}},
        {2, {IDYES, IDNO}, {"Yes", "No"}},
        {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}},
    };
    // The low four bits of the style choose the button set and bits 8 to 11 the default button.
    // Style 0x124 gives kind 4 (Yes, No) and default index 1, so Return answers No. Kinds from 6
    // up get the single OK button, and a default index past the set marks no button.
    const uint32_t kind = style & 0xF;
    const BUTTON_SET& set = SETS[kind < 6 ? kind : 0];
    const int defaultIndex = static_cast<int>((style >> 8) & 0xF);
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < set.count; ++i) {
        buttons[i].flags = i == defaultIndex ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        buttons[i].buttonid = set.ids[i];
        buttons[i].text = set.texts[i];
    }
    // These strings must live until the box has closed, because data only points into them.
    const std::string textUtf8 = Utf16ToUtf8(text);
    const std::string captionUtf8 = Utf16ToUtf8(caption);
    SDL_MessageBoxData data = {};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = captionUtf8.c_str();
    data.message = textUtf8.c_str();
    data.numbuttons = set.count;
    data.buttons = buttons;
    // Stays negative when the box is closed without a button; the style's default answer is
    // returned then.
    int hit = -1;
    if (LoadSdl()->SDL_ShowMessageBox(&data, &hit) != 0) {
        // With no box to show, the text goes to the debug output so that it is not lost, and the
        // caller still gets an answer.
        OutputDebugStringUtf8((captionUtf8 + ": " + textUtf8).c_str());
        return DefaultMessageBoxAnswer(style);
    }
    return hit >= 0 ? hit : DefaultMessageBoxAnswer(style);
}

// Other threads enter through the public methods, which record window ids in sets under mutex_ and
// push one wake event. Run, on the display thread, takes the sets and does the SDL window work
// itself, so shown_, bySdlId_ and pixels_ need no lock. running_ gates both sides: notes are
// accepted only between a successful set-up and Stop.
class SDL_DISPLAY : public DISPLAY_BACKEND {
public:
    // Starts the display thread and blocks until its set-up has succeeded or failed. The wait
    // tests initDone_, so a thread that finishes before the wait begins is not missed.
    bool Start(std::string* error) {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [this] { return initDone_; });
        if (running_) {
            previousHook_ = SetMessageBoxHook(SdlMessageBox);
            return true;
        }
        *error = initError_;
        // On failure Run returns right after reporting, so the join is short; it must happen
        // before the object is deleted, since destroying a joinable std::thread ends the program.
        lock.unlock();
        thread_.join();
        return false;
    }

    void WindowChanged(uint32_t id) override { Note(&changed_, id); }
    void WindowDestroyed(uint32_t id) override { Note(&destroyed_, id); }
    void PictureChanged(uint32_t id) override { Note(&pictures_, id); }

    void CursorChanged() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        cursorChanged_ = true;
        WakeLocked();
    }

    // Ends the loop and waits up to timeoutMs for the thread. When the thread is detached instead
    // of joined, it goes on using this object, so the object must not be deleted after a false
    // answer.
    bool Stop(uint32_t timeoutMs) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!running_) return true;
            // Without the wake, the loop could sleep for up to 500 ms before it looks at running_.
            // Both steps happen under one lock, so the woken thread sees running_ already false
            // when it gets the mutex.
            WakeLocked();
            running_ = false;
        }
        SetMessageBoxHook(previousHook_);
        // Called from the display thread itself (a box or an exit raised
        // there), it cannot wait for its own end: the loop ends when this
        // call has returned.
        if (std::this_thread::get_id() == thread_.get_id()) {
            thread_.detach();
            return false;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return threadEnded_; })) {
            lock.unlock();
            OutputDebugStringUtf8("SDL display: the display thread did not end in time; the program goes on without it");
            thread_.detach();
            return false;
        }
        lock.unlock();
        thread_.join();
        return true;
    }

private:
    // What the display thread keeps for one program window. The renderer belongs to the window and
    // the texture to the renderer, which sets the order of destruction in Close.
    struct SHOWN {
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        int32_t textureWidth = 0;
        int32_t textureHeight = 0;
        // The window's place on the program's screen as of the last Sync; ToScreen adds mouse
        // positions to it.
        RECT rect = {0, 0, 0, 0};
        // The last state known to both sides, set by Sync and by the desktop's own events, so that
        // a change is not sent back to where it came from.
        bool minimized = false;
        bool topmost = false;
        bool hidden = false;  // its picture is not on the desktop
    };

    // Repeated notes for one id collapse in the set, so ten picture changes between two rounds of
    // the loop cost one Render.
    void Note(std::set<uint32_t>* notes, uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        notes->insert(id);
        WakeLocked();
    }

    // With mutex_ held, while SDL runs.
    void WakeLocked() {
        // One event in the queue is enough for any number of notes. The flag is cleared under the
        // same lock that takes the notes, so a later note pushes a new event.
        if (wakePending_) return;
        SDL_Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = wakeEvent_;
        // If the push fails the flag stays false and the next note tries again; meanwhile the
        // loop's 500 ms timeout still picks the notes up.
        if (sdl_->SDL_PushEvent(&event) == 1) wakePending_ = true;
    }

    // The body of the display thread: set-up, event loop and tear-down all happen here, because
    // SDL wants its video calls and event handling on the thread that initialised video.
    void Run() {
        EnsureAlternateSignalStack();
        std::string error;
        sdl_ = LoadSdl(&error);
        bool ok = sdl_ != nullptr;
        if (ok) {
            sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the program handles its own signals
            ok = sdl_->SDL_Init(SDL_INIT_VIDEO) == 0;
            if (!ok) error = sdl_->SDL_GetError();
        }
        if (ok) {
            wakeEvent_ = sdl_->SDL_RegisterEvents(1);
            // SDL_RegisterEvents answers the largest 32-bit value when no event number is free.
            // SDL is already up at this point, so it is shut down before the early return.
            if (wakeEvent_ == static_cast<uint32_t>(-1)) {
                ok = false;
                error = "no user event left";
                sdl_->SDL_Quit();
            }
        }
        {
            // sdl_ and wakeEvent_ are set before running_ becomes true under the lock; a thread
            // that sees running_ true can therefore use both in WakeLocked.
            std::lock_guard<std::mutex> lock(mutex_);
            initDone_ = true;
            running_ = ok;
            initError_ = error;
        }
        started_.notify_all();
        if (!ok) return;

        // Changes noted before running_ was set have been dropped, so the windows that already
        // exist are picked up here once.
        for (uint32_t id : ListWindowIds()) Sync(id);
        ApplyCursor();
        for (;;) {
            SDL_Event event;
            // Waits for one event, then drains the queue before looking at the notes, so a burst
            // of input is handled in one round. The timeout lets the notes and running_ be checked
            // even without a wake event.
            if (sdl_->SDL_WaitEventTimeout(&event, 500)) {
                Handle(event);
                while (sdl_->SDL_PollEvent(&event)) Handle(event);
            }
            std::set<uint32_t> changed;
            std::set<uint32_t> destroyed;
            std::set<uint32_t> pictures;
            bool cursor;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Leaving here means no other thread pushes events any more, since they test
                // running_ under the same mutex; SDL_Quit can follow.
                if (!running_) break;
                // Swapping empties the shared sets quickly, so the slow SDL work below runs
                // without the lock and does not hold up threads that leave notes.
                changed.swap(changed_);
                destroyed.swap(destroyed_);
                pictures.swap(pictures_);
                cursor = cursorChanged_;
                cursorChanged_ = false;
                wakePending_ = false;
            }
            // Closing comes first; an id that is also in `changed` is then looked up afresh by
            // Sync. Pictures come last and skip the changed ids, because Sync draws those itself.
            for (uint32_t id : destroyed) Close(id);
            for (uint32_t id : changed) Sync(id);
            for (uint32_t id : pictures) {
                if (!changed.count(id)) Render(id);
            }
            if (cursor) ApplyCursor();
        }
        while (!shown_.empty()) Close(shown_.begin()->first);
        sdl_->SDL_Quit();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            threadEnded_ = true;
        }
        ended_.notify_all();
    }

    // Brings the desktop window of one program window in line with a fresh snapshot, creating,
    // hiding or updating it as needed. It can be called at any time for any id: one that has no
    // snapshot is closed.
    void Sync(uint32_t id) {
        WINDOW_SNAPSHOT snapshot;
        if (!SnapshotWindow(id, &snapshot)) {
            Close(id);
            return;
        }
        const int32_t width = snapshot.rect.right - snapshot.rect.left;
        const int32_t height = snapshot.rect.bottom - snapshot.rect.top;
        auto it = shown_.find(id);
        // An invisible or empty window, such as one with left and right both 50, keeps its SDL
        // objects for later. The iterator may be end() here, which Hide accepts.
        if (!snapshot.visible || width <= 0 || height <= 0) {
            Hide(it);
            return;
        }
        // A desktop window is made hidden and appears once its picture is
        // drawn: its renderer takes a while to come up, and the desktop
        // would show it black meanwhile. A cloaked window is made ahead.
        if (it == shown_.end()) {
            SHOWN shown;
            shown.window = sdl_->SDL_CreateWindow(snapshot.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                            width, height, SDL_WINDOW_HIDDEN);
            if (shown.window) shown.renderer = sdl_->SDL_CreateRenderer(shown.window, -1, 0);
            // Reached when either the window or its renderer failed. Nothing is entered in shown_,
            // so the next Sync of this id tries again.
            if (!shown.renderer) {
                OutputDebugStringUtf8((std::string("SDL display: cannot show a window: ") + sdl_->SDL_GetError()).c_str());
                if (shown.window) sdl_->SDL_DestroyWindow(shown.window);
                return;
            }
            shown.hidden = true;
            // Incoming SDL events carry SDL's own window id; this entry leads them back to ours
            // and must be removed together with the shown_ entry.
            bySdlId_[sdl_->SDL_GetWindowID(shown.window)] = id;
            it = shown_.emplace(id, shown).first;
        }
        if (snapshot.cloaked) {
            Hide(it);
            return;
        }
        SHOWN& shown = it->second;
        sdl_->SDL_SetWindowTitle(shown.window, snapshot.title.c_str());
        int currentWidth = 0;
        int currentHeight = 0;
        sdl_->SDL_GetWindowSize(shown.window, &currentWidth, &currentHeight);
        if (currentWidth != width || currentHeight != height) sdl_->SDL_SetWindowSize(shown.window, width, height);
        const bool appearing = shown.hidden;
        if (!appearing) sdl_->SDL_ShowWindow(shown.window);
        // Must be cleared before Render below, which skips hidden windows; an appearing window
        // would otherwise come up without its picture.
        shown.hidden = false;
        shown.rect = snapshot.rect;
        if (snapshot.topmost != shown.topmost) {
            // The desktop has no window order to go below others: off only
            // clears always-on-top.
            shown.topmost = snapshot.topmost;
            sdl_->SDL_SetWindowAlwaysOnTop(shown.window, snapshot.topmost ? SDL_TRUE : SDL_FALSE);
            if (snapshot.topmost) sdl_->SDL_RaiseWindow(shown.window);
        }
        // Only a difference is passed on. When the user minimizes the desktop window,
        // HandleWindowEvent has already stored the new state, so a Sync that follows with the same
        // state does not minimize it again.
        if (snapshot.minimized != shown.minimized) {
            shown.minimized = snapshot.minimized;
            if (snapshot.minimized) {
                sdl_->SDL_MinimizeWindow(shown.window);
            } else {
                sdl_->SDL_RestoreWindow(shown.window);
            }
        }
        Render(id);
        if (appearing) sdl_->SDL_ShowWindow(shown.window);
    }

    // Takes a desktop window off the desktop (nothing for none).
    void Hide(std::map<uint32_t, SHOWN>::iterator it) {
        if (it == shown_.end() || it->second.hidden) return;
        sdl_->SDL_HideWindow(it->second.window);
        it->second.hidden = true;
    }

    // Copies the window's current picture into its texture and presents it. Without a picture it
    // returns early and the desktop window keeps what it last showed.
    void Render(uint32_t id) {
        auto it = shown_.find(id);
        if (it == shown_.end() || it->second.hidden) return;
        SHOWN& shown = it->second;
        int32_t width = 0;
        int32_t height = 0;
        if (!ReadWindowPicture(HandleOfWindow(id), &pixels_, &width, &height) || width <= 0 || height <= 0) return;
        // The texture is kept between frames and made again only when the picture's size changes.
        if (!shown.texture || shown.textureWidth != width || shown.textureHeight != height) {
            if (shown.texture) sdl_->SDL_DestroyTexture(shown.texture);
            shown.texture = sdl_->SDL_CreateTexture(shown.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                              width, height);
            shown.textureWidth = width;
            shown.textureHeight = height;
            if (!shown.texture) return;
        }
        // The pitch is in bytes at two bytes a pixel: a picture 240 wide has rows of 480 bytes.
        // The copy below has no rectangles, so the texture fills the whole window.
        sdl_->SDL_UpdateTexture(shown.texture, nullptr, pixels_.data(), width * 2);
        sdl_->SDL_RenderClear(shown.renderer);
        sdl_->SDL_RenderCopy(shown.renderer, shown.texture, nullptr, nullptr);
        sdl_->SDL_RenderPresent(shown.renderer);
        // Runs on the display thread after the frame is presented. The pointer leads into pixels_,
        // which the next Render overwrites, so a hook that needs the pixels later must copy them.
        if (DESKTOP_PICTURE_HOOK hook = g_pictureHook.load()) hook(id, pixels_.data(), width, height);
    }

    // Releases everything held for one window; an unknown id does nothing, so closing twice is
    // harmless. The id is passed by value, which lets Run hand in the key of the entry erased
    // here.
    void Close(uint32_t id) {
        auto it = shown_.find(id);
        if (it == shown_.end()) return;
        SHOWN& shown = it->second;
        // The SDL id can only be asked for while the window exists, so this comes before the
        // destruction, which then goes from texture to renderer to window.
        bySdlId_.erase(sdl_->SDL_GetWindowID(shown.window));
        if (shown.texture) sdl_->SDL_DestroyTexture(shown.texture);
        sdl_->SDL_DestroyRenderer(shown.renderer);
        sdl_->SDL_DestroyWindow(shown.window);
        shown_.erase(it);
    }

    void ApplyCursor() { sdl_->SDL_ShowCursor(IsCursorShown() ? SDL_ENABLE : SDL_DISABLE); }

    // Our window of an SDL window, 0 for none.
    uint32_t WindowOf(uint32_t sdlId) const {
        auto it = bySdlId_.find(sdlId);
        return it != bySdlId_.end() ? it->second : 0;
    }

    // A point in an SDL window in the program's screen coordinates.
    bool ToScreen(uint32_t sdlId, int x, int y, int32_t* screenX, int32_t* screenY) const {
        // The desktop window's own position plays no part: for a window whose stored left edge is
        // 40, x 12 becomes screen x 52.
        auto it = shown_.find(WindowOf(sdlId));
        if (it == shown_.end()) return false;
        *screenX = it->second.rect.left + x;
        *screenY = it->second.rect.top + y;
        return true;
    }

    // Turns one SDL event into input for the program. The wake event falls to the default case:
    // its work is done once it has ended the wait in Run.
    void Handle(const SDL_Event& event) {
        int32_t x = 0;
        int32_t y = 0;
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const uint32_t key = VirtualKeyFromSdlKey(event.key.keysym.sym);
            // Keys without a virtual key give 0 and are dropped.
            if (key) InjectKey(key, event.type == SDL_KEYDOWN);
            break;
        }
        case SDL_MOUSEMOTION:
            if (ToScreen(event.motion.windowID, event.motion.x, event.motion.y, &x, &y)) InjectMouseMove(x, y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Only the left button is passed on, and only over a window still in shown_.
            if (event.button.button == SDL_BUTTON_LEFT &&
                ToScreen(event.button.windowID, event.button.x, event.button.y, &x, &y)) {
                InjectMouseButton(event.type == SDL_MOUSEBUTTONDOWN, x, y);
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mouseX = 0;
            int mouseY = 0;
            sdl_->SDL_GetMouseState(&mouseX, &mouseY);
            // One wheel step is WHEEL_DELTA, 120 in the Windows convention, so y = -2 gives -240.
            // A flipped direction means SDL reports the opposite sign, which is turned back here.
            int32_t delta = event.wheel.y * WHEEL_DELTA;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
            if (ToScreen(event.wheel.windowID, mouseX, mouseY, &x, &y)) InjectMouseWheel(delta, x, y);
            break;
        }
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        default:
            break;
        }
    }

    void HandleWindowEvent(const SDL_WindowEvent& event) {
        const uint32_t id = WindowOf(event.windowID);
        // Events can still arrive for a window already closed. The test also keeps shown_[id]
        // below from creating an empty entry.
        if (!id) return;
        const HWND handle = HandleOfWindow(id);
        switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            InjectActivation(handle);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            InjectActivation(nullptr);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            shown_[id].minimized = true;
            InjectMinimized(handle, true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            shown_[id].minimized = false;
            InjectMinimized(handle, false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Only asks the program to close; the desktop window stays until a later note makes
            // Sync or Close remove it.
            PostMessage(handle, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            Render(id);
            break;
        default:
            break;
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable started_;
    // Set by the display thread as its last step, once SDL has quit.
    std::condition_variable ended_;
    bool threadEnded_ = false;
    bool initDone_ = false;
    bool running_ = false;
    std::string initError_;
    // A wake event has been pushed and the loop has not yet taken the notes; guarded by mutex_.
    bool wakePending_ = false;
    uint32_t wakeEvent_ = 0;
    std::set<uint32_t> changed_;
    std::set<uint32_t> destroyed_;
    std::set<uint32_t> pictures_;
    bool cursorChanged_ = false;
    MESSAGE_BOX_HOOK previousHook_ = nullptr;

    // The display thread's own.
    const SDL_FUNCTIONS* sdl_ = nullptr;
    std::map<uint32_t, SHOWN> shown_;
    std::map<uint32_t, uint32_t> bySdlId_;
    // Reused by each Render so that a frame does not need a new buffer.
    std::vector<uint16_t> pixels_;
};

}  // namespace

// Returns a running display, or null with the reason in `error`. A failed Start has already joined
// its thread, so the object can be deleted here.
DISPLAY_BACKEND* StartSdlDisplay(std::string* error) {
    SDL_DISPLAY* display = new SDL_DISPLAY;
    if (display->Start(error)) return display;
    delete display;
    return nullptr;
}

void SetDesktopPictureHook(DESKTOP_PICTURE_HOOK hook) { g_pictureHook.store(hook); }

}  // namespace platform
