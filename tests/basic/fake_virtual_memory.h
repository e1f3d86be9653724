// A virtual-memory provider for allocator tests: real reservations and
// commits (the heap writes its pages; pages committed ahead as the system
// provider does), with the physical memory, the clock
// and reservation failures chosen by the test.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/virtual_memory_provider.h"

class FAKE_VIRTUAL_MEMORY : public VIRTUAL_MEMORY_PROVIDER {
public:
    uint64_t physicalBytes = uint64_t(1) << 30;
    uint64_t tick = 1000;
    size_t largestReservation = SIZE_MAX;  // larger reservations fail
    std::vector<size_t> reservations;      // every size asked for
    int64_t committedBytes = 0;            // through Commit minus Decommit

    void* Reserve(size_t bytes) override {
        reservations.push_back(bytes);
        return bytes <= largestReservation ? System().Reserve(bytes) : nullptr;
    }
    bool Commit(void* address, size_t bytes) override {
        if (!System().Commit(address, bytes)) return false;
        committedBytes += int64_t(bytes);
        return true;
    }
    bool Decommit(void* address, size_t bytes) override {
        committedBytes -= int64_t(bytes);
        return System().Decommit(address, bytes);
    }
    void CommitAhead(void* address, size_t bytes) override { System().CommitAhead(address, bytes); }
    bool Release(void* base, size_t bytes) override { return System().Release(base, bytes); }
    uint64_t GetAvailablePhysicalMemory() override { return physicalBytes; }
    uint64_t GetTickCount64() override { return tick; }
};
