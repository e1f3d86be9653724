// The input dispatcher's configuration: its settings, its models in the
// "ui" and "screen" nodes, its start-up of the stroke recogniser and the
// gesture manager; its frame step, the screen's input methods and the
// release of the UI, which reach more than one part.
#include "ui/screen/kvui_input.h"

#include "basic/config_text_lookup.h"
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "graphics/gui.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysmodel.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/ui_model_node.h"

namespace {

constexpr char PROGRESS_NAME[] = "long_click_progress";
constexpr int32_t BASE_DPI = 120;
constexpr int32_t BASE_TAP_TOLERANCE = 12;
constexpr uint32_t IDLE_GRACE_MS = 1000;

}  // namespace

// The flag is set only when the node existed, so UnregisterProgress removes nothing that was never
// added.
void KVUI_INPUT_POINTER::RegisterProgress() {
    longClickProgress_.Set(0);
    if (MODEL_NODE* node = ScreenModelNode()) {
        node->SetChild(&longClickProgress_, PROGRESS_NAME);
        progressRegistered_ = true;
    }
}

void KVUI_INPUT_POINTER::UnregisterProgress() {
    if (!progressRegistered_) return;
    progressRegistered_ = false;
    // The registry may have gone first: the node is looked up again.
    if (MODEL_NODE* node = ScreenModelNode()) node->RemoveChildModel(&longClickProgress_);
}

void KVUI_INPUT_POINTER::Leave() {
    *alive_ = false;
    if (!longClickTimer_.IsEmpty()) longClickTimer_.Reset(0);
    UnregisterProgress();
}

// Null selects the main thread's loop. Up time counts from this call, and idleTime_ is left alone
// by Tick until ResetIdleTime marks a first input.
void KVUI_INPUT::SetLoop(INPUT_LOOP* loop) {
    loop_ = loop != nullptr ? loop : &MainThreadInputLoop();
    creationTime_ = previousFrameTime_ = loop_->Now();
    hasLastInput_ = false;
}

void KVUI_INPUT::ResetIdleTime() {
    hasLastInput_ = true;
    lastInputTime_ = loop_->Now();
    idleTime_.Set(0);
}

void KVUI_INPUT::Configure(KVUI_SCREEN& screen) {
    screen_ = &screen;
    if (connections_ == nullptr) connections_ = std::make_unique<CONNECTION_LIST>();
    if (IEVENT_SERVER* events = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        TOUCH_EVENT::Connect(events, &holder, NewCallback(this, &KVUI_INPUT::OnTouchEvent), connections_.get(), 100);
    }
    // The node gets plain pointers to models that this object holds, as members or through
    // unique_ptr. Without the node the two commands are not made at all.
    if (UI_MODEL_NODE* ui = screen.GetUiNode()) {
        ui->SetChild(&idleTime_, "_idle_time");
        ui->SetChild(&upTime_, "_up_time");
        resetIdle_ = std::make_unique<CALL_MODEL>(
            std::make_unique<MEMBER_CALL_ADAPTER<KVUI_INPUT, NO_RESULT>>(this, &KVUI_INPUT::ResetIdleTime));
        ui->SetChild(resetIdle_.get(), "_reset_idle_timer");
        simulateRawKey_ = MakeSimulateRawKeyCommand(*this);
        ui->SetChild(simulateRawKey_.get(), "_simulate_rawkey");
    }
    CreateFocusStrategies();
    (void)GetFocusGroup(0);
    gestures_.MakeStrokes(screen);
    ReadSettings();
    gestures_.Start(screen);
    FillKeyNames();
}

void KVUI_INPUT_POINTER::ReadSettings() {
    longClickTime_ = ReadConfigInt(u"interface", u"long_click_time", 500);
    dragThreshold_ = ReadConfigInt(u"interface", u"min_drag_movement", IsUiDoubleSize() ? 40 : 20);
    // The default tolerance grows with the density in whole numbers: 240 dpi gives 240 * 12 / 120
    // = 24, while 0 (not configured) and 120 give 12. A configured mouse_sensitivity replaces the
    // result unscaled.
    const int32_t dpi = ReadConfigInt(u"rawdisplay", u"dpi", 0);
    const int32_t tolerance = dpi != 0 && dpi != BASE_DPI ? dpi * BASE_TAP_TOLERANCE / BASE_DPI : BASE_TAP_TOLERANCE;
    tapTolerance_ = ReadConfigInt(u"device", u"mouse_sensitivity", tolerance);
}

void KVUI_INPUT::ReleaseUi() {
    pointer_.ReleaseUi();
    gestures_.GetStrokeHandlers().Clear();
    listeners_.Clear();
}

void KVUI_INPUT::Tick() {
    const uint32_t now = loop_->Now();
    if (hasLastInput_) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x00000500 is 0x600, or 1536 ms, which is shown as 1 second.
        const uint32_t idle = now - lastInputTime_;
        // Up to and including 1000 ms nothing is written, so the model keeps the 0 that
        // ResetIdleTime stored; from 1001 ms on it holds whole seconds, rounded down.
        if (idle > IDLE_GRACE_MS) idleTime_.Set(int32_t(idle / 1000));
    }
    upTime_.Set(int32_t((now - creationTime_) / 1000));
    pointer_.StepLongClickProgress(now);
    keys_.RepeatKey();
    pointer_.CancelPressLeft();
    // Stored last, so that during the steps above it still holds the previous frame's tick.
    previousFrameTime_ = now;
}

// The result tells only whether the method is known here: the cases handled in place return 0 even
// when their arguments are unusable, and an unknown member gives NO_SUCH_METHOD.
int32_t KVUI_INPUT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    // The answer goes into the variable passed as first argument, not into the return value. A
    // missing argument, a null object or one of another kind ends the call with nothing written.
    case ATOM_SCREEN_CAN_SWITCH_STATE: {
        if (frame.count < 1) return 0;
        const VARIANT& argument = frame.GetArg(0);
        if (argument.GetType() != VT_OBJECT || argument.GetObject() == nullptr) return 0;
        DYNAMIC_OBJECT* variable = argument.GetObject();
        if (variable->GetKind() != 3) return 0;
        if (auto* value = dynamic_cast<VALUE_OBJECT*>(variable)) {
            VARIANT answer;
            // 1 while nothing is pressed, 0 during a press.
            answer.SetInt(GetPressed() == nullptr ? 1 : 0);
            value->GetValue().Assign(answer);
        }
        return 0;
    }
    case ATOM_SCREEN_CANCEL_MOUSE:
        CancelPress();
        return 0;
    case ATOM_SCREEN_GESTURE:
        return gestures_.CallGesture(frame);
    // These five share one handler, which is given the member to tell them apart.
    case ATOM_SCREEN_KEY:
    case ATOM_SCREEN_KEY_SAVE:
    case ATOM_SCREEN_KEY_RESTORE:
    case ATOM_SCREEN_REGISTERKEYCODE:
    case ATOM_SCREEN_KEY_HANDLER:
        return CallKeyMethod(member, frame);
    default:
        return DYNAMIC_OBJECT::NO_SUCH_METHOD;
    }
}
