// The debug layer "zep_dbglayer": an overlay of text lines from the
// section "debug" that every state shows, for field diagnosis. A line in
// parentheses is an expression bound to the models; any other is shown as
// written. Made once, in the global namespace, by the first state that
// asks for it.
#include "ui/screen/debug_layer.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/static_atom.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "config/sysconfig.h"
#include "graphics/core/kvlayer.h"
#include "graphics/gui.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_parser.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/text/text_element.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/states/kvui_state.h"

#include <cstdio>
#include <memory>

namespace {

constexpr uint32_t VECTOR_TYPE_ATOM = 884;
// Doubles as the fallback for a missing "dbglayer_bgcolor", so a configuration that writes exactly
// this colour also gets no background.
constexpr int32_t NO_BACKGROUND = 11259375;   // 0xABCDEF

// Without a configuration every setting takes its fallback, so the layer can still be built.
int32_t ConfigInt(SYSCONFIG* config, const char16_t* key, int32_t fallback) {
    return config != nullptr ? config->GetIntW(u"debug", key, fallback) : fallback;
}

// Index 0 reads the key "dbglayer_0", index 1 "dbglayer_1" and so on. An empty answer ends the
// loop in BuildDebugLayer, and a null configuration gives one at once.
WSTRING LineText(SYSCONFIG* config, int32_t index) {
    if (config == nullptr) return WSTRING();
    char key[32];
    std::snprintf(key, sizeof key, "dbglayer_%d", int(index));
    const WSTRING wideKey = WidenLatin1(key);
    return config->GetStringW(u"debug", wideKey.GetText());
}

// Binds the element's TEXT to the line's expression; false when the line
// does not compile to one.
bool BindExpression(UI_PARSER* loader, KVUI_NAMESPACE* space, TEXT& element, const WSTRING& line) {
    if (loader == nullptr) return false;
    VARIANT cell;
    const CSTRING narrow = line.ToNarrow();
    loader->CompileExpressionString(cell, narrow.GetText());
    bool bound = false;
    // An expression that compiles to no code gives nothing to show.
    const auto* code = cell.GetType() == VT_CODE ? reinterpret_cast<const VARIANT_LIST*>(cell.GetPayload()) : nullptr;
    if (code != nullptr && code->count > 0) {
        std::unique_ptr<VIEWER> binding = CreateBindingForValue(cell, &element, ATOM_TX_TEXT, space, false);
        if (binding != nullptr) {
            element.SetBinding(std::move(binding), ATOM_TX_TEXT);
            bound = true;
        }
    }
    // Reached whether or not a binding was made, so the compiled value is let go on both paths.
    cell.Clear();
    return bound;
}

}  // namespace

// Keeps the top 5, 6 and 5 bits of red, green and blue. For 0xFF8000 these are 31, 32 and 0, which
// pack to 0xF800 + 0x0400 = 0xFC00.
uint16_t DebugLayerColor565(uint32_t rgb) {
    return uint16_t((((rgb >> 19) & 0x1F) << 11) | (((rgb >> 10) & 0x3F) << 5) | ((rgb >> 3) & 0x1F));
}

KVUI_LAYER* FindLayerByName(KVUI_NAMESPACE* space, uint32_t atom) {
    if (space == nullptr || atom == 0) return nullptr;
    DYNAMIC_OBJECT* found = space->FindChild(atom, false);
    // The kind is checked before the cast because the namespace can hold objects of other kinds
    // under the same name.
    if (found == nullptr || found->GetKind() != KVUI_LAYER::KIND) return nullptr;
    return static_cast<KVUI_LAYER*>(found);
}

// Looks the layer up first and builds it only on a miss, so later states share the one already in
// the global namespace. When building fails, the state simply goes without it.
void KVUI_SCREEN::SetUpDebugLayer(KVUI_STATE& state) {
    const uint32_t name = InternStatic(DEBUG_LAYER_NAME);
    KVUI_NAMESPACE* global = GetGlobalNamespace();
    KVUI_LAYER* layer = FindLayerByName(global, name);
    if (layer == nullptr) {
        layer = BuildDebugLayer(name);
        if (layer == nullptr) return;
    }
    VARIANT entry;
    entry.SetObject(layer);
    state.AddLayerRefs(entry, KVUI_STATE::USE_LAYERS);
    entry.Clear();
}

