/*
 * Implements the recursive lock with a pthread mutex that lives inside the object's own byte
 * array: the constructor builds it there, the destructor destroys it, and the other methods reach
 * it through one cast.
 */
#include "platform/critical_section.h"

#include <pthread.h>

#include <new>

namespace platform {

namespace {

pthread_mutex_t* Native(unsigned char* storage) {
    return reinterpret_cast<pthread_mutex_t*>(storage);
}

}  // namespace

static_assert(sizeof(pthread_mutex_t) <= 64, "CRITICAL_SECTION storage too small");
static_assert(alignof(pthread_mutex_t) <= 16, "CRITICAL_SECTION storage misaligned");

CRITICAL_SECTION::CRITICAL_SECTION() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // With the default type, a second Enter by the thread that holds the lock could block forever.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (storage_) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

CRITICAL_SECTION::~CRITICAL_SECTION() {
    pthread_mutex_destroy(Native(storage_));
}

void CRITICAL_SECTION::Enter() {
    pthread_mutex_lock(Native(storage_));
}

bool CRITICAL_SECTION::TryEnter() {
    return pthread_mutex_trylock(Native(storage_)) == 0;
}

void CRITICAL_SECTION::Leave() {
    pthread_mutex_unlock(Native(storage_));
}

}  // namespace platform
