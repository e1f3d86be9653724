// ZIP_DIR_INFO_CACHE: the object-cache type of zip directory trees. One
// instance, made on first need and destroyed by the file system service;
// destroying it drops every tree.
#pragma once

#include "kvcore/implementation/cacheobj.h"

class ZIP_DIR_INFO_CACHE : public CACHEOBJ_PROVIDER {
public:
    // The instance, made and registered with the object cache when there is
    // none; null when there is no object cache to register with.
    static ZIP_DIR_INFO_CACHE* Get();
    // The instance or null, never made.
    static ZIP_DIR_INFO_CACHE* Find();
    // Destroys the instance when there is one.
    static void DestroyInstance();

    ~ZIP_DIR_INFO_CACHE() override;

    // Builds the tree of the archive record passed as extra.
    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* extra) override;
    const char* GetName() const override { return "ZIP_DIR_INFO_CACHE"; }

private:
    ZIP_DIR_INFO_CACHE() = default;
};
