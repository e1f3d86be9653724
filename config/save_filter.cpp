#include "config/save_filter.h"

#include <mutex>

namespace {

// One lock over the slot and the count: a node made on one thread while the
// last holder releases on another must find either the old filter still
// counted or no filter at all.
std::mutex g_slotLock;
SAVE_FILTER* g_filter = nullptr;

}  // namespace

void SAVE_FILTER::Acquire() {
    std::lock_guard<std::mutex> guard(g_slotLock);
    if (g_filter == nullptr) g_filter = new SAVE_FILTER();
    ++g_filter->references_;
}

void SAVE_FILTER::Release() {
    std::lock_guard<std::mutex> guard(g_slotLock);
    if (g_filter == nullptr) return;
    if (--g_filter->references_ == 0) {
        delete g_filter;
        g_filter = nullptr;
    }
}

SAVE_FILTER* SAVE_FILTER::Get() {
    std::lock_guard<std::mutex> guard(g_slotLock);
    return g_filter;
}
