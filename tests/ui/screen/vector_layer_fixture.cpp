/*
 * Builds and tears down the screen, layers and elements the vector layer tests share, and gives
 * them short ways to reach properties, sub-models, commands and handlers. A test makes a layer
 * first, since an element takes its layer in the constructor and is then added to it as a child.
 * Layers stay in a list that teardown empties while the screen still exists. Commands go from a
 * name through the layer's model node to a call model, which is run over an argument array.
 */
#include "tests/ui/screen/vector_layer_fixture.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "graphics/core/kvlayer.h"
#include "tests/basic/script_object_fakes.h"
#include "ui/description/expressions/call_argument_view.h"

#include <cstring>

namespace screen_test {

void VECTOR_LAYER_TEST::SetUp() {
    SCREEN_TEST::SetUp();
    MakeScreen();
    link_ = std::make_unique<ELEMENT_LINK_SCOPE>();
}

void VECTOR_LAYER_TEST::TearDown() {
    layers.clear();
    link_.reset();
    SCREEN_TEST::TearDown();
}

VECTOR_LAYER* VECTOR_LAYER_TEST::MakeVector(int32_t width, int32_t height, int32_t x, int32_t y) {
    auto* layer = new VECTOR_LAYER(timers);
    layers.emplace_back(layer);
    layer->GetGraphicLayer()->SetPosition(x, y);
    layer->GetGraphicLayer()->SetSize(width, height);
    return layer;
}

// Sets the plain, draw and content fields by hand, so the box stands without a layout pass. Values
// are narrowed to 16 bits: a coordinate above 32767 would not survive.
COUNTING_ELEMENT* VECTOR_LAYER_TEST::AddElement(KVUI_LAYER& layer, int32_t x, int32_t y, int32_t w, int32_t h,
                                                int16_t z) {
    auto* element = new COUNTING_ELEMENT(&layer);
    element->SetParent(&layer);
    element->x = int16_t(x);
    element->y = int16_t(y);
    element->w = int16_t(w);
    element->h = int16_t(h);
    element->drawX = int16_t(x);
    element->drawY = int16_t(y);
    element->contentW = int16_t(w);
    element->contentH = int16_t(h);
    element->z = z;
    layer.AddChild(element);
    return element;
}

void VECTOR_LAYER_TEST::Set(KVUI_OBJECT& object, const char* name, const VARIANT& value) {
    object.SetProperty(Atom(name), value);
}

void VECTOR_LAYER_TEST::SetInt(KVUI_OBJECT& object, const char* name, int32_t value) {
    VARIANT number;
    number.SetInt(value);
    Set(object, name, number);
}

IMODEL* VECTOR_LAYER_TEST::Member(VECTOR_LAYER& layer, const char* name) {
    IMODEL* node = layer.GetModel();
    return node != nullptr ? node->GetMember(0, name, int32_t(std::strlen(name))) : nullptr;
}

// The cast is unchecked, so the command must be a non-null call model.
void VECTOR_LAYER_TEST::Invoke(IMODEL* command, VARIANT_ARRAY& arguments) {
    auto* call = static_cast<CALL_MODEL*>(command);
    CALL_ARGUMENT_VIEW view(arguments, arguments.GetCount(), call->GetArgCount());
    call->Invoke(view);
    view.Finish();
}

// The lambda keeps the pointer, not a copy of the count, so the counter must live as long as the
// handler can run.
void VECTOR_LAYER_TEST::GiveHandler(KVUI_OBJECT& object, const char* attribute, int32_t* runs) {
    auto* handler = new script_fakes::RECORDING_CALLABLE();
    handler->action = [runs](CALL_ARGS&) {
        if (runs != nullptr) ++*runs;
        return 1;
    };
    VARIANT value;
    value.SetObject(handler);
    object.SetAttr(GetGlobalAtomTable()->Intern(attribute, false), value);
    value.Clear();
    handler->Release();
}

}  // namespace screen_test
