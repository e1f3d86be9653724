// The input dispatcher's configuration: its settings, its models in the
// "ui" and "screen" nodes, its start-up of the stroke recogniser and the
// gesture manager.
#include "ui/screen/kvui_input.h"

#include "basic/config_text_lookup.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "graphics/gui.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysmodel.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/ui_model_node.h"

namespace {

constexpr char PROGRESS_NAME[] = "long_click_progress";
constexpr int32_t BASE_DPI = 120;
constexpr int32_t BASE_TAP_TOLERANCE = 12;

}  // namespace

void KVUI_INPUT::RegisterProgress() {
    longClickProgress_.Set(0);
    if (MODEL_NODE* node = ScreenModelNode()) {
        node->SetChild(&longClickProgress_, PROGRESS_NAME);
        progressRegistered_ = true;
    }
}

void KVUI_INPUT::UnregisterProgress() {
    if (!progressRegistered_) return;
    progressRegistered_ = false;
    // The registry may have gone first: the node is looked up again.
    if (MODEL_NODE* node = ScreenModelNode()) node->RemoveChildModel(&longClickProgress_);
}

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
    strokes_ = std::make_unique<STROKE_GESTURE_RECOGNIZER>(screen, strokeHandlers_);
    ReadSettings();
    gestures_->Start(screen);
    FillKeyNames();
}

void KVUI_INPUT::ReadSettings() {
    longClickTime_ = ReadConfigInt(u"interface", u"long_click_time", 500);
    dragThreshold_ = ReadConfigInt(u"interface", u"min_drag_movement", IsUiDoubleSize() ? 40 : 20);
    const int32_t dpi = ReadConfigInt(u"rawdisplay", u"dpi", 0);
    const int32_t tolerance = dpi != 0 && dpi != BASE_DPI ? dpi * BASE_TAP_TOLERANCE / BASE_DPI : BASE_TAP_TOLERANCE;
    tapTolerance_ = ReadConfigInt(u"device", u"mouse_sensitivity", tolerance);
}
