/*
 * Holds the fixed list of service implementations and serves it whole, by single name, or as the
 * order into which a given set of entries is sorted. An entry's position in TABLE is its rank.
 * Lookup and sort both get the rank from RankOf, so moving a line moves the service in the
 * registration order. The list is constant, so calls from several threads need no lock.
 */
#include "kvcore/implementation/registration_table.h"

#include <algorithm>
#include <cstring>

namespace {

// Flags: 2 is class 2; 3 a fallback (class 3); 8 | order << 5 a shut-down
// order (freed from the highest down, after every service without one).
const REGISTRATION_TABLE_ENTRY TABLE[] = {
    {"HUFFMANDECODER_IMP", "IHUFFMANDECODER::NAME()", 2},
    {"HUFFMANENCODER_IMP", "IHUFFMANENCODER::NAME()", 2},
    {"EMPTY_FILE_PROBLEM_REPORTER", "IFILE_PROBLEM_REPORTER::NAME()", 3},
    {"CACHE_IMP", "ICACHE::NAME()", 136},
    {"CACHEOBJ_TICKET_PROVIDER", "ICACHEOBJ_TICKET_PROVIDER::NAME()", 2},
    {"SYSMODEL", "ISYSMODEL::NAME()", 296},
    {"MD5_IMP", "IMD5::NAME()", 2},
    {"EVENT_SERVER", "IEVENT_SERVER::NAME()", 72},
    {"PERSISTENCYMANAGER_IMP", "IPERSISTENCYMANAGER::NAME()", 232},
    {"PRELOADMANAGER", "IPRELOADMANAGER::NAME()", 2},
    {"ANDROIDOVU_NULL", "IANDROIDOVU::NAME()", 3},
    {"RESTART_MODE_HANDLER", "IRESTART_MODE_HANDLER::NAME()", 2},
    {"TIME_MANAGER", "ITIME_MANAGER::NAME()", 2},
    {"EMPTY_DEBUG_FUNCTIONS", "IDEBUG_FUNCTIONS::NAME()", 3},
    {"SYSCONFIG", "ISYSCONFIG::NAME()", 264},
    {"HIERARCHICAL_CONFIG_SERVER", "IHIERARCHICAL_CONFIG_SERVER::NAME()", 2},
    {"FILESYS", "IFILESYS::NAME()", 200},
    {"ROOTDIR_FACTORY", "IROOTDIR_FACTORY::NAME()", 168},
    {"THREAD_SERVER", "ITHREAD_SERVER::NAME()", 43},
    {"PROGRAM_DIRECTOR", "IPROGRAM_DIRECTOR::NAME()", 72},
    {"LATEINIT_HANDLER", "ILATEINIT_HANDLER::NAME()", 2},
    {"PERFORMANCE_MANAGER", "IPERFORMANCE_MANAGER::NAME()", 2},
    {"SCHEDULE_CONTROLLER", "ISCHEDULE_CONTROLLER::NAME()", 2},
    {"MAIN_THREAD_REACTOR", "IMAIN_THREAD_REACTOR::NAME()", 8},
    {"WINDOWS_MESSAGE_HANDLER", "IWINMAIN::NAME()", 2},
    {"MERGEBOX_ENGINE", "IMERGEBOX_ENGINE::NAME()", 2},
    {"GENERIC_MERGEBOX_SKIN", "IMERGEBOX_SKIN::NAME()", 2},
    {"MERGEBOX_STATUS_REPORTER_DUMMY", "IMERGEBOX_STATUS_REPORTER::NAME()", 3},
};

constexpr uint32_t TABLE_COUNT = sizeof TABLE / sizeof TABLE[0];

// Compares the text, not the pointer. Null and unknown names get TABLE_COUNT, one past the last
// rank, which FindRegistration takes as absent and the sort as last.
uint32_t RankOf(const char* implementation) {
    if (!implementation) return TABLE_COUNT;
    for (uint32_t i = 0; i < TABLE_COUNT; ++i) {
        if (std::strcmp(TABLE[i].implementation, implementation) == 0) return i;
    }
    return TABLE_COUNT;
}

}  // namespace

const REGISTRATION_TABLE_ENTRY* GetRegistrationTable(uint32_t* count) {
    if (count) *count = TABLE_COUNT;
    return TABLE;
}

const REGISTRATION_TABLE_ENTRY* FindRegistration(const char* implementation) {
    const uint32_t rank = RankOf(implementation);
    return rank < TABLE_COUNT ? &TABLE[rank] : nullptr;
}

std::vector<IMPL_ENTRY> OrderByRegistrationTable(const IMPL_ENTRY* entries, uint32_t count) {
    // A null array counts as empty whatever count says, since the range then ends where it starts.
    std::vector<IMPL_ENTRY> ordered(entries, entries + (entries ? count : 0));
    // The sort has to be stable: names outside the table share the rank TABLE_COUNT, and only
    // stability keeps them in their own order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const IMPL_ENTRY& a, const IMPL_ENTRY& b) {
        return RankOf(a.name) < RankOf(b.name);
    });
    return ordered;
}
