/*
 * Forwards stream calls to an inner stream that the proxy owns and deletes. The optional proxy may
 * have none and then answers each call with a fixed failure or empty value, so callers need no
 * null test. The directory proxy also holds the directory its stream came from and ends it after
 * the stream.
 */
#include "filesys/stream_proxies.h"

OWNING_STREAM_PROXY::~OWNING_STREAM_PROXY() { delete inner_; }

OPTIONAL_STREAM_PROXY::~OPTIONAL_STREAM_PROXY() { DestroyInner(); }

void OPTIONAL_STREAM_PROXY::DestroyInner() {
    delete inner_;
    // Null makes a second call harmless: the directory proxy's destructor calls this, and then the
    // base destructor does so again.
    inner_ = nullptr;
}

int32_t OPTIONAL_STREAM_PROXY::GetError() const { return inner_ ? inner_->GetError() : DEVICE_NOT_FOUND; }

int32_t OPTIONAL_STREAM_PROXY::Read(void* buffer, uint32_t length) {
    return inner_ ? inner_->Read(buffer, length) : -1;
}

bool OPTIONAL_STREAM_PROXY::Truncate() { return inner_ ? inner_->Truncate() : false; }

int64_t OPTIONAL_STREAM_PROXY::GetSize() { return inner_ ? inner_->GetSize() : -1; }

uint32_t OPTIONAL_STREAM_PROXY::GetStreamFlags() { return inner_ ? inner_->GetStreamFlags() : 0; }

bool OPTIONAL_STREAM_PROXY::IsSeekable() { return inner_ ? inner_->IsSeekable() : false; }

bool OPTIONAL_STREAM_PROXY::Seek(int64_t offset, int origin) { return inner_ ? inner_->Seek(offset, origin) : false; }

int64_t OPTIONAL_STREAM_PROXY::GetPosition() { return inner_ ? inner_->GetPosition() : 0; }

bool OPTIONAL_STREAM_PROXY::IsRangeReady(int64_t offset, uint32_t length) {
    return inner_ ? inner_->IsRangeReady(offset, length) : false;
}

uint32_t OPTIONAL_STREAM_PROXY::GetObjectSize() {
    const uint32_t own = sizeof(OPTIONAL_STREAM_PROXY);
    // The sizes add up along a chain of proxies: an inner stream of 100 bytes under a proxy of 16
    // answers 116.
    return inner_ ? inner_->GetObjectSize() + own : own;
}

// False without a stream does not promise that writing works: Write then answers -1.
bool OPTIONAL_STREAM_PROXY::IsReadOnly() { return inner_ ? inner_->IsReadOnly() : false; }

WSTRING OPTIONAL_STREAM_PROXY::GetName() { return inner_ ? inner_->GetName() : WSTRING(); }

// Without a stream the line reads answer -2, not the -1 of Read.
int32_t OPTIONAL_STREAM_PROXY::ReadLine(CSTRING& line) { return inner_ ? inner_->ReadLine(line) : -2; }

int32_t OPTIONAL_STREAM_PROXY::ReadLineW(WSTRING& line) { return inner_ ? inner_->ReadLineW(line) : -2; }

MEMORY_BUFFER* OPTIONAL_STREAM_PROXY::ReadAll(bool terminate) {
    return inner_ ? inner_->ReadAll(terminate) : nullptr;
}

void OPTIONAL_STREAM_PROXY::Fingerprint(HASH128& hash) {
    if (inner_) inner_->Fingerprint(hash);
}

int32_t OPTIONAL_STREAM_PROXY::Write(const void* data, uint32_t length) {
    return inner_ ? inner_->Write(data, length) : -1;
}

bool OPTIONAL_STREAM_PROXY::Flush() { return inner_ ? inner_->Flush() : false; }

DIRECTORY_STREAM_PROXY::~DIRECTORY_STREAM_PROXY() {
    // The stream may still read through its directory while it ends.
    DestroyInner();
    if (directory_) destroy_(directory_);
    directory_ = nullptr;
}

uint32_t DIRECTORY_STREAM_PROXY::GetObjectSize() {
    // Swaps the base's size for this class's: with sizes 16 and 32 and an inner stream of 100, 116
    // - 16 + 32 gives 132.
    return OPTIONAL_STREAM_PROXY::GetObjectSize() - sizeof(OPTIONAL_STREAM_PROXY) + sizeof(DIRECTORY_STREAM_PROXY);
}
