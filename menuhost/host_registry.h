// Registered host processes: the processes that serve their own "BrevHost.<pid>" endpoint,
// announced through the menu server, and the stand-alone editor. Decides where a hot key
// goes and is listed by "getRegisteredHosts". Process-wide, guarded by one lock: any
// thread may call (the menu server's RPC threads and the main thread).
#pragma once
#include <cstdint>
#include <vector>

// A 64-bit process id as sent over RPC: low half, high half.
inline constexpr int64_t kMenuHostId = -1;                            // (-1, -1)
inline constexpr int64_t kEditorHostId = (-1LL << 32) | 0xFFFFFFFEu;  // (-2, -1)

enum HostResult : int32_t {
  kHostOk = 0,
  kHostShrinkFailed = -1,
  kHostNoMemory = -2,
  kHostNotRegistered = 16,
};

int32_t HOST_Register(int64_t id);
int32_t HOST_Unregister(int64_t id);
bool HOST_IsRegistered(int64_t id);
// Position of the id searching from the last entry, -1 when absent.
int32_t HOST_Find(int64_t id);
// Writes the ids (8 bytes each, LE): the editor first when registered, then the menu host,
// then the others in registry order; answers how many (also without a buffer).
int32_t HOST_List(int64_t* buffer);
// The same list taken under one hold of the lock (count and contents agree).
std::vector<int64_t> HOST_ListAll();
void HOST_Prune();
// The menu host always; the editor while a process holds its server's pipe, also one that does
// not answer (stopped or hung: found so within kEditorAnswerWaitMs); any other id while its
// process exists.
bool HOST_IsAlive(int64_t id);
void HOST_FreeAll();
// For tests of the growth rule: the registry's capacity.
int32_t HOST_Capacity();
