// SAVE_FILTER: the process-wide filter that decides which configuration
// keys count as changes to save and which keys are written. It exists while
// at least one CONFIG_TEXT_NODE holds it: the first Acquire makes it, the
// last Release destroys it.
#pragma once

#include <cstdint>

class SAVE_FILTER {
public:
    // Makes the filter when there is none, then counts one more holder.
    static void Acquire();
    // Counts one holder less; the last one destroys the filter.
    static void Release();
    // The filter, or null while no node holds it.
    static SAVE_FILTER* Get();

    int32_t GetReferences() const { return references_; }

private:
    SAVE_FILTER() = default;
    ~SAVE_FILTER() = default;
    SAVE_FILTER(const SAVE_FILTER&) = delete;
    SAVE_FILTER& operator=(const SAVE_FILTER&) = delete;

    int32_t references_ = 0;
};