// Creates and registers the layer, places it from the configuration, then adds one text element
// per line. The background comes last because its height depends on how many lines were found.
// Returns null only when the layer itself could not be created.
KVUI_LAYER* KVUI_SCREEN::BuildDebugLayer(uint32_t name) {
    KVUI_NAMESPACE* global = GetGlobalNamespace();
    KVUI_OBJECT* made = CreateAndAttachLayer(VECTOR_TYPE_ATOM, name, global);
    if (made == nullptr) return nullptr;
    auto* layer = static_cast<KVUI_LAYER*>(made);
    global->AddChild(layer);   // the namespace takes the creator's reference

    SYSCONFIG* config = GetSysConfig();
    const KVLAYER* graphic = layer->GetGraphicLayer();
    // The layer's own size serves as the fallback for width and height, or 0 when it has no
    // graphic layer.
    const int32_t currentW = graphic != nullptr ? graphic->GetSize().width : 0;
    const int32_t currentH = graphic != nullptr ? graphic->GetSize().height : 0;
    layer->SetGeometry(LAYER_TWEEN::X, ConfigInt(config, u"dbglayer_x", 0));
    layer->SetGeometry(LAYER_TWEEN::Y, ConfigInt(config, u"dbglayer_y", 0));
    const int32_t width = ConfigInt(config, u"dbglayer_w", currentW);
    layer->SetGeometry(LAYER_TWEEN::W, width);
    layer->SetGeometry(LAYER_TWEEN::H, ConfigInt(config, u"dbglayer_h", currentH));
    layer->SetZ(ConfigInt(config, u"dbglayer_z", 99999));

    int32_t fontSize = ConfigInt(config, u"dbglayer_fontsize", 10);
    // Doubled before the line height is derived, so the default spacing grows too: size 10 gives
    // 10 * 12 / 10 = 12, doubled 20 gives 24. A configured line height is taken as it is.
    if (IsUiDoubleSize()) fontSize *= 2;
    const int32_t lineHeight = ConfigInt(config, u"dbglayer_lineheight", fontSize * 12 / 10);
    const uint16_t textColor = DebugLayerColor565(uint32_t(ConfigInt(config, u"dbglayer_textcolor", 0)));

    int32_t lines = 0;
    // Numbering must start at 0 without gaps: the first empty line ends the list, and any line
    // after it is not read.
    for (;; ++lines) {
        const WSTRING line = LineText(config, lines);
        if (line.IsEmpty()) break;
        auto* text = static_cast<TEXT*>(CreateTextElement(*layer, 0));
        VARIANT value;
        value.SetInt(-fontSize);   // negative: display pixels as they are
        text->SetProperty(ATOM_EL_FONTSIZE, value);
        value.SetInt(textColor);
        text->SetProperty(ATOM_EL_COLOR, value);
        // The text goes in as written when it has no opening parenthesis, when there is no loader,
        // or when the expression gives no binding.
        if (line.GetText()[0] != u'(' || !BindExpression(loader_.get(), global, *text, line)) {
            static const uint32_t combinedText = InternStatic("COMBINED_TEXTMODEL");
            value.SetWString(line.GetText());
            // SetText is the way in when the element does not take the property.
            if (!text->SetProperty(combinedText, value)) text->SetText(line);
        }
        value.Clear();
        // One pixel is left above the first line; at a line height of 12 the third line (index 2)
        // starts at 1 + 24 = 25.
        text->SetPosition(0, 1 + lines * lineHeight);
        text->SetSize(text->w, lineHeight);
        layer->AddChild(text);
    }

    const int32_t background = ConfigInt(config, u"dbglayer_bgcolor", NO_BACKGROUND);
    if (background != NO_BACKGROUND) {
        // The 2 covers the pixel above the first line and one below the last: three lines of 12
        // give 38.
        const int32_t height = lines * lineHeight + 2;
        auto* sprite = static_cast<SPRITE*>(CreateSpriteElement(*layer, 0));
        char bitmap[64];
        // The sprite's bitmap is described by a string rather than a file name: width 200, height
        // 38 and colour 0xFF8000 give "?200|38|64512".
        std::snprintf(bitmap, sizeof bitmap, "?%d|%d|%d", int(width), int(height),
                      int(DebugLayerColor565(uint32_t(background))));
        VARIANT value;
        value.SetString(bitmap);
        sprite->SetProperty(ATOM_EL_BMP, value);
        value.SetInt(ConfigInt(config, u"dbglayer_bgalpha", 20));
        sprite->SetProperty(ATOM_EL_ALPHA, value);
        value.Clear();
        sprite->SetPosition(0, 0);
        sprite->SetSize(width, height);
        layer->AddChild(sprite);
    }
    layer->Show();
    return layer;
}
