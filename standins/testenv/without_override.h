// For tests: the calling thread without the super-user's power to write, read and search where
// the permission bits refuse, so that a test run as root (as CI runs) meets a folder's refusal
// as a normal user would. Linux keeps capabilities per thread: only the effective set of this
// thread changes, and the destructor gives it back. `dropped()` says whether it took effect
// (false when the process had no such power to begin with, as under a normal user, where the
// bits refuse anyway). Header-only; the test's thread.
#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brev_testing {

class WithoutOverride {
 public:
  WithoutOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct changed[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      changed[cap / 32].effective &= ~(1u << (cap % 32));
    dropped_ = (saved_[CAP_DAC_OVERRIDE / 32].effective & (1u << (CAP_DAC_OVERRIDE % 32))) != 0 &&
               syscall(SYS_capset, &header_, changed) == 0;
  }
  ~WithoutOverride() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutOverride(const WithoutOverride&) = delete;
  WithoutOverride& operator=(const WithoutOverride&) = delete;

  bool dropped() const { return dropped_; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

}  // namespace brev_testing
