// The system-wide hook: the hook library "brevhook.dll" beside the program is copied under a
// new name into the folder "[Brevoran_Hook_Tmp]", loaded from there, and its procedure
// installed as a CBT hook for all threads. The hook handle and a registered message id are
// published in the shared object "BM_HHookSharedObject". The loaded copy's path is what the
// menu server names for "getHookPath".
// The copy folder lies where no other user can create, rename or replace any name on its
// path: in the session's private folder, else in the suite's folder of the user's data folder.
// Never by a fixed name in the shared temporary folder, which another user could make first
// or, without the sticky bit, swap between a check and a use.
// Install and uninstall run on the main thread (uninstall also at process exit); the loaded
// library is read from RPC threads, always under this component's lock.
#pragma once
#include <cstdint>

struct SysPath;

enum HookInstallResult : int32_t {
  kHookInstalled = 0,
  kHookFailed = -1,          // not loaded, no procedure, hook or shared object refused
  kHookAlreadyLoaded = 108,  // a hook library is already loaded
  // otherwise the system layer's file code (101 to 108) of the folder or the copy
};

inline constexpr const char kHookLibraryName[] = "brevhook.dll";
inline constexpr const char kHookProcName[] = "BM_HookProc_win32";
inline constexpr const char kHookIdleMessage[] = "_BM_HookWindowIdleMessage_";
inline constexpr const char kHookSharedObjectName[] = "BM_HHookSharedObject";
inline constexpr const char kHookFolderName[] = "[Brevoran_Hook_Tmp]";
inline constexpr const char kHookCopyPattern[] = "_BM_Hook_*.dll";
inline constexpr const char kHookCopyPrefix[] = "_BM_Hook_";
inline constexpr int32_t kHookSharedObjectSize = 8;  // int32 hook handle, int32 message id (LE)

int32_t MENU_InstallHook();
// The same from a given hook library (MENU_InstallHook gives HOOK_SourcePath()).
int32_t MENU_InstallHookFrom(const SysPath* source);
void MENU_UninstallHook();
// A new path object of the loaded copy (the caller frees it), or NULL.
SysPath* HOOK_LoadedCopyPath();
// A new path object of "brevhook.dll" in the running program's folder, or NULL.
SysPath* HOOK_SourcePath();
// Deletes the folder's entries whose names begin with "_BM_Hook_".
void HOOK_DeleteOldCopies(const SysPath* folder);
