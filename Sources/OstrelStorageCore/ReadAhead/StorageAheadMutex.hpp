#pragma once

// Internal to the scan engine: the lock of a parallel walk's read-ahead.

#include "OstrelPlatform/Mutex.hpp"

#include <cassert>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostrel {

/// One pause of a thread waiting for another core, without giving up its own.
inline void storageAheadPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

/// A mutex held for a short while at a time by many threads: one that finds it taken tries again
/// for some tens of microseconds at most before it sleeps. Helpers take the read-ahead's lock for every
/// folder they finish, and a thread put to sleep on it costs the system calls that sleep and wake it, and the
/// waking on another core, many times over what the holder does under it.
class CAPABILITY("mutex") StorageAheadMutex {
public:
    StorageAheadMutex() = default;
    StorageAheadMutex(const StorageAheadMutex&) = delete;
    StorageAheadMutex& operator=(const StorageAheadMutex&) = delete;

    void lock() ACQUIRE() {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (mutex_.try_lock()) {
                return;
            }
            relax();
        }
        mutex_.lock();
    }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    friend class StorageAheadLock;
    static constexpr int attempts = 100;

    static void relax() {
        for (int i = 0; i < 8; ++i) {
            storageAheadPause();
        }
    }

    std::mutex mutex_;
};

/// Holds a `StorageAheadMutex` for its scope; it may let it go and take it again inside the scope,
/// and wait on a condition variable with it.
class SCOPED_CAPABILITY StorageAheadLock {
public:
    explicit StorageAheadLock(StorageAheadMutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    StorageAheadLock(const StorageAheadLock&) = delete;
    StorageAheadLock& operator=(const StorageAheadLock&) = delete;
    ~StorageAheadLock() RELEASE() {
        if (owned_) {
            mutex_.unlock();
        }
    }

    void lock() ACQUIRE() {
        mutex_.lock();
        owned_ = true;
    }
    void unlock() RELEASE() {
        owned_ = false;
        mutex_.unlock();
    }
    /// Waits for `condition` to be notified; the mutex is held again when it returns.
    void wait(std::condition_variable& condition) {
        assert(owned_);
        std::unique_lock<std::mutex> held(mutex_.mutex_, std::adopt_lock);
        condition.wait(held);
        held.release();
    }

private:
    StorageAheadMutex& mutex_;
    bool owned_ = true;
};

} // namespace ostrel
