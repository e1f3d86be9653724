// ISDCARD_FACTORY_REF: a reference to the storage-card factory service,
// taken from the repository by "ISDCARD_FACTORY::NAME()" and given back.
#pragma once

class SERVICE_OBJECT;

class ISDCARD_FACTORY_REF {
public:
    ISDCARD_FACTORY_REF() = default;
    ~ISDCARD_FACTORY_REF() { Release(); }
    ISDCARD_FACTORY_REF(const ISDCARD_FACTORY_REF&) = delete;
    ISDCARD_FACTORY_REF& operator=(const ISDCARD_FACTORY_REF&) = delete;

    // Takes the service (dropping a reference held before); true when the
    // repository has one.
    bool Acquire();  // Get() tells the same afterwards
    // Gives a held service back; the reference is empty afterwards.
    void Release();
    SERVICE_OBJECT* Get() const { return service_; }

private:
    SERVICE_OBJECT* service_ = nullptr;
};
