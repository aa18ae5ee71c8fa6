// The kernel services of a process that Linux lacks in the form the suite calls them: named
// mutexes and events shared by every process of the user, the user-interface language, the
// registry's string values and the reading of profile (ini) files. One instance per process
// (a shared library, file "kernel32.dll", module name "KERNEL32"); every function may be
// called from any thread.
//
// Named objects: a name is its exact bytes (case counts, no namespace prefixes are
// interpreted). Mutexes and events share one name space. A named object exists while some
// process of the user has a handle open on it; the state lives in lock files of the user's
// private state folder of the kernel (mode 0700, in the session's private folder), so a
// test run with its own runtime folder sees its own objects. A mutex
// belongs to one thread at a time and may be taken again by that thread (each take needs a
// release); a mutex whose holder ended (its thread, or its whole process) without releasing
// it is given to the next waiter with kWaitAbandoned.
#pragma once
#include <cstdint>

#include "standins/standin_export.h"

namespace kernel {

using Handle = uintptr_t;  // 0: none
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// Error numbers of GetLastError, the platform's own values.
enum ErrorCode : uint32_t {
  kErrSuccess = 0,
  kErrFileNotFound = 2,
  kErrInvalidHandle = 6,
  kErrNotEnoughMemory = 8,
  kErrInvalidParameter = 87,
  kErrFilenameTooLong = 206,
  kErrMoreData = 234,
  kErrAlreadyExists = 183,
  kErrNotOwner = 288,
  kErrInvalidName = 123,
  kErrAccessDenied = 5,
  kErrTimeout = 1460,  // a lock of the user's state held by another process past its bound
};

// Results of WaitForSingleObject.
enum WaitResult : uint32_t {
  kWaitObject0 = 0,
  kWaitAbandoned = 0x80,
  kWaitTimeout = 0x102,
  kWaitFailed = 0xFFFFFFFF,
};

// The calling thread's last error of this library's calls.
STANDIN_API uint32_t GetLastError();
STANDIN_API void SetLastError(uint32_t code);

// ---- mutexes and events ----
// A new or existing object. An existing named one is opened (its initial owner or state
// arguments are ignored) and the last error is kErrAlreadyExists, else kErrSuccess. A name
// used by an object of the other kind fails with kErrInvalidHandle; NULL or "" makes an
// unnamed object of this process. 0 on failure.
STANDIN_API Handle CreateMutex(bool initialOwner, const char* name);
STANDIN_API Handle CreateEvent(bool manualReset, bool initialState, const char* name);
// An existing named object; 0 with kErrFileNotFound when no process has one open.
STANDIN_API Handle OpenMutex(const char* name);
STANDIN_API Handle OpenEvent(const char* name);
// False with kErrNotOwner when the calling thread does not own the mutex.
STANDIN_API bool ReleaseMutex(Handle mutex);
STANDIN_API bool SetEvent(Handle event);
STANDIN_API bool ResetEvent(Handle event);
// Takes the mutex or waits for the event (an auto-reset event is reset by the wait that
// sees it set). kWaitFailed for a bad handle.
STANDIN_API uint32_t WaitForSingleObject(Handle object, uint32_t milliseconds);
STANDIN_API bool CloseHandle(Handle object);

// ---- language ----
// The user-interface language as a language id (primary language in the low 10 bits, sub-
// language above), from the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty
// ("fr_FR.UTF-8" gives 0x040C); 0x0409 when none is set, for "C" and "POSIX", and for a
// language this table does not know. Read at each call.
STANDIN_API uint16_t GetUserDefaultUILanguage();
STANDIN_API uint16_t GetUserDefaultLangID();

// ---- registry (string values only) ----
using RegKey = uintptr_t;
constexpr RegKey kHKeyClassesRoot = 0x80000000;
constexpr RegKey kHKeyCurrentUser = 0x80000001;
constexpr RegKey kHKeyLocalMachine = 0x80000002;
constexpr RegKey kHKeyUsers = 0x80000003;
constexpr uint32_t kRegSz = 1;
// Results are error numbers (kErrSuccess, kErrFileNotFound, kErrInvalidHandle, kErrMoreData,
// kErrInvalidParameter; kErrTimeout when the store's lock is held by another process past its
// bound, kErrAccessDenied when it is refused: standins/state_lock.h). A key exists when a value was
// set at it or below it; key and value names compare without regard to ASCII case. The store is one
// per user.
STANDIN_API int32_t RegOpenKeyEx(RegKey key, const char* subKey, uint32_t options, uint32_t access,
                                 RegKey* out);
// The value as zero-terminated bytes: size in is the buffer's size, size out the bytes the
// value needs (with its zero); kErrMoreData when the buffer is too small, kErrSuccess with
// only the size when data is NULL. type (when given) receives kRegSz.
STANDIN_API int32_t RegQueryValueEx(RegKey key, const char* valueName, uint32_t* reserved,
                                    uint32_t* type, uint8_t* data, uint32_t* size);
STANDIN_API int32_t RegCloseKey(RegKey key);

// ---- profile files ----
// Reads a profile file as the platform's GetPrivateProfileString does. fileName is the path
// as the OS names it. Section and key names compare without regard to ASCII case and with
// surrounding blanks ignored; the first section and the first key of a name count; lines
// starting with ';' are comments. A found value loses its surrounding blanks and one pair of
// matching surrounding quotes. A missing file, section or key gives the default (NULL is
// "") without its trailing blanks. The text is cut to size - 1 bytes and zero-terminated;
// the answer is its length. With a NULL section the section names, with a NULL key the key
// names of the section are listed, each zero-terminated, the list ended by a second zero
// (cut to size - 2 bytes; the answer is then size - 2).
STANDIN_API uint32_t GetPrivateProfileString(const char* section, const char* key,
                                             const char* defaultText, char* buffer, uint32_t size,
                                             const char* fileName);

}  // namespace kernel

// Entries looked up by name in "KERNEL32" (a module handle found by its file name).
extern "C" STANDIN_API uint16_t GetUserDefaultUILanguage();
