// Named shared memory in the user's local namespace: the name "Local\<name>" becomes a file
// of mode 0600 in "brevoran-shm", a folder of mode 0700 in the session's private folder
// (interfaces/session_folder.h), mapped by every process that opens it. Only the user can make
// or open names there, so no other user can take a name first; separate sessions, and tests
// with runtime folders of their own, never meet. A creator replaces a leftover object of the
// same name; IPC_RemoveSharedMemory removes the name.
#pragma once
#include <cstdint>

struct IpcSharedMemory;

// A read-write object of that size (zero-filled). 0, or -1 with *handle NULL.
int32_t IPC_CreateSharedMemory(IpcSharedMemory** handle, const char* name, int64_t size);
// Opens an existing object of ours. 0, or -1 with *handle NULL.
int32_t IPC_OpenSharedMemory(IpcSharedMemory** handle, const char* name);
// A read-write view at offset (a multiple of the page size) of the size's low 32 bits;
// size 0 maps the whole object from offset. The address, or NULL.
void* IPC_MapSharedMemory(IpcSharedMemory* handle, int64_t offset, int64_t size);
// Both accept NULL and return 0.
int32_t IPC_UnmapSharedMemory(void* address, int64_t size);
int32_t IPC_CloseSharedMemory(IpcSharedMemory* handle);
// Removes the name; existing handles and views stay usable. 0 (-4 for NULL).
int32_t IPC_RemoveSharedMemory(const char* name);
// The path of the file that name stands for, into buffer. 0; -1 when the name is refused,
// the session has no private folder or the path does not fit; -4 for a NULL buffer or a size
// of 0 or less.
int32_t IPC_SharedMemoryObjectName(const char* name, char* buffer, int32_t size);

// The session's private folder where named objects live, made ready for them: 0 and the
// folder's path in buffer (cut to fit); kIpcNoSessionFolder when there is none to be had, with
// in buffer the folder that is not the user's alone or where none could be made; -4 for a
// NULL buffer or a size of 0 or less.
inline constexpr int32_t kIpcNoSessionFolder = -1;
int32_t IPC_SessionFolder(char* buffer, int32_t size);
