// Stream proxies: each forwards every operation to an inner stream and adds
// one ownership rule.
//
// OWNING_STREAM_PROXY    owns the inner stream; GetError 0, Clone null,
//                        IsRangeReady true.
// BORROWED_STREAM_PROXY  leaves the inner stream alive; Clone null, empty
//                        name, ReadAll through Read.
// OPTIONAL_STREAM_PROXY  owns an inner stream that may be missing; without
//                        one every operation fails and GetError is 2.
// DIRECTORY_STREAM_PROXY an optional proxy that also owns the directory the
//                        stream came from and destroys it after the stream.
#pragma once

#include "filesys/file_stream.h"

class OWNING_STREAM_PROXY : public FILE_STREAM {
public:
    // Takes the stream over; it must not be null.
    explicit OWNING_STREAM_PROXY(FILE_STREAM* inner) : inner_(inner) {}
    ~OWNING_STREAM_PROXY() override;

    int32_t GetError() const override { return 0; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override { return inner_->Read(buffer, length); }
    [[nodiscard]] bool Truncate() override { return inner_->Truncate(); }
    int64_t GetSize() override { return inner_->GetSize(); }
    uint32_t GetStreamFlags() override { return inner_->GetStreamFlags(); }
    bool IsSeekable() override { return inner_->IsSeekable(); }
    [[nodiscard]] bool Seek(int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
    int64_t GetPosition() override { return inner_->GetPosition(); }
    uint32_t GetObjectSize() override { return inner_->GetObjectSize(); }
    bool IsReadOnly() override { return inner_->IsReadOnly(); }
    WSTRING GetName() override { return inner_->GetName(); }
    [[nodiscard]] int32_t ReadLine(CSTRING& line) override { return inner_->ReadLine(line); }
    [[nodiscard]] int32_t ReadLineW(WSTRING& line) override { return inner_->ReadLineW(line); }
    MEMORY_BUFFER* ReadAll(bool terminate) override { return inner_->ReadAll(terminate); }
    void Fingerprint(HASH128& hash) override { inner_->Fingerprint(hash); }
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override { return inner_->Write(data, length); }
    [[nodiscard]] bool Flush() override { return inner_->Flush(); }

private:
    FILE_STREAM* inner_;
};

class BORROWED_STREAM_PROXY : public FILE_STREAM {
public:
    // The stream must outlive the proxy.
    explicit BORROWED_STREAM_PROXY(FILE_STREAM* inner) : inner_(inner) {}
    ~BORROWED_STREAM_PROXY() override = default;

    int32_t GetError() const override { return inner_->GetError(); }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override { return inner_->Read(buffer, length); }
    [[nodiscard]] bool Truncate() override { return inner_->Truncate(); }
    int64_t GetSize() override { return inner_->GetSize(); }
    uint32_t GetStreamFlags() override { return inner_->GetStreamFlags(); }
    bool IsSeekable() override { return inner_->IsSeekable(); }
    [[nodiscard]] bool Seek(int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
    int64_t GetPosition() override { return inner_->GetPosition(); }
    bool IsRangeReady(int64_t offset, uint32_t length) override { return inner_->IsRangeReady(offset, length); }
    uint32_t GetObjectSize() override { return inner_->GetObjectSize(); }
    bool IsReadOnly() override { return inner_->IsReadOnly(); }
    [[nodiscard]] int32_t ReadLine(CSTRING& line) override { return inner_->ReadLine(line); }
    [[nodiscard]] int32_t ReadLineW(WSTRING& line) override { return inner_->ReadLineW(line); }
    void Fingerprint(HASH128& hash) override { inner_->Fingerprint(hash); }
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override { return inner_->Write(data, length); }
    [[nodiscard]] bool Flush() override { return inner_->Flush(); }

private:
    FILE_STREAM* inner_;
};

class OPTIONAL_STREAM_PROXY : public FILE_STREAM {
public:
    // Takes the stream over; null makes an empty proxy.
    explicit OPTIONAL_STREAM_PROXY(FILE_STREAM* inner) : inner_(inner) {}
    ~OPTIONAL_STREAM_PROXY() override;

    int32_t GetError() const override;
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    [[nodiscard]] bool Truncate() override;
    int64_t GetSize() override;
    uint32_t GetStreamFlags() override;
    bool IsSeekable() override;
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override;
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    // The inner stream's size plus the proxy's own.
    uint32_t GetObjectSize() override;
    bool IsReadOnly() override;
    WSTRING GetName() override;
    [[nodiscard]] int32_t ReadLine(CSTRING& line) override;
    [[nodiscard]] int32_t ReadLineW(WSTRING& line) override;
    MEMORY_BUFFER* ReadAll(bool terminate) override;
    void Fingerprint(HASH128& hash) override;
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override;

protected:
    // Destroys the inner stream now (derived classes order their end).
    void DestroyInner();

private:
    FILE_STREAM* inner_;
};

class DIRECTORY_STREAM_PROXY : public OPTIONAL_STREAM_PROXY {
public:
    // Takes both over; the directory (of any class, deleted as that class)
    // is destroyed after the stream, which may use it until its end.
    template <typename DIRECTORY>
    DIRECTORY_STREAM_PROXY(FILE_STREAM* inner, DIRECTORY* directory)
        : OPTIONAL_STREAM_PROXY(inner), directory_(directory), destroy_(&DestroyAs<DIRECTORY>) {}
    ~DIRECTORY_STREAM_PROXY() override;

    uint32_t GetObjectSize() override;

private:
    template <typename DIRECTORY>
    static void DestroyAs(void* directory) {
        delete static_cast<DIRECTORY*>(directory);
    }

    void* directory_;
    void (*destroy_)(void*);
};
