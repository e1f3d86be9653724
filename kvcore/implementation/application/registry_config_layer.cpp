/*
 * Builds a registry section object and hands it to the configuration as its registry layer; a null
 * configuration gets no layer.
 */
#include "kvcore/implementation/application/registry_config_layer.h"

#include "basic/registry_settings.h"
#include "kvcore/interface/isysconfig.h"

void AddRegistryConfigLayer(ISYSCONFIG* config) {
    if (config == nullptr) return;
    REGISTRY_SETTINGS* layer =
        new REGISTRY_SETTINGS(WSTRING::ConstructLiteral(u"SOFTWARE"), WSTRING::ConstructLiteral(u"oVU8"));
    config->AddLayer(layer, ISYSCONFIG::LAYER_REGISTRY_CONFIG);
}
