// FILE_RESOURCE_PROVIDER: the provider of the protocol "file". A resource
// "file://name" is the skin file the theme manager finds for name (kind
// 7), opened from root "app"; when that fails, the base path joined with
// name. A name that is absolute, carries a drive or has a ".." component
// opens nothing. Registered under its own name ("FILE_RESOURCE_PROVIDER",
// class 2) and created by a start-up hook, so it exists before the first
// "file" resource is asked for. It registers with the resource manager
// while it lives. Main thread only.
#pragma once

#include "kvcore/interface/iresource_manager.h"
#include "kvcore/interface/service_object.h"

class FILE_RESOURCE_PROVIDER : public SERVICE_OBJECT, public IRESOURCE_PROVIDER {
public:
    static const INTERFACE_NAME& NAME();

    FILE_RESOURCE_PROVIDER();
    ~FILE_RESOURCE_PROVIDER() override;

    void GetProtocols(std::vector<CSTRING>& protocols) override;
    FILE_STREAM* Open(const CSTRING& identifier) override;
    void Close(FILE_STREAM* stream) override;
    // Whether Open would give a stream.
    bool Exists(const CSTRING& identifier) override;
    void SetBasePath(const WSTRING& path) override { basePath_ = path; }

private:
    WSTRING basePath_;
};
