// RESOURCE_STREAM: the stream the resource manager hands out for a
// resource. It passes every operation to the provider's stream, reads lines
// with the stream base's readers (CR and U+FEFF dropped, -1 at the end, -2
// on a read error) and, when destroyed, gives the inner stream back to its
// provider.
#pragma once

#include "filesys/stream_proxies.h"

class IRESOURCE_PROVIDER;

class RESOURCE_STREAM : public BORROWED_STREAM_PROXY {
public:
    // Neither is null; the provider must outlive the stream.
    RESOURCE_STREAM(FILE_STREAM* inner, IRESOURCE_PROVIDER* provider)
        : BORROWED_STREAM_PROXY(inner), inner_(inner), provider_(provider) {}
    ~RESOURCE_STREAM() override;

    int32_t ReadLine(CSTRING& line) override { return ReadLineBytewise(line); }
    int32_t ReadLineW(WSTRING& line) override { return ReadLineUnitwise(line); }
    WSTRING GetName() override { return inner_->GetName(); }

private:
    FILE_STREAM* inner_;
    IRESOURCE_PROVIDER* provider_;
};
