// CANVAS: the handwriting element. Pointer strokes are painted as
// anti-aliased ink into the alpha plane of a W x H bitmap (its colour plane
// the element's colour); each stroke keeps run-length coded undo data, so
// strokes undo exactly, last first. The canvas tells the soft keyboard
// when a stroke begins ("chkbuff"), asks for recognition ("compose") and
// signals a pause in writing ("canvas_delayed_event", AUTOINSERTDELAY ms
// after the last pen-up). Its model node holds the commands clear, undo
// and save and the switch auto_compose. Main thread only.
#pragma once

#include "databind/call_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/canvas/canvas_ink.h"
#include "ui/elements/common.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class INPUTTEXT_TIMERS;
template <class KIND>
class PROPERTY_TABLE;

struct CANVAS_STROKE {
    // While drawing the whole plane as it was at pen-down; after pen-up
    // the undo data.
    std::vector<uint8_t> data;
    bool encoded = false;
    INK_BOX box;
    int32_t width = 0;
    int32_t height = 0;
    std::deque<std::pair<int16_t, int16_t>> points;
};

class CANVAS : public COMMON {
public:
    static constexpr int32_t DEFAULT_DELAY_MS = 2000;

    explicit CANVAS(KVUI_LAYER* ownerLayer);
    ~CANVAS() override;

    // The model node: clear, undo, save and auto_compose.
    IMODEL* GetModel() override { return &node_; }
    // AUTOINSERTDELAY and DONTABUSEKEYMANAGER; the others as COMMON.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<CANVAS>& Properties();
    // Deletes the drawing and its strokes.
    void OnHide() override;
    // Every press.
    bool WantsEvent(const UI_EVENT& event) override;
    void Animate(int32_t /*steps*/) override {}
    int32_t OnPointerDown(int32_t x, int32_t y) override;
    int32_t OnPointerMove(int32_t x, int32_t y) override;
    // A stroke still holding its snapshot is closed as at pen-up.
    int32_t OnPointerCancel(int32_t x, int32_t y) override;
    int32_t OnLongClick(uint8_t* suppressRelease, int32_t spare) override;
    int32_t OnPointerUp(int32_t x, int32_t y) override;
    // Losing the focus cancels the pending delayed event.
    void OnFocusChanged(bool focused) override;
    const char* GetClassName() override;
    void ReleaseResources() override;
    // Clears the canvas: the ink does not survive dropped resources.
    bool Rebuild() override;
    // Places the drawing at the element; builds the pen.
    void UpdateFocusHighlight() override;
    void SyncGraphicNode() override;

    void Clear();
    void Undo();
    // Saving the drawing is not supported: nothing happens.
    void Save(const WSTRING& name) { (void)name; }

    // The delayed event came.
    void OnDelayedEvent();
    // A press while the delayed event is pending.
    void OnPressWhilePending(UI_EVENT& event);
    // Tests drive the delayed event with their own timers.
    void SetTimers(INPUTTEXT_TIMERS* timers) { timers_ = timers; }

    // The state, for tests.
    const CANVAS_PEN& GetPen() const { return pen_; }
    LAYER_SPRITE* GetDrawing() const { return drawing_.get(); }
    // The drawing's alpha plane (null without one).
    INK_PLANE GetPlane() const;
    const std::deque<std::unique_ptr<CANVAS_STROKE>>& GetStrokes() const { return strokes_; }
    const INK_BOX& GetStrokeBox() const { return strokeBox_; }
    bool HasPendingEvent() const { return !delayed_.IsEmpty(); }
    BOOL_VALUE_MODEL& AutoCompose() { return autoCompose_; }
    int32_t GetDelay() const { return delayMs_; }

    int32_t strokeWidth;
    int32_t minStrokeDistance;
    int32_t lineStep;
    int32_t maxStrokePoints;

private:
    void EnsureDrawing();
    void AddPoint(int32_t x, int32_t y);
    void DrawLine(int32_t ax, int32_t ay, int32_t bx, int32_t by);
    // The current stroke's snapshot becomes its undo data.
    void CloseStroke();
    void AfterStroke();
    void ScheduleDelayedEvent();
    // Removes the canvas's native listeners and cancels the timer.
    void CancelDelayedEvent();
    void Send(const char16_t* command);
    bool HasSize() const { return w > 0 && h > 0; }
    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    void DeleteDrawing();

    SERVICE_REF<ISOFTKEYMANAGER> keyboard_;
    CANVAS_PEN pen_;
    std::unique_ptr<LAYER_SPRITE> drawing_;
    std::deque<std::unique_ptr<CANVAS_STROKE>> strokes_;
    INK_BOX strokeBox_;
    std::unique_ptr<CALL_MODEL> clearCommand_;
    std::unique_ptr<CALL_MODEL> undoCommand_;
    std::unique_ptr<CALL_MODEL> saveCommand_;
    BOOL_VALUE_MODEL autoCompose_;
    MODEL_NODE node_;
    CALLBACK_HOLDER delayed_;
    INPUTTEXT_TIMERS* timers_;
    int32_t delayMs_ = DEFAULT_DELAY_MS;
};

DYNAMIC_OBJECT* CreateCanvasElement(KVUI_LAYER& layer, uint32_t type);
// Enters the canvas's attribute names into the atom table, so that a UI
// file read before the first CANVAS is made keeps them.
void EnterCanvasAtoms();
