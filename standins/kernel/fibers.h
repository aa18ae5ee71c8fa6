// Fibers of the kernel stand-in: stacks of their own on one thread, switched by hand. A
// thread becomes a fiber thread with ConvertThreadToFiber and may then make fibers, each with
// its own stack (1 MiB by default, more under the address sanitizer, with a guard page below
// it), and pass control among them with SwitchToFiber; nothing runs in parallel. The current
// fiber and its data are per thread. A fiber's start routine must not return (it switches
// away for good), and no exception may cross a switch. The address sanitizer is told of every
// change of stack.
//
// Callers look these entries up by name in the module "KERNEL32" (a system may lack them).
#pragma once
#include <cstddef>

#include "standins/standin_export.h"

using FiberStart = void (*)(void* data);

extern "C" {
// The thread's own fiber, with data; NULL when the thread already is a fiber thread.
STANDIN_API void* ConvertThreadToFiber(void* data);
// Back to a plain thread (its fiber freed); false when the thread is not a fiber thread.
STANDIN_API bool ConvertFiberToThread();
// A new fiber that runs start(data) when first switched to; stackSize 0 takes the default.
// NULL when the stack cannot be made.
STANDIN_API void* CreateFiber(size_t stackSize, FiberStart start, void* data);
// Frees a fiber made by CreateFiber that is not running.
STANDIN_API void DeleteFiber(void* fiber);
// Saves the running fiber and continues the given one where it stopped.
STANDIN_API void SwitchToFiber(void* fiber);
// The running fiber (NULL on a plain thread) and its data.
STANDIN_API void* GetCurrentFiber();
STANDIN_API void* GetFiberData();
}
