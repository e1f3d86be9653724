/*
 * Draws vector shapes from a definition file into a bitmap and shows it as one node of the sprite
 * layer. Setting VEC loads sizes, centre and shape at once, while most other setters only store a
 * value and mark the drawing as outdated. The update pass does the rest in UpdateFocusHighlight:
 * it reloads after a drop, renders when there is no drawing or it is outdated, and adds the node
 * to the layer. SyncGraphicNode then keeps only transparency and visibility current. DropRendered
 * frees the drawing and sets DROPPED, which leads the next visible placement back through loading
 * and rendering.
 */
#include "ui/elements/sprite/vector_sprite.h"

#include "config/ini_store.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "graphics/raster_canvas.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"
#include "ui/elements/sprite/sprite_atoms.h"

#include <string>
#include <new>

namespace {

// The theme folders of resources, with and without the language part.
constexpr int32_t RESOURCE_WITH_LANGUAGE = 7;
constexpr int32_t RESOURCE = 8;
constexpr int32_t KIND_INT = 3;
constexpr int32_t KIND_DOUBLE = 5;
constexpr int32_t UNITS_PER_TURN_MASK = 0xFFF;

// A value of another type counts as 0; for SIZEX or SIZEY that means no drawing, since Render
// needs at least 1 pixel each way.
int32_t DisplayInt(const VARIANT& value) { return value.GetType() == VT_INT ? ToDisplayPixels(value.AsInt()) : 0; }

}  // namespace

VSPRITE::VSPRITE(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) {}

VSPRITE::~VSPRITE() {
    // The release has to be started here: once COMMON's destructor runs, a virtual call no longer
    // reaches this class's ReleaseResources. It also deletes the node before the canvas buffers
    // are freed.
    if (!IsReleased()) ReleaseResources();
    if (canvas_ != nullptr) canvas_->FreeBuffers();
}

const char* VSPRITE::GetClassName() { return "VSPRITE"; }

// Answers null when the memory for the element cannot be had.
DYNAMIC_OBJECT* CreateVectorSpriteElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) VSPRITE(&layer); }

// --- Properties ---

void VSPRITE::RequestRender() {
    // The mark stays until Render has finished a drawing, so a pass that could not draw is
    // repeated by a later one.
    renderNeeded_ = true;
    Invalidate();
}

// The sign is changed before the comparison, so angle_ holds the turned value: with the opposite
// direction on, setting 100 stores -100, and setting 100 again asks for no new drawing.
void VSPRITE::SetAngle(int32_t angle) {
    if (opposite_) angle = -angle;
    if (angle == angle_) return;
    angle_ = angle;
    RequestRender();
}

// The class's own table is tried first; COMMON sees the property only when the table does not take
// it.
bool VSPRITE::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

