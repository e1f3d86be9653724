/*
 * Loads the main UI file and runs its screen along the director's phases: the UI is loaded at
 * LoadingUI, the configured start state entered at Running and the UI released at CloseSignal. The
 * constructor registers these three callbacks, so the screen has to exist before the first of
 * those phases. The static path functions need no screen and let the application decide whether to
 * create one.
 */
#include "app/shell/mergebox_screen.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/description/markup/css_link.h"
#include "ui/lists/factory/element_factory.h"
#include "ui/lists/factory/template_builder.h"
#include "ui/screen/states/kvui_state_manager.h"

#include <memory>
#include <utility>

namespace {

constexpr int32_t PHASE_PRIORITY = 100;
constexpr int32_t THEME_FOLDER = 1;
constexpr int32_t COMMON_FOLDER = 2;

// Takes over the callback: without a director nobody else would free it, so it is deleted and the
// holder stays unused.
void Register(CALLBACK_HOLDER* holder, PHASE_CALLBACK* callback, DIRECTOR_PHASE phase) {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director == nullptr) {
        delete callback;
        return;
    }
    const PHASE_CALLBACK_SPEC spec{phase, nullptr, 0, PHASE_PRIORITY};
    director->RegisterPhaseCallback(holder, callback, &spec);
}

}  // namespace

MERGEBOX_SCREEN::MERGEBOX_SCREEN() : KVUI_SCREEN("mergebox") {
    // Layer and element templates are built by the element factory.
    if (CSS_LINK* link = GetCssLink()) link->SetTemplateBuilder(std::make_unique<FACTORY_TEMPLATE_BUILDER>());
    Register(&loadingUi_, NewCallback(this, &MERGEBOX_SCREEN::OnLoadingUi), PHASE_LOADING_UI);
    Register(&running_, NewCallback(this, &MERGEBOX_SCREEN::OnRunning), PHASE_RUNNING);
    Register(&closeSignal_, NewCallback(this, &MERGEBOX_SCREEN::OnCloseSignal), PHASE_CLOSE_SIGNAL);
}

MERGEBOX_SCREEN::~MERGEBOX_SCREEN() {
    // The callbacks are bound to this object, so registrations whose phase has not come yet must
    // go with it.
    loadingUi_.Reset(0);
    running_.Reset(0);
    closeSignal_.Reset(0);
}

WSTRING MERGEBOX_SCREEN::GetUiFilePath() {
    SERVICE_REF<ITHEME_MANAGER> themes;
    const WSTRING name = WSTRING::ConstructLiteral(u"ui\\mergebox.ui");
    // Without the theme manager the unresolved relative name is returned, so callers still get a
    // path to look up or report.
    if (!themes.Acquire()) return name;
    const bool common = ReadConfigBool(u"other", u"ui_main_commonpath", false);
    WSTRING path;
    themes->ResolvePath(path, name, common ? COMMON_FOLDER : THEME_FOLDER);
    path.NormalizePath();
    return path;
}

// Only looks the file up in the root "app" without opening it. A missing file system or root
// counts as no UI file.
bool MERGEBOX_SCREEN::HasUiFile() {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return false;
    FILESYS_ROOT* app = fileSystem->GetRoot(CSTRING::ConstructLiteral("app"));
    std::unique_ptr<FILE_INFO> info(app != nullptr ? app->GetFileInfo(WidePathToUtf8(GetUiFilePath()), -1) : nullptr);
    return info != nullptr;
}

KVUI_OBJECT* MERGEBOX_SCREEN::LoadLayerDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) {
    KVUI_LAYER* layer = InstantiateLayer(space, definition);
    if (layer == nullptr) return nullptr;
    // The factory hands over a reference; a named layer stays in the
    // namespace, which holds its own.
    layer->Release();
    // After the release an unnamed layer may no longer exist, so null is returned instead of its
    // pointer.
    return definition.name != 0 ? layer : nullptr;
}

// Each callback lets go of its registration, which holds the next phase
// until then.
void MERGEBOX_SCREEN::OnLoadingUi() {
    loadingUi_.Reset(0);
    LoadUi();
}

void MERGEBOX_SCREEN::OnRunning() {
    running_.Reset(0);
    WSTRING start;
    ReadConfigText(u"interface", u"st_start", &start);
    // The narrow text is a temporary that lives until the end of this statement, so the pointer is
    // good only during the call.
    Start(start.ToNarrow().GetText());
}

void MERGEBOX_SCREEN::Tick(const TIMER_PAYLOAD& frame) {
    KVUI_SCREEN::Tick(frame);
    // The function is taken out of the member before it is called. It therefore runs once, and one
    // that sets afterTick_ again gets its turn on the next tick.
    if (afterTick_) std::exchange(afterTick_, nullptr)();
}

void MERGEBOX_SCREEN::OnCloseSignal() {
    closeSignal_.Reset(0);
    // Releasing the UI closes the states first.
    ReleaseUi();
}
