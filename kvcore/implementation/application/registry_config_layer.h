// The registry key HKEY_LOCAL_MACHINE\SOFTWARE\oVU8 as configuration layer
// 1080 (REGISTRY_CONFIG).
#pragma once

class ISYSCONFIG;

// Enters a read-only registry section of that key as the layer; a layer
// held under the id before is replaced.
void AddRegistryConfigLayer(ISYSCONFIG* config);
