// NODEBUG_WINDOW: the debug window of this program, which shows nothing.
#include "basic/implementation_registry.h"
#include "kvcore/interface/idebug_window.h"

namespace {

class NODEBUG_WINDOW : public IDEBUG_WINDOW {
public:
    void Create(platform::HWND) override {}
    void DestroyWindow() override {}
};

class NODEBUG_WINDOW_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new NODEBUG_WINDOW(); }
};

NODEBUG_WINDOW_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IDEBUG_WINDOW::NAME(), "NODEBUG_WINDOW");

}  // namespace
