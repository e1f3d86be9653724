#include "regional/std_external_regional_config.h"

#include <new>

#include "basic/implementation_registry.h"

namespace {

class STD_EXTERNAL_REGIONAL_CONFIG_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) STD_EXTERNAL_REGIONAL_CONFIG(); }
};

// Preference class 3: any other implementation is chosen before it.
STD_EXTERNAL_REGIONAL_CONFIG_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IEXTERNAL_REGIONAL_CONFIG::NAME(), "STD_EXTERNAL_REGIONAL_CONFIG", 3);

}  // namespace
