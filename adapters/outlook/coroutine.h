// Coroutines: a second stack on the host's user-interface thread, so that an engine request
// can give control back to the host's message loop and be resumed later. A thread routine
// stands for the thread itself; every other routine owns a stack of its own. Control passes
// with SwitchTo, which carries a 32-bit value. Routines of one thread run one at a time on
// it; each thread has its own state. The adapter makes its routines on the host's
// user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>

namespace Coroutine {

class BaseErr {
 public:
  explicit BaseErr(int32_t code) : code_(code) {}
  virtual ~BaseErr() = default;
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

// Codes of Err.
enum ErrCode : int32_t {
  kNoFibers = 2,
  kNotInitialised = 3,
  kThreadStateExists = 4,
  kThreadRoutineExists = 5,
  kNoTlsIndex = 6,
  kFiberFailed = 7,
};
class Err : public BaseErr {
 public:
  using BaseErr::BaseErr;
};
class SysErr : public BaseErr {
 public:
  using BaseErr::BaseErr;
};

class Routine {
 public:
  // Throws Err 5 for a second thread routine on a thread, Err 7 when no stack can be made.
  explicit Routine(bool thread);
  virtual ~Routine();
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  // The body; a routine whose body returns is dead and hands control to the thread routine
  // (whose pending SwitchTo answers -1).
  virtual void Run() {}
  bool alive() const { return alive_; }

 private:
  friend int32_t SwitchTo(Routine* from, Routine* to, int32_t value);
  // The fiber's start: Run, then Finish; an exception leaving Run ends the routine, not the
  // process.
  static void Start(void* routine);
  void Finish();

  bool alive_ = false;
  bool thread_ = false;
  void* fiber_ = nullptr;
  int32_t transfer_ = 0;
};

// Answers 0 without switching when to is dead, is from, or is the one running; otherwise
// switches and answers the value passed when control comes back to from.
int32_t SwitchTo(Routine* from, Routine* to, int32_t value);

}  // namespace Coroutine

// Whether this system has fibers: Windows 98 (4.10) or later on the 9x platform, NT 3.51 with
// service pack 3 or later.
bool CO_FibersAvailable();
// Looks the fiber functions up once (in the module "KERNEL32"); throws Err 2 without fibers.
void CO_Init();
// Where CO_Init looks the fiber functions up (NULL: the module "KERNEL32"); the library is
// uninitialised again. Only while no routine exists (tests withhold functions with it).
using FiberLookup = void* (*)(const char* name);
void CO_SetFiberLookup(FiberLookup lookup);
