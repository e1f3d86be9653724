// Memory for the display's large pixel planes (the screen memory, window
// pictures, a surface's back buffer), each written whole by the first
// frame. A plane is zero when taken and its pages are present at once.
//
// Planes come from one region whose first 2 MB the system may back with a
// single large page: the first planes of the display then cost one page
// fault instead of one per 4 KB page (hundreds of faults, each costly on a
// virtual machine). The rest of the region, and a plane larger than it
// all, use ordinary pages. Thread-safe.
#pragma once

#include <cstddef>

namespace platform {

class PLANE_PAGES {
public:
    PLANE_PAGES() = default;
    // `bytes` of zeros, page-aligned; empty when `bytes` is 0 or the
    // memory cannot be had.
    explicit PLANE_PAGES(size_t bytes);
    ~PLANE_PAGES();
    PLANE_PAGES(PLANE_PAGES&& other) noexcept;
    PLANE_PAGES& operator=(PLANE_PAGES&& other) noexcept;
    PLANE_PAGES(const PLANE_PAGES&) = delete;
    PLANE_PAGES& operator=(const PLANE_PAGES&) = delete;

    void* Data() const { return data_; }
    template <typename T>
    T* As() const {
        return static_cast<T*>(data_);
    }
    // The bytes asked for, rounded up to whole pages.
    size_t Size() const { return bytes_; }
    bool Empty() const { return data_ == nullptr; }

private:
    void Free();

    void* data_ = nullptr;
    size_t bytes_ = 0;
    bool ownMapping_ = false;  // mapped for this plane alone, not in the region
};

}  // namespace platform
