// A mutex whose locking rules the compiler checks. Shared state is declared
// `GUARDED_BY(mu)`, functions that expect the lock held `REQUIRES(mu)`, functions that take it
// themselves `EXCLUDES(mu)`; clang's -Wthread-safety then refuses code that touches the state
// without the lock or calls such a function in the wrong state. Under other compilers the
// annotations expand to nothing and the types are plain wrappers over std::mutex.
//
// Used by product code and by stand-ins alike (header-only, nothing to link). Any thread may
// use these types; a CheckedLock belongs to the thread that made it.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define BREV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define BREV_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) BREV_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY BREV_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) BREV_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) BREV_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) BREV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) BREV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) BREV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) BREV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) BREV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) BREV_THREAD_ANNOTATION(assert_capability(x))
#define RETURN_CAPABILITY(x) BREV_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS BREV_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace brev {

class CheckedCondVar;

class CAPABILITY("mutex") CheckedMutex {
 public:
  constexpr CheckedMutex() noexcept = default;
  CheckedMutex(const CheckedMutex&) = delete;
  CheckedMutex& operator=(const CheckedMutex&) = delete;

  void Lock() ACQUIRE() { mu_.lock(); }
  void Unlock() RELEASE() { mu_.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return mu_.try_lock(); }
  // Tells the analysis the caller holds the lock where it cannot see it; checks nothing.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  friend class CheckedCondVar;
  std::mutex mu_;
};

// Holds a CheckedMutex for its scope. Unlock() and Lock() let a holder release the mutex around
// a callback and take it back; the destructor unlocks only when the mutex is held.
class SCOPED_CAPABILITY CheckedLock {
 public:
  explicit CheckedLock(CheckedMutex& mu) ACQUIRE(mu) : mu_(mu) { mu_.Lock(); }
  ~CheckedLock() RELEASE() {
    if (held_) mu_.Unlock();
  }
  CheckedLock(const CheckedLock&) = delete;
  CheckedLock& operator=(const CheckedLock&) = delete;

  void Unlock() RELEASE() {
    mu_.Unlock();
    held_ = false;
  }
  void Lock() ACQUIRE() {
    mu_.Lock();
    held_ = true;
  }

 private:
  CheckedMutex& mu_;
  bool held_ = true;
};

// A condition variable over a CheckedMutex. Each wait is entered and left with the mutex held
// (it is released only while blocked), so the caller's annotations stay true; callers loop on
// their own condition, written where the analysis can see the lock.
class CheckedCondVar {
 public:
  void Wait(CheckedMutex& mu) REQUIRES(mu) {
    std::unique_lock<std::mutex> lk(mu.mu_, std::adopt_lock);
    cv_.wait(lk);
    lk.release();
  }
  // Answers std::cv_status::timeout when the deadline passed.
  template <class Clock, class Duration>
  std::cv_status WaitUntil(CheckedMutex& mu, const std::chrono::time_point<Clock, Duration>& t)
      REQUIRES(mu) {
    std::unique_lock<std::mutex> lk(mu.mu_, std::adopt_lock);
    std::cv_status status = cv_.wait_until(lk, t);
    lk.release();
    return status;
  }
  void NotifyOne() { cv_.notify_one(); }
  void NotifyAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace brev
