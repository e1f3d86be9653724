/*
 * Gives a time provider its default answers: it returns the name and priority it was built with,
 * yields no time, starts no update, claims no reliability, and counts as available exactly while
 * enabled_ is set.
 */
#include "kvcore/interface/time_provider.h"

TIME_PROVIDER::TIME_PROVIDER(const WSTRING& name, int32_t priority) : name_(name), priority_(priority) {}

TIME_PROVIDER::~TIME_PROVIDER() = default;

WSTRING TIME_PROVIDER::GetName() { return name_; }
uint32_t TIME_PROVIDER::GetCapabilities() { return 0; }
bool TIME_PROVIDER::GetUtc(DATETIMETYPE* out, int32_t argument) {
    (void)out;
    (void)argument;
    return false;
}
bool TIME_PROVIDER::StartUpdate() { return false; }
int32_t TIME_PROVIDER::GetReserved() { return -1; }
int32_t TIME_PROVIDER::GetPriority() { return priority_; }
bool TIME_PROVIDER::IsAvailable(int32_t argument) {
    (void)argument;
    return enabled_;
}
bool TIME_PROVIDER::IsReliable() { return false; }