const PROPERTY_TABLE<VSPRITE>& VSPRITE::Properties() {
    using S = VSPRITE;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // The angle entries carry no redraw callback because SetAngle asks for the drawing itself, and
    // only on a real change. A value that is neither integer nor double sets the angle to 0.
    constexpr auto setAngle = [](S& e, uint32_t, V v) {
        int32_t angle = 0;
        if (v.GetType() == VT_INT) angle = v.AsInt();
        if (v.GetType() == VT_DOUBLE) angle = int32_t(v.AsDouble() * ONE);
        e.SetAngle(angle);
        return true;
    };
    constexpr auto requestRender = [](S& e) { e.RequestRender(); };
    // Static, so that the setter lambdas below can call it without a capture.
    static constexpr auto bindModel = [](S& e, V v, int32_t kind, uint32_t target) {
        e.BindModelProperty(v, kind, target);
        return true;
    };

    static const PROPERTY<S> entries[] = {
        {"ROTATE", 0, T::INT, nullptr, setAngle, nullptr},
        {"ROTATION", 0, T::INT, nullptr, setAngle, nullptr},
        {"SIZEX", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.canvasW_ = DisplayInt(v);
             return true;
         },
         requestRender},
        {"SIZEY", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.canvasH_ = DisplayInt(v);
             return true;
         },
         requestRender},
        {"CENTER_X", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.centerX_ = DisplayInt(v);
             return true;
         },
         requestRender},
        {"CENTER_Y", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.centerY_ = DisplayInt(v);
             return true;
         },
         requestRender},
        {"VEC", 0, T::TEXT, nullptr,
         [](S& e, uint32_t, V v) {
             // A value that is not text, or a null text, leaves the present drawing alone but
             // still counts as handled.
             if (v.GetType() == VT_TEXT && v.GetText() != nullptr) {
                 e.vec_ = CSTRING::ConstructCopy(v.GetText());
                 e.LoadVectorFile();
             }
             return true;
         },
         nullptr},
        {"SCALE", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // Only a double carries a scale: 1.5 is stored as 98304. Any other type sets 1.0.
             e.scale_ = v.GetType() == VT_DOUBLE ? int32_t(v.AsDouble() * ONE) : ONE;
             return true;
         },
         requestRender},
        {"TILT", 0, T::INT, nullptr,
         [](S& e, uint32_t, V v) {
             // As with SCALE only a double counts, 0.5 becoming 32768, but any other type sets a
             // tilt of 0.
             e.shape_.SetTilt(v.GetType() == VT_DOUBLE ? int32_t(v.AsDouble() * ONE) : 0);
             return true;
         },
         requestRender},
        {"ROTATEMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_INT, SpriteAtoms().rotate); }, nullptr},
        {"SCALEMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_DOUBLE, SpriteAtoms().scale); }, nullptr},
        {"TILTMODEL", 0, T::MODEL, nullptr,
         [](S& e, uint32_t, V v) { return bindModel(e, v, KIND_DOUBLE, SpriteAtoms().tilt); }, nullptr},
        {"OPPOSITE_ROTATE", 0, T::BOOL, nullptr,
         [](S& e, uint32_t, V v) {
             // A nil value switches the opposite direction on, like any non-zero payload.
             e.opposite_ = v.GetType() == VT_NIL || v.GetPayload() != 0;
             return true;
         },
         nullptr},
    };
    // Built on the first call and shared by all vector sprites.
    static const PROPERTY_TABLE<S> table(entries);
    return table;
}

// --- Loading and drawing ---

void VSPRITE::LoadVectorFile() {
    const char* vec = vec_.GetText();
    if (vec == nullptr || vec[0] == '\0') return;
    std::string file = vec;
    std::string object = "polygon";
    // The first '#' divides the text: "dial#needle" reads the object "needle" of the file "dial",
    // and "a#b#c" the object "b#c" of "a". The object's name must be taken before the file name is
    // cut.
    const size_t hash = file.find('#');
    if (hash != std::string::npos) {
        object = file.substr(hash + 1);
        file.resize(hash);
    }
    INI_STORE store;
    store.SetRepeatMode(true);
    {
        SERVICE_REF<ITHEME_MANAGER> themes;
        if (themes.Acquire()) {
            const WSTRING name = WSTRING::ConstructFromNarrow(file.c_str(), int32_t(file.size()));
            // The folder with the language part comes first, so a translated file wins over the
            // general one. The search ends at the first file that loads; a path that is empty or
            // fails moves on to the next folder.
            for (int32_t kind : {RESOURCE_WITH_LANGUAGE, RESOURCE}) {
                const WSTRING path = themes->GetSkinPath(name, kind);
                if (!path.IsEmpty() && store.LoadFile(path, nullptr)) break;
            }
        }
    }
    // A file found nowhere reads as an empty one.
    canvasW_ = ToDisplayPixels(store.GetInt(0, "sizex", nullptr));
    // The file's sizes and centre replace values set earlier through SIZEX, SIZEY, CENTER_X and
    // CENTER_Y, also when the file is read again after a drop.
    canvasH_ = ToDisplayPixels(store.GetInt(0, "sizey", nullptr));
    centerX_ = ToDisplayPixels(store.GetInt(0, "center_x", nullptr));
    centerY_ = ToDisplayPixels(store.GetInt(0, "center_y", nullptr));
    shape_.LoadEffects(store, object.c_str());
    // The file brings a tilt of its own, so the binding of the tilt is updated after the shape is
    // loaded, not before.
    UpdateBinding(SpriteAtoms().tilt);
}

// Only takes the node out of its layer; the drawing is kept and can be added again without
// rendering.
void VSPRITE::DetachRendered() {
    if (rendered_ != nullptr && rendered_->GetLayer() != nullptr) rendered_->GetLayer()->DetachSprite(rendered_.get());
}

