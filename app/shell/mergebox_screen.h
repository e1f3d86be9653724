// MERGEBOX_SCREEN: the program's UI screen, the UI named "mergebox". The
// application makes it at ContentReady when the skin holds the UI file
// and deletes it at SingleThreaded. It loads the UI at LoadingUI, shows the
// state named by "interface"/"st_start" at Running, and lets the states
// and the UI go at CloseSignal. Keys from the main window reach its input
// dispatcher (KVUI_SCREEN::HandleKey). Main thread only.
#pragma once

#include <functional>

#include "kvcore/interface/callback_holder.h"
#include "ui/screen/kvui_screen.h"

class MERGEBOX_SCREEN : public KVUI_SCREEN {
public:
    // Registers its phase callbacks (priority 100).
    MERGEBOX_SCREEN();
    ~MERGEBOX_SCREEN() override;

    // True when the skin holds the main UI file ("ui\mergebox.ui").
    static bool HasUiFile();
    // The main UI file's path in the root "app", as the theme places it.
    static WSTRING GetUiFilePath();

    // Runs the call once, right after the screen's next frame step.
    void CallAfterNextTick(std::function<void()> call) { afterTick_ = std::move(call); }
    void Tick(const TIMER_PAYLOAD& frame) override;

protected:
    // The layer with its element tree, built by the element factory.
    KVUI_OBJECT* LoadLayerDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition) override;

private:
    void OnLoadingUi();
    void OnRunning();
    void OnCloseSignal();

    CALLBACK_HOLDER loadingUi_;
    CALLBACK_HOLDER running_;
    CALLBACK_HOLDER closeSignal_;
    std::function<void()> afterTick_;
};
