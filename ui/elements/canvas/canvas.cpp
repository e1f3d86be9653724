// CANVAS: its configuration and model node, the pointer strokes and their
// points and lines, undo and clear, the soft keyboard's commands and the
// delayed event, and the drawing's placement.
#include "ui/elements/canvas/canvas.h"

#include "basic/config_text_lookup.h"
#include "basic/fixed_math.h"
#include "basic/variant.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/event_listeners.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"

#include <algorithm>
#include <new>

namespace {

// The start edges of a stroke's box before its first point, set inside out so that the first
// minimum and maximum replace them. A point at x 50 with stroke width 2 turns 1000 and -1000 into
// 48 and 52.
constexpr int32_t FAR_AWAY = 1000;
constexpr uint32_t DRAWING_FLAGS = 1;

// The delayed event's timer.
class DELAYED_EVENT_CALLBACK : public TIMER_CALLBACK {
public:
    explicit DELAYED_EVENT_CALLBACK(CANVAS& canvas) : canvas_(canvas) {}
    void Invoke(const TIMER_PAYLOAD*) override { canvas_.OnDelayedEvent(); }
    bool IsBoundTo(const void* object) const override { return object == &canvas_; }

private:
    CANVAS& canvas_;
};

// Hears the presses on the screen while the delayed event is pending.
class PENDING_PRESS_LISTENER : public NATIVE_EVENT_LISTENER {
public:
    explicit PENDING_PRESS_LISTENER(CANVAS& canvas) : canvas_(canvas) {}
    void Call(UI_EVENT& event) override { canvas_.OnPressWhilePending(event); }
    // The canvas's own address is the key under which CancelDelayedEvent removes this listener, so
    // the listener needs no handle of its own.
    bool Matches(const void* key) const override { return key == &canvas_; }

private:
    CANVAS& canvas_;
};

// Null when there is no element screen, so each caller tests the result before using it.
EVENT_LISTENER_REGISTRY* Listeners() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    return screen != nullptr ? screen->GetListenerRegistry() : nullptr;
}

}  // namespace

CANVAS::CANVAS(KVUI_LAYER* ownerLayer)
    : COMMON(ownerLayer),
      strokeWidth(ReadConfigInt(u"interface", u"canvas_stroke_width", 2)),
      minStrokeDistance(ReadConfigInt(u"interface", u"min_stroke_distance", 5)),
      lineStep(ReadConfigInt(u"interface", u"drawline_step", 1)),
      maxStrokePoints(ReadConfigInt(u"interface", u"canvas_max_stroke_points", 160)),
      timers_(&ProgramInputTextTimers()) {
    keyboard_.Acquire();
    clearCommand_ = std::make_unique<CALL_MODEL>(
        std::make_unique<VOID_CALL_FUNCTOR>(this, [](void* canvas) { static_cast<CANVAS*>(canvas)->Clear(); }));
    undoCommand_ = std::make_unique<CALL_MODEL>(
        std::make_unique<VOID_CALL_FUNCTOR>(this, [](void* canvas) { static_cast<CANVAS*>(canvas)->Undo(); }));
    saveCommand_ =
        std::make_unique<CALL_MODEL>(std::make_unique<MEMBER_CALL_ADAPTER<CANVAS, NO_RESULT, WSTRING>>(this, &CANVAS::Save));
    autoCompose_.Set(true);
    // The node gets plain pointers while the unique_ptr members keep the commands. The destructor
    // therefore empties the node before those members go.
    node_.SetChild(clearCommand_.get(), "clear");
    node_.SetChild(undoCommand_.get(), "undo");
    node_.SetChild(saveCommand_.get(), "save");
    node_.SetChild(&autoCompose_, "auto_compose");
}

CANVAS::~CANVAS() {
    if (!IsReleased()) ReleaseResources();
    // The timer callback and the press listener both hold a bare reference to this canvas, so
    // neither may outlive it.
    CancelDelayedEvent();
    strokes_.clear();
    node_.ClearEntries();
}