void VSPRITE::Render() {
    // The node's destructor takes it out of its sprite layer.
    rendered_.reset();
    // Here the old drawing is already gone and renderNeeded_ is untouched, so the element shows
    // nothing until a usable size arrives.
    if (canvasW_ < 1 || canvasH_ < 1) return;
    const bool first = canvas_ == nullptr;
    if (first) canvas_ = std::make_unique<RASTER_CANVAS>();
    rendered_ = CreateCanvasSprite(*canvas_, canvasW_, canvasH_);
    if (rendered_ == nullptr) return;
    if (first) canvas_->Setup(false);
    // The mask wraps the angle to 4096 units per turn, negative ones too: -1024, a quarter turn
    // back, becomes 3072, three quarters forward.
    RASTER_CANVAS::SetTransform(shape_, angle_ & UNITS_PER_TURN_MASK, scale_);
    canvas_->DrawShape(shape_, centerX_, centerY_);
    renderNeeded_ = false;
    ++renderCount_;
}

// --- Placement ---

bool VSPRITE::Rebuild() { return false; }

void VSPRITE::UpdateFocusHighlight() {
    if (IsVisible()) {
        if ((GetState() & DROPPED) != 0) {
            LoadVectorFile();
            if (IsVisible() && GetFocusSprite() != nullptr) GetFocusSprite()->LoadBitmap();
            ClearStateBits(DROPPED);
        }
        // After a drop there is no node, so a drawing is made even if no property has changed
        // since.
        if (rendered_ == nullptr || renderNeeded_) Render();
        if (rendered_ != nullptr) {
            DetachRendered();
            drawX = x;
            drawY = y;
            int32_t width = rendered_->GetDrawnWidth();
            int32_t height = rendered_->GetDrawnHeight();
            // The division cuts off the fraction, and the extra pixel makes up for it: 101 pixels
            // at zoom 1536 give 151 + 1 = 152.
            if (zoomX != 1024 || zoomY != 1024) {
                width = zoomX * width / 1024 + 1;
                height = zoomY * height / 1024 + 1;
                rendered_->SetFlags(LAYER_SPRITE::FLAG_ZOOM);
                rendered_->SetZoom(zoomX, zoomY);
            }
            contentW = int16_t(width);
            contentH = int16_t(height);
            UpdateDrawPosition();
            SPRITE_LAYER* layer = GetOwnerLayer() != nullptr ? GetOwnerLayer()->GetSpriteLayer() : nullptr;
            if (layer != nullptr) {
                layer->AddSprite(rendered_.get(), drawX, drawY, z, phase, LAYER_SPRITE::FLAG_TRANSLUCENT, 0);
            }
        }
    } else {
        // A hidden element keeps its drawing, so showing it again needs no rendering unless a
        // property changed meanwhile.
        DetachRendered();
    }
    COMMON::UpdateFocusHighlight();
}

// Position and zoom are not renewed here; they change only with a new placement.
void VSPRITE::SyncGraphicNode() {
    if (rendered_ == nullptr) return;
    if (!IsVisible()) {
        DetachRendered();
        return;
    }
    rendered_->SetAlpha(uint8_t(GetInheritedAlpha()));
    rendered_->SetVisible(true);
    rendered_->SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
}

// --- Dropping and releasing ---

void VSPRITE::DropRendered() {
    // The node made from the canvas goes first, then the canvas buffers, then the canvas itself.
    rendered_.reset();
    if (canvas_ != nullptr) {
        canvas_->FreeBuffers();
        canvas_.reset();
    }
    // These two nodes are only taken out of their layers, not deleted.
    for (LAYER_SPRITE* sprite : {GetMainSprite(), GetFocusSprite()}) {
        if (sprite != nullptr && sprite->GetLayer() != nullptr) sprite->GetLayer()->DetachSprite(sprite);
    }
    SetStateBits(DROPPED);
    // A hidden element asks for no update; DROPPED stays set and brings the reload when it is next
    // placed visibly.
    if (IsVisible()) Invalidate();
}

void VSPRITE::ReleaseResources() {
    // The canvas stays until the destructor, which frees its buffers.
    rendered_.reset();
    COMMON::ReleaseResources();
}

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_vectorSpriteEntry("VSPRITE", CreateVectorSpriteElement);

}  // namespace
