// The screen after a theme change: what the layers drew with the old
// theme's images goes, the scheme files of the new theme are read, the
// style sheets are applied again, and the shown layers that wait for a
// relayout lay out again. The display listeners of the screen connect here.
#include "ui/screen/kvui_screen.h"

#include "graphics/core/kvlayer.h"
#include "graphics/gui.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/ievent_server.h"
#include "ui/description/styles/icss_parser.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/layer/layer_cache_entry.h"

#include <vector>

namespace {

constexpr int32_t LISTENER_PRIORITY = 100;
constexpr int32_t THEME_SCHEME = 5;
constexpr int32_t COMMON_SCHEME = 6;

}  // namespace

void KVUI_SCREEN::ConnectDisplayListeners() {
    IEVENT_SERVER* events = GetGlobalEventServer();
    if (events == nullptr) return;
    CALLBACK_HOLDER holder;
    THEME_CHANGED_EVENT::Connect(events, &holder, NewCallback(this, &KVUI_SCREEN::OnThemeChangedEvent),
                                 connections_.get(), LISTENER_PRIORITY);
    ORIENTATION_CHANGED_EVENT::Connect(events, &holder, NewCallback(this, &KVUI_SCREEN::OnOrientationChanged),
                                       connections_.get(), LISTENER_PRIORITY);
    GUI_RESIZED_EVENT::Connect(events, &holder, NewCallback(this, &KVUI_SCREEN::OnGuiResized), connections_.get(),
                               LISTENER_PRIORITY);
}

void KVUI_SCREEN::OnThemeChangedEvent(const uint8_t*) { OnThemeChanged(); }

void KVUI_SCREEN::OnThemeChanged() {
    // Over copies that hold the layers: reading the schemes and laying out
    // may make or drop layers.
    std::vector<DYNAMIC_OBJECT_REF> all;
    all.reserve(layers_.GetAll().size());
    for (KVUI_LAYER* layer : layers_.GetAll()) all.emplace_back(layer);
    for (const DYNAMIC_OBJECT_REF& held : all) static_cast<KVUI_LAYER*>(held.Get())->DropRendered();
    if (CACHE_IMP* cache = GetGlobalCache()) {
        const int32_t index = LAYER_CACHE_ENTRY::GetIndex();
        if (index >= 0) cache->DropIndexIdle(index);
    }
    ReloadSchemeFile(THEME_SCHEME);
    ReloadSchemeFile(COMMON_SCHEME);
    MakeCurrentWhenNone();
    ICSSPARSER* sheets = GetStyleSheets();
    if (sheets != nullptr) ApplyCss(*sheets);
    std::vector<DYNAMIC_OBJECT_REF> shown;
    shown.reserve(layers_.GetShown().size());
    for (KVUI_LAYER* layer : layers_.GetShown()) shown.emplace_back(layer);
    for (const DYNAMIC_OBJECT_REF& held : shown) {
        auto* layer = static_cast<KVUI_LAYER*>(held.Get());
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic == nullptr || !graphic->IsVisible() || !layer->IsRelayoutPending()) continue;
        layer->ClearRelayoutPending();
        layer->RemoveCacheEntry();
        layer->Relayout();
        layer->AddCacheEntry();
    }
    // What the relayouts switched on is an ordinary rule again.
    if (sheets != nullptr) sheets->EndRestyle();
}