const char* CANVAS::GetClassName() { return "CANVAS"; }

void EnterCanvasAtoms() { CANVAS::Properties().Link(); }

bool CANVAS::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

const PROPERTY_TABLE<CANVAS>& CANVAS::Properties() {
    using C = CANVAS;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;

    static const PROPERTY<C> entries[] = {
        {"AUTOINSERTDELAY", 0, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             // Anything but an integer selects 2000 ms, and zero or less means no delayed event. A
             // positive value set after DONTABUSEKEYMANAGER also replaces the negated one: the
             // timer then runs, and OnDelayedEvent sends the "compose" that pen-up leaves out.
             e.delayMs_ = v.GetType() == VT_INT ? v.AsInt() : DEFAULT_DELAY_MS;
             return true;
         },
         nullptr},
        // On stops the automatic composing; the delay is kept negated
        // meanwhile.
        {"DONTABUSEKEYMANAGER", 0, T::BOOL, nullptr,
         [](C& e, uint32_t, V v) {
             const bool off = SwitchedOn(v);
             // Switching on turns 2000 into -2000, which ScheduleDelayedEvent treats as no timer;
             // switching off restores 2000. The sign tests make a repeated setting harmless, where
             // a plain negation would flip the delay back.
             if (off && e.delayMs_ > 0) e.delayMs_ = -e.delayMs_;
             if (!off && e.delayMs_ < 0) e.delayMs_ = -e.delayMs_;
             e.autoCompose_.Set(!off);
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<C> table(entries);
    return table;
}

// --- The drawing ---

INK_PLANE CANVAS::GetPlane() const {
    // The plane points into the bitmap's own memory. Fetch it again after EnsureDrawing, which can
    // create or resize the bitmap.
    KVBITMAP* bitmap = drawing_ != nullptr ? drawing_->GetBitmap() : nullptr;
    if (bitmap == nullptr || bitmap->GetAlphaPlane() == nullptr) return INK_PLANE{nullptr, 0, 0};
    return INK_PLANE{bitmap->GetAlphaPlane(), bitmap->GetWidth(), bitmap->GetHeight()};
}

void CANVAS::EnsureDrawing() {
    // Without a requested size there is nothing to draw into.
    if (!HasSize()) return;
    if (drawing_ != nullptr) {
        KVBITMAP* bitmap = drawing_->GetBitmap();
        if (bitmap != nullptr && (bitmap->GetWidth() != w || bitmap->GetHeight() != h)) {
            // Strokes recorded at the old size stay in the list. CloseStroke and Undo compare
            // sizes and skip the pixel work for them.
            drawing_->ResizeBitmap(w, h, true);
        }
        return;
    }
    auto bitmap = std::make_unique<KVBITMAP>();
    // The colour plane is filled at once and alpha starts at 0, so the canvas begins invisible and
    // strokes only have to write alpha.
    bitmap->CreateFilled(w, h, GetEffectiveColor(), 0);
    // The ink is the alpha plane: drawn through it.
    bitmap->SetFlags(bitmap->GetFlags() | KVBITMAP::FLAG_ALPHA);
    drawing_ = std::make_unique<LAYER_SPRITE>(true);
    drawing_->SetBitmap(bitmap.release(), false, true);
    drawing_->SetFlags(LAYER_SPRITE::FLAG_ALPHA_PLANE);
    Invalidate();
}

void CANVAS::DeleteDrawing() {
    // The sprite's destructor takes it out of its sprite layer.
    drawing_.reset();
}

void CANVAS::UpdateFocusHighlight() {
    if (IsVisible()) {
        // The pointer handlers subtract drawX and drawY to get drawing coordinates, so these must
        // follow the element whenever it moves.
        drawX = x;
        drawY = y;
        contentW = w;
        contentH = h;
        EnsureDrawing();
        if (drawing_ != nullptr) {
            ApplyScaleAndAlphaToNode(*drawing_);
            // Detaching first lets the sprite be added again at the new position, depth and phase,
            // or to another owner layer, without being listed twice.
            if (drawing_->GetLayer() != nullptr) drawing_->GetLayer()->DetachSprite(drawing_.get());
            SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
            if (layer != nullptr) layer->AddSprite(drawing_.get(), drawX, drawY, z, phase, DRAWING_FLAGS, 0);
        }
    }
    if (pen_.size == 0) pen_ = BuildPenMask(2 * strokeWidth);
}

void CANVAS::SyncGraphicNode() {
    if (drawing_ != nullptr) drawing_->SetVisible(IsVisible());
    COMMON::SyncGraphicNode();
}

bool CANVAS::Rebuild() {
    Clear();
    return COMMON::Rebuild();
}

void CANVAS::OnHide() {
    // The ink goes with the drawing, and with it what undo would restore.
    DeleteDrawing();
    strokes_.clear();
    COMMON::OnHide();
}

void CANVAS::ReleaseResources() {
    // The strokes stay listed although their ink is gone. An Undo before Rebuild finds no plane
    // and merely drops the last one.
    DeleteDrawing();
    COMMON::ReleaseResources();
}

// --- Strokes ---

void CANVAS::CloseStroke() {
    // The encoded flag makes closing repeatable: pen-down, cancel, pen-up and Undo all call this,
    // and only the first call for a stroke does the work.
    if (strokes_.empty() || strokes_.back()->encoded) return;
    CANVAS_STROKE& stroke = *strokes_.back();
    const INK_PLANE plane = GetPlane();
    stroke.box = strokeBox_;
    if (plane.bytes != nullptr && plane.width == stroke.width && plane.height == stroke.height) {
        // Compares the pen-down snapshot with the present plane inside the box, then replaces the
        // snapshot with the result. A 200 x 100 canvas thus holds 20000 snapshot bytes only for
        // the stroke still open.
        stroke.data = EncodeStrokeUndo(stroke.data.data(), plane, stroke.box);
    } else {
        // The plane changed size or went: nothing to restore exactly.
        stroke.data.clear();
        stroke.box = INK_BOX();
    }
    stroke.encoded = true;
}

void CANVAS::AddPoint(int32_t px, int32_t py) {
    if (strokes_.empty()) return;
    EnsureDrawing();
    const INK_PLANE plane = GetPlane();
    if (plane.bytes == nullptr) return;
    CANVAS_STROKE& stroke = *strokes_.back();
    // The first point is only recorded and paints nothing; ink starts with the second point or
    // with a repeat of the first.
    if (stroke.points.empty()) {
        strokeBox_ = INK_BOX{FAR_AWAY, FAR_AWAY, -FAR_AWAY, -FAR_AWAY};
    } else {
        const auto last = stroke.points.back();
        // This is how a tap leaves ink: the release at the place of the press draws one dot. The
        // box needs no growth, as it already covers that point.
        if (last.first == px && last.second == py) {
            DrawPenDot(plane, pen_, px, py);
            drawing_->InvalidatePart(px - pen_.size / 2, py - pen_.size / 2, px + pen_.size / 2, py + pen_.size / 2);
            return;
        }
        const int32_t dx = px - last.first;
        const int32_t dy = py - last.second;
        uint32_t root = 0;
        FixedSqrt(root, uint32_t(dx * dx + dy * dy), 24);
        // The distance is taken from the last recorded point, not the last event, so slow movement
        // adds up until it counts. With a minimum of 5, a step of 3 by 3 (about 4.2) is dropped
        // and one of 6 by 4 (about 7.2) is drawn.
        if (int32_t(root >> 8) < minStrokeDistance) return;
    }
    // The box holds every byte the pen may touch (its end is exclusive).
    strokeBox_.x0 = std::max(0, std::min(strokeBox_.x0, px - strokeWidth));
    strokeBox_.y0 = std::max(0, std::min(strokeBox_.y0, py - strokeWidth));
    strokeBox_.x1 = std::min(plane.width, std::max(strokeBox_.x1, px + strokeWidth));
    strokeBox_.y1 = std::min(plane.height, std::max(strokeBox_.y1, py + strokeWidth));
    // A full stroke takes no more points, so its line stops growing until the next pen-down starts
    // a new one.
    if (int32_t(stroke.points.size()) >= maxStrokePoints) return;
    // The line must be drawn before the new point is appended, because it starts from the point
    // that is still last.
    if (!stroke.points.empty()) DrawLine(stroke.points.back().first, stroke.points.back().second, px, py);
    stroke.points.emplace_back(int16_t(px), int16_t(py));
}

void CANVAS::DrawLine(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    const INK_PLANE plane = GetPlane();
    const auto stamps = LineStamps(ax, ay, bx, by, lineStep);
    if (stamps.empty() || plane.bytes == nullptr) return;
    for (const auto& stamp : stamps) DrawPenDot(plane, pen_, stamp.first, stamp.second);
    const int32_t half = pen_.size / 2;
    // The repainted area is the line's bounding box widened by half a pen. From (10, 20) to (30,
    // 5) with a half of 2 it runs from (8, 3) to (32, 22).
    drawing_->InvalidatePart(std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half,
                             std::max(ay, by) + half);
}

// --- Pointer ---

bool CANVAS::WantsEvent(const UI_EVENT& event) { return event.type == UI_EVENT_PRESS || COMMON::WantsEvent(event); }

int32_t CANVAS::OnPointerDown(int32_t px, int32_t py) {
    DYNAMIC_OBJECT_REF keepSelf(this);
    CancelDelayedEvent();
    // An unfinished stroke must be closed before the plane can be resized and before a new stroke
    // is appended, since CloseStroke works on the last stroke and the shared strokeBox_.
    CloseStroke();
    EnsureDrawing();
    const INK_PLANE plane = GetPlane();
    if (plane.bytes != nullptr) {
        if (pen_.size == 0) pen_ = BuildPenMask(2 * strokeWidth);
        auto stroke = std::make_unique<CANVAS_STROKE>();
        // The snapshot has to precede the first AddPoint, or the new stroke's ink would count as
        // part of the earlier picture and survive an undo.
        stroke->data.assign(plane.bytes, plane.bytes + size_t(plane.width) * size_t(plane.height));
        stroke->width = plane.width;
        stroke->height = plane.height;
        strokes_.push_back(std::move(stroke));
        AddPoint(px - drawX, py - drawY);
    }
    RunHandlerAttr(ATOM_UI_ONCLICK);
    Send(u"chkbuff");
    if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->CapturePointer();
    return 1;
}

int32_t CANVAS::OnPointerMove(int32_t px, int32_t py) {
    // Points outside the element are skipped, so a pen that leaves and returns gets a straight
    // line between its last recorded point inside and the next one.
    if (Inside(px - drawX, py - drawY)) AddPoint(px - drawX, py - drawY);
    return 1;
}

int32_t CANVAS::OnPointerCancel(int32_t /*x*/, int32_t /*y*/) {
    // Unlike pen-up this skips AfterStroke: the ink stays and can be undone, but no "compose" is
    // sent and no delayed event is scheduled.
    CloseStroke();
    return 1;
}

int32_t CANVAS::OnLongClick(uint8_t* /*suppressRelease*/, int32_t /*spare*/) { return 1; }

int32_t CANVAS::OnPointerUp(int32_t px, int32_t py) {
    DYNAMIC_OBJECT_REF keepSelf(this);
    // The last point must be added before the stroke closes, since the undo data covers only ink
    // present at that moment.
    if (Inside(px - drawX, py - drawY)) AddPoint(px - drawX, py - drawY);
    CloseStroke();
    RunHandlerAttr(ATOM_UI_ONRELEASE);
    AfterStroke();
    return 1;
}

void CANVAS::OnFocusChanged(bool focused) {
    // The decision rests on the element's FOCUSED state, not on the argument.
    if ((GetState() & FOCUSED) == 0) CancelDelayedEvent();
    COMMON::OnFocusChanged(focused);
}

// --- Undo and clear ---

void CANVAS::Undo() {
    if (strokes_.empty()) return;
    DYNAMIC_OBJECT_REF keepSelf(this);
    // With the pen still down the stroke holds a raw snapshot, which ApplyStrokeUndo must not
    // receive; closing turns it into undo data first.
    CloseStroke();
    const INK_PLANE plane = GetPlane();
    CANVAS_STROKE& stroke = *strokes_.back();
    if (plane.bytes != nullptr && plane.width == stroke.width && plane.height == stroke.height) {
        ApplyStrokeUndo(stroke.data, plane, stroke.box);
            drawing_->Invalidate();
    }
    // The stroke goes even when the plane's size no longer matches and no pixels were restored, so
    // repeated undo always reaches the end of the list.
    strokes_.pop_back();
    AfterStroke();
}

void CANVAS::Clear() {
    // Clearing during a stroke also ends it: AddPoint ignores further movement while the list is
    // empty, until the next pen-down.
    strokes_.clear();
    KVBITMAP* bitmap = drawing_ != nullptr ? drawing_->GetBitmap() : nullptr;
    if (bitmap != nullptr) {
        bitmap->Fill(GetEffectiveColor(), 0);
        drawing_->Invalidate();
    }
    CancelDelayedEvent();
}

// --- The soft keyboard ---

void CANVAS::Send(const char16_t* command) {
    if (keyboard_) keyboard_->SpecialKey(WSTRING::ConstructLiteral(command));
}

void CANVAS::AfterStroke() {
    // This is also sent when Undo has removed the last stroke, so the keyboard hears of the
    // emptied canvas too.
    if (autoCompose_.Get()) Send(u"compose");
    if (strokes_.empty()) {
        CancelDelayedEvent();
    } else {
        ScheduleDelayedEvent();
    }
}

void CANVAS::CancelDelayedEvent() {
    if (EVENT_LISTENER_REGISTRY* listeners = Listeners()) listeners->Remove(this, 0, this, nullptr, false);
    delayed_.Reset(0);
    // An empty holder is what HasPendingEvent reads as nothing pending.
    delayed_ = CALLBACK_HOLDER();
}

void CANVAS::ScheduleDelayedEvent() {
    // Cancelling first restarts the wait after each stroke and keeps at most one timer and one
    // listener alive.
    CancelDelayedEvent();
    if (delayMs_ <= 0 || timers_ == nullptr) return;
    delayed_ = timers_->StartOneShot(new DELAYED_EVENT_CALLBACK(*this), uint32_t(delayMs_));
    if (EVENT_LISTENER_REGISTRY* listeners = Listeners()) {
        listeners->Add(this, UI_EVENT_PRESS, std::make_unique<PENDING_PRESS_LISTENER>(*this), true);
    }
}

void CANVAS::OnDelayedEvent() {
    DYNAMIC_OBJECT_REF keepSelf(this);
    // Thread timers repeat: the first firing stops it.
    CancelDelayedEvent();
    // With automatic composing on, AfterStroke has already sent this at pen-up; otherwise it is
    // sent here, ahead of the delayed event.
    if (!autoCompose_.Get()) Send(u"compose");
    Send(u"canvas_delayed_event");
}

void CANVAS::OnPressWhilePending(UI_EVENT& event) {
    // The listener goes with the others: nothing of it is used after.
    if (event.target == this) CancelDelayedEvent();
}

// A failed allocation yields null instead of an exception.
DYNAMIC_OBJECT* CreateCanvasElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) CANVAS(&layer); }

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_canvasEntry("CANVAS", CreateCanvasElement);

}  // namespace
