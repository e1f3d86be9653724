#include "tests/ui/lists/container_test_support.h"

#include "basic/atom_table.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/ilocalization.h"
#include "tests/ui/description/formats/null_localization.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace container_test {
namespace {

class DIRECTION_ONLY_LOCALIZATION : public NULL_LOCALIZATION {
public:
    bool IsRightToLeft() override { return rightToLeft; }

    static bool rightToLeft;
};

bool DIRECTION_ONLY_LOCALIZATION::rightToLeft = false;

class DIRECTION_ONLY_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new DIRECTION_ONLY_LOCALIZATION(); }
};

DIRECTION_ONLY_FACTORY g_directionOnlyFactory;

}  // namespace

void SIZED_ELEMENT::Measure(int16_t result[5], int32_t availableW, int32_t availableH, int32_t wantedW,
                            int32_t wantedH) {
    ++measures;
    lastWantedH = wantedH;
    // Like a text that does not wrap, the natural size ignores the room.
    (void)availableW;
    (void)availableH;
    const int32_t width = wantedW >= 0 ? wantedW : naturalW_;
    const int32_t height = wantedH >= 0 ? wantedH : naturalH_;
    result[0] = int16_t(width);
    result[1] = int16_t(height);
    result[2] = int16_t(ascent_ >= 0 ? height : -1);
    result[3] = int16_t(ascent_ >= 0 ? ascent_ : height);
    result[4] = -1;
}

bool SIZED_ELEMENT::Rebuild() {
    if (w == -1) w = int16_t(naturalW_);
    return COMMON::Rebuild();
}

KVUI_LAYER* MakeLayer(int32_t width, int32_t height, int32_t x, int32_t y) {
    auto graphic = std::make_unique<SPRITE_LAYER>();
    graphic->SetSize(width, height);
    graphic->SetPosition(x, y);
    auto* layer = new KVUI_LAYER(std::move(graphic));
    layer->SetShowState(1);
    return layer;
}

void Adopt(KVUI_LAYER& layer, COMMON& container, COMMON& child) {
    child.SetParent(&container);
    child.AttachToElement(&container);
    child.SetDisplayBits(COMMON::STATE_TO_PARENT);
    container.OnChildAdded(&child);
    layer.AddChild(&child);
}

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

VARIANT Int(int32_t value) {
    VARIANT v;
    v.SetInt(value);
    return v;
}

VARIANT Double(double value) {
    VARIANT v;
    v.SetDouble(value);
    return v;
}

VARIANT Text(const char* text) {
    VARIANT v;
    v.SetString(text);
    return v;
}

VARIANT Numbers(const std::vector<double>& values) {
    VARIANT_ARRAY items;
    for (double value : values) {
        if (value == std::floor(value)) {
            items.AddEmpty()->SetInt(int32_t(value));
        } else {
            items.AddEmpty()->SetDouble(value);
        }
    }
    VARIANT v;
    v.Reset(VT_LIST);
    v.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
    return v;
}

int32_t ReadInt(KVUI_OBJECT& object, const char* name) {
    VARIANT out;
    const bool answered = object.GetProperty(Atom(name), out);
    const int32_t value = answered && out.GetType() == VT_INT ? out.GetInt() : -9999;
    out.Clear();
    return value;
}

TEXT_DIRECTION::TEXT_DIRECTION(bool rightToLeft)
    : executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")},
      repository_(new REPOSITORY(&executable_)) {
    DIRECTION_ONLY_LOCALIZATION::rightToLeft = rightToLeft;
    repository_->RemoveImplementation("ILOCALIZATION::NAME()", "LOCALIZATION");
    const IMPL_ENTRY entry{&g_directionOnlyFactory, &ILOCALIZATION::NAME(), "DIRECTION_ONLY_LOCALIZATION", 0};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
}

TEXT_DIRECTION::~TEXT_DIRECTION() { repository_->Destroy(); }

}  // namespace container_test
