#include "menuhost/menu_startup.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interfaces/folder_walk.h"
#include "interfaces/lock_file.h"
#include "menuhost/editor_control.h"
#include "menuhost/elevation.h"
#include "menuhost/engine_control.h"
#include "menuhost/host_registry.h"
#include "menuhost/hot_keys.h"
#include "menuhost/ini_file.h"
#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "menuhost/menu_server.h"
#include "menuhost/menu_tray.h"
#include "menuhost/owned_folders.h"
#include "menuhost/program_file.h"
#include "menuhost/system_hook.h"
#include "menuhost/tray_icon.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_allocator.h"
#include "platform/ipc/ipc_shared_memory.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/debug_trace.h"
#include "platform/system/sys_command_line.h"
#include "platform/system/sys_error.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

namespace {

constexpr int32_t kStringBufferSize = 256;
constexpr int32_t kSessionFolderSize = 1024;

int32_t gStartCode = kStartNoMemory;
SysPath* gAppDataFolder = nullptr;
std::string gSessionFolderProblem;       // the folder named by the balloon of code 18
bool gSessionFolderFromRuntime = false;  // that folder is XDG_RUNTIME_DIR's or lies in it
bool gSessionFolderOpenToGroup = false;  // that folder is open to a group not the user's alone
std::string gSessionFolderAclEntry;      // the entry of its access ACL that lets others write
bool gSessionFolderAclDoubt = false;     // its access ACL says nothing sure
int gSessionFolderAclError = 0;          // why it could not be read (0: it is malformed)
// What stopped the last start-up sequence, for its balloon.
struct StartProblem {
  int32_t code = kStartCodeOk;  // the start code it explains
  StartObject object = kStartObjectFile;
  std::string path;
  uint32_t defect = 0;  // a MenuString
};
StartProblem gProblem;
int64_t gSilentInstance = 0;  // the process of the instance that did not answer (code 22)
int64_t gSilentEditor = 0;    // the editor that did not answer the start (no other one started)
int32_t gLockWaitMs = kStartupLockWaitMs;

const IpcAllocator kProcessHeap = {kIpcAllocatorVersion, std::malloc, std::realloc, std::free};

// Alerts of the start-up (the older integrator): the alert dialog with the error icon.
void ShowAlert(uint32_t textId) { MENU_ShowAlert(textId, nullptr, 0); }

// The suite's folder, opened through a descriptor that no swap of names can redirect: the
// data folder reached, and its missing parents made, where no other user can change a name, the
// folder made there when missing (0700), checked to be a real folder of the user's, and closed
// again to others where an older start left it open. The descriptor, or -1 with the problem
// recorded (code 1).
int OpenSuiteFolder(const SysPath* folder) {
  std::string native;
  if (PATH_ToNative(folder, &native) != kSysOk) return -1;
  auto refuse = [](const std::string& path, uint32_t defect) {
    MENU_SetStartProblem(kStartNoAppData, kStartObjectFolder, path, defect);
    DBG_Print("[BM] Cannot use the folder %s", path.c_str());
    return -1;
  };
  SysPath* parent = PATH_Clone(folder);
  std::string parentNative;
  const bool named = parent != nullptr && PATH_RemoveLast(parent) == 0 &&
                     PATH_ToNative(parent, &parentNative) == kSysOk;
  PATH_Free(parent);
  if (!named) return refuse(native, kStrDefectCannotCreate);
  // Nothing is made on the way, nor in the data folder, before it is found to be where no other
  // user can change a name.
  FolderRefusal why;
  const int data = FOLDER_OpenUnchangeable(parentNative, false, &why, true);
  if (data < 0) return refuse(why.path, why.defect);
  const int fd = FOLDER_OpenOwnSubfolder(data, kAppDataFolderName, &why);
  close(data);
  return fd >= 0 ? fd : refuse(why.path, why.defect);
}

// The suite's folder path made and checked, cached until MENU_Cleanup.
bool FolderReady() {
  if (gAppDataFolder != nullptr) return true;
  SysPath* folder = PATH_SpecialFolder(4);
  if (folder == nullptr) {
    // A data folder the Windows-style paths cannot name without splitting a name.
    std::string native;
    PATH_SpecialFolderNative(kSysFolderAppData, &native);
    if (const std::string named = PATH_NativeNameWithBackslash(native); !named.empty())
      MENU_SetStartProblem(kStartNoAppData, kStartObjectFolder, named, kStrDefectBackslashName);
    return false;
  }
  const int fd = PATH_Append(folder, kAppDataFolderName) == 0 ? OpenSuiteFolder(folder) : -1;
  if (fd < 0) {
    PATH_Free(folder);
    return false;
  }
  close(fd);
  gAppDataFolder = folder;
  return true;
}

// A shared object of the session that could not be made: the session's folder is no longer the
// user's alone (code 18 names it), or the object's file is named.
int32_t SharedObjectRefused(const char* name) {
  if (MENU_CheckSessionFolder() != kStartCodeOk) return kStartNoSessionFolder;
  char object[kSessionFolderSize] = "";
  IPC_SharedMemoryObjectName(name, object, sizeof object);
  MENU_SetStartProblem(kStartSetupFailed, kStartObjectFile, object, kStrDefectCannotCreate);
  return kStartSetupFailed;
}

// The editor beside the program that could not be started (code 15): named with what is
// wrong with it, else with its start.
void RecordEditorNotStarted() {
  const SysPath* program = MENU_ProgramPath();
  SysPath* editor = program != nullptr ? PATH_Clone(program) : nullptr;
  std::string native;
  if (editor != nullptr && PATH_RemoveLast(editor) == 0 &&
      PATH_Append(editor, kEditorProgramName) == 0 && PATH_ToNative(editor, &native) == kSysOk)
    MENU_SetStartProblem(kStartEditorFailed, kStartObjectFile, native,
                         MENU_DefectOfInstalledEntry(native, false, kStrDefectCannotStart));
  PATH_Free(editor);
}

// The program's own folder, beside which the configuration, the hook library and the editor are
// taken: refused (code 23, the folder named) when a name on its way holds a backslash.
int32_t CheckProgramFolder() {
  const std::string folder = MENU_ProgramFolderRefused();
  if (folder.empty()) return kStartCodeOk;
  MENU_SetStartProblem(kStartProgramFolderRefused, kStartObjectFolder, folder,
                       kStrDefectBackslashName);
  DBG_Print("[BM] The program's folder %s has a backslash in its name", folder.c_str());
  return kStartProgramFolderRefused;
}

void QuitCheckTimer(winsys::Window, uint32_t, uintptr_t, uint32_t) {
  int64_t silent = 0;
  MENU_CheckPendingQuit(&silent);
  if (silent != 0) MENU_ShowNotAnswering(kStrEditorNotAnswering, kStrQuitWithoutEditor, silent);
}

int32_t RunMessageLoop() {
  uintptr_t timer = winsys::SetTimer(0, 0, kQuitCheckMs, QuitCheckTimer);
  int32_t exitValue = -1;
  for (;;) {
    winsys::Msg m;
    int r = winsys::GetMessage(&m, 0, 0, 0);
    if (r > 0) {
      winsys::TranslateMessage(&m);
      winsys::DispatchMessage(&m);
      continue;
    }
    if (r == 0) {
      exitValue = static_cast<int32_t>(m.wParam);
    } else {
      DBG_Print("[BM] Error caught in event loop: %d", static_cast<int>(winsys::GetLastError()));
    }
    break;
  }
  if (timer != 0) winsys::KillTimer(0, timer);
  return exitValue;
}

}  // namespace

char** MENU_SplitCommandLine(char* text, int32_t* count) {
  return SYS_SplitCommandLine(text, count);
}

bool MENU_IsQuietCode(int32_t code) {
  return code < 0 || code == kStartOtherInstance || code == kStartOlderIntegrator;
}

int32_t MENU_StartCode() { return gStartCode; }

int32_t MENU_LoadString(uint32_t id, int32_t size, char* buffer) {
  if (buffer == nullptr || size <= 0) return 0;
  return winsys::LoadString(nullptr, id, buffer, size);
}

SysPath* MENU_GetAppDataFolder() {
  if (!FolderReady()) return nullptr;
  return PATH_Clone(gAppDataFolder);
}

int32_t MENU_LockStartup(SysFile** file) { return MENU_LockStartupWithin(file, gLockWaitMs); }

int32_t MENU_LockStartupWithin(SysFile** file, int32_t waitMs) {
  *file = nullptr;
  const int64_t deadline = lock_file::NowMs() + std::max<int32_t>(waitMs, 0);
  if (!FolderReady()) return kStartNoAppData;
  // The folder is opened again, and the lock opened in it through that descriptor: whatever
  // was renamed or replaced meanwhile, the lock lies in the folder just checked. Whoever could
  // write in the folder before it was made the user's alone may have left a link there (the
  // lock's permissions would be given to its target), a pipe (the start would wait for a reader,
  // with nothing on screen), a socket, or a file of their own: all refused.
  const int folder = OpenSuiteFolder(gAppDataFolder);
  if (folder < 0) return kStartNoAppData;
  const std::string native = FOLDER_PathOf(folder) + "/" + kStartupLockName;
  lock_file::Refusal why;
  const int fd = lock_file::Take(folder, kStartupLockName, deadline, &why, [&native] {
    DBG_Print("[BM] Waiting for the start-up lock %s, held by another process", native.c_str());
  });
  if (fd < 0) {
    int32_t code = kStartLockOpen;
    uint32_t defect = kStrDefectCannotCreate;
    switch (why.fault) {
      case lock_file::Fault::kCannotOpen:
        defect = MENU_DefectAfterFailedOpen(folder, kStartupLockName, false, why.error);
        break;
      case lock_file::Fault::kCannotMake:  // missing, in a folder where it cannot be made
        break;
      case lock_file::Fault::kNotTheUsersAlone:
        defect = MENU_DefectOfEntry(why.there, false);
        if (defect == 0) defect = kStrDefectSeveralNames;
        break;
      case lock_file::Fault::kNone:
      case lock_file::Fault::kCannotMakeFresh: break;
      case lock_file::Fault::kCannotLock:
        code = kStartLockTake;
        defect = kStrDefectCannotLock;
        break;
      case lock_file::Fault::kStillLocked:
        DBG_Print("[BM] The start-up lock %s is still held: the start gives up", native.c_str());
        code = kStartLockTake;
        defect = kStrDefectStillLocked;
        break;
      case lock_file::Fault::kReplacedOverAndOver:
        code = kStartLockTake;
        defect = kStrDefectReplaced;
        break;
    }
    close(folder);
    MENU_SetStartProblem(code, kStartObjectFile, native, defect);
    DBG_Print("[BM] Cannot use the start-up lock %s", native.c_str());
    return code;
  }
  close(folder);
  auto* f = new (std::nothrow) SysFile{kSysVersionTag, fd};
  if (f == nullptr) {
    close(fd);
    return kStartLockOpen;
  }
  *file = f;
  return kStartCodeOk;
}

void MENU_UnlockStartup(SysFile* file) {
  if (file == nullptr) return;
  FILE_Unlock(file);
  FILE_Close(file);
}

namespace {

// A request holding only its name, and "options" 0 for "exit" (which then ends the program as a
// quit from its menu does): the call's result, and whether a reply came.
int32_t AskMenuServer(IpcConnection* c, const char* name, bool* answered = nullptr) {
  if (answered != nullptr) *answered = false;
  IpcMessage* m = MSG_Create(0);
  int32_t r = kSysNoMemory;
  if (m != nullptr && MSG_Put(m, "_msgName", BSER_STRING, name) == 0 &&
      (std::strcmp(name, "exit") != 0 || MSG_Put(m, "options", BSER_INT32, 0) == 0)) {
    IpcReply* reply = nullptr;
    r = IPC_Call(c, MSG_Size(m), MSG_Data(m), &reply);
    if (answered != nullptr) *answered = reply != nullptr;
    IPC_FreeReply(reply);  // what it says is not used
  }
  MSG_Free(m);
  return r;
}

int32_t NotAnswering(int64_t process) {
  gSilentInstance = process;
  DBG_Print("[BM] The running instance (process %lld) does not answer",
            static_cast<long long>(process));
  return kStartOtherInstanceNotAnswering;
}

// What holds the menu host's pipe.
enum class Holder {
  kNobody,       // nobody listens on it, or this process does (its server may start again)
  kRunning,      // an instance that serves
  kFailedStart,  // an instance in the reduced mode: a failed start that shows its error
  kEnding,       // a process that listens but serves no more: an instance on its way out
  kSilent,       // an instance that took the connection but did not answer within the bound
};

// Who holds the pipe, and its process; the connection stays open (*c) for a failed start only.
Holder LookAtThePipe(const IpcEndpoint& endpoint, IpcConnection** c, int64_t* process) {
  *c = nullptr;
  const int32_t connected = IPC_ConnectWithin(c, &endpoint, kProbeWaitMs, process);
  if (*process == static_cast<int64_t>(getpid())) {
    if (*c != nullptr) IPC_Disconnect(*c);
    *c = nullptr;
    return connected == 0 ? Holder::kRunning : Holder::kNobody;
  }
  if (connected == kIpcNoAnswer) return Holder::kSilent;
  // The pipe stays with its process until that ends, also once its server has stopped: the
  // connection is then refused by a process that still listens.
  if (connected != 0) return *process != 0 ? Holder::kEnding : Holder::kNobody;
  bool answered = false;
  int32_t r = AskMenuServer(*c, "getVersion", &answered);
  // A server in the reduced mode refuses every request but "getVersion" and "exit".
  if (r != kIpcNoAnswer && answered) r = AskMenuServer(*c, "getBMPath", &answered);
  Holder holder = Holder::kRunning;
  if (r == kIpcNoAnswer) {
    holder = Holder::kSilent;
  } else if (r == kIpcPositiveBase + kServerNotServed) {
    holder = Holder::kFailedStart;
  } else if ((r == kSysOk && !answered) || r == kSysUnknown) {
    holder = Holder::kEnding;  // the connection broke, or the server went, since it was made
  }
  if (holder != Holder::kFailedStart) {
    IPC_Disconnect(*c);
    *c = nullptr;
  }
  return holder;
}

// A descriptor of the process that holds the pipe, taken while it still does (so that it is
// that process's, whatever number a later one gets): -1 when it no longer does, or when the
// system has no process descriptors (errno ENOSYS and the like).
int HoldProcess(const IpcEndpoint& endpoint, int64_t process) {
  const int held = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(process), 0));
  if (held < 0) return -1;
  IpcConnection* c = nullptr;
  int64_t holder = 0;
  IPC_ConnectWithin(&c, &endpoint, kProbeWaitMs, &holder);
  if (c != nullptr) IPC_Disconnect(c);
  if (holder == process) return held;
  close(held);
  errno = ESRCH;
  return -1;
}

// Waits for the process that holds the pipe to end, until the deadline: true once it has.
// Without a descriptor of it, the pipe is looked at again every lock_file::kPollMs.
bool WaitForTheEnd(const IpcEndpoint& endpoint, int held, int64_t process, int64_t deadline) {
  for (;;) {
    const int64_t left = deadline - lock_file::NowMs();
    if (held >= 0) {
      pollfd ended{held, POLLIN, 0};
      const int r = poll(&ended, 1, static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX)));
      if (r > 0) return true;
      if (r == 0) return false;
      if (errno != EINTR) return false;
      continue;
    }
    IpcConnection* c = nullptr;
    int64_t holder = 0;
    IPC_ConnectWithin(&c, &endpoint, kProbeWaitMs, &holder);
    if (c != nullptr) IPC_Disconnect(c);
    if (holder != process) return true;
    if (left <= 0) return false;
    usleep(static_cast<useconds_t>(std::min<int64_t>(left, lock_file::kPollMs) * 1000));
  }
}

}  // namespace

int32_t MENU_ProbeRunningInstance() {
  IpcEndpoint endpoint;
  if (IPC_MakeEndpoint(kMenuServerName, &endpoint) != 0) return kStartCodeOk;
  // The name is served again only once the process that holds it has ended: until then a
  // server started here would find its pipe taken.
  const int64_t deadline = lock_file::NowMs() + kEndingInstanceWaitMs;
  for (;;) {
    IpcConnection* c = nullptr;
    int64_t process = 0;
    const Holder holder = LookAtThePipe(endpoint, &c, &process);
    switch (holder) {
      case Holder::kNobody: return kStartCodeOk;
      case Holder::kRunning: return kStartOtherInstance;
      case Holder::kSilent: return NotAnswering(process);
      case Holder::kFailedStart:
      case Holder::kEnding: break;
    }
    const int held = HoldProcess(endpoint, process);
    const bool gone = held < 0 && errno == ESRCH;
    if (holder == Holder::kFailedStart) {
      // A failed start only shows its error until it is ended: this start takes its place. It
      // goes without asking any editor to exit (it has none of its own).
      if (!gone) {
        DBG_Print("[BM] A failed start (process %lld) is asked to end",
                  static_cast<long long>(process));
        AskMenuServer(c, "exit");
      }
      IPC_Disconnect(c);
    }
    if (gone) {
      if (lock_file::NowMs() > deadline) return NotAnswering(process);
      continue;  // it went meanwhile: who holds the name now is looked at again
    }
    DBG_Print("[BM] Waiting for the end of process %lld, which holds the server's name",
              static_cast<long long>(process));
    const bool ended = WaitForTheEnd(endpoint, held, process, deadline);
    if (held >= 0) close(held);
    if (!ended) return NotAnswering(process);
  }
}

void MENU_SetStartupLockWait(int32_t waitMs) {
  gLockWaitMs = waitMs < 0 ? kStartupLockWaitMs : waitMs;
}

uint32_t MENU_DefectOfEntry(const struct stat& st, bool folderWanted) {
  if (S_ISLNK(st.st_mode)) return kStrDefectLink;
  if (S_ISFIFO(st.st_mode)) return kStrDefectPipe;
  if (S_ISSOCK(st.st_mode)) return kStrDefectSocket;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kStrDefectDevice;
  if (folderWanted && !S_ISDIR(st.st_mode)) return kStrDefectRegularFile;
  if (!folderWanted && S_ISDIR(st.st_mode)) return kStrDefectFolder;
  if (st.st_uid != geteuid()) return kStrDefectOtherUser;
  return 0;
}

uint32_t MENU_DefectAfterFailedOpen(int folder, const char* name, bool folderWanted, int number) {
  struct stat st;
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? kStrDefectReplaced : kStrDefectCannotOpen;
  if (const uint32_t defect = MENU_DefectOfEntry(st, folderWanted); defect != 0) return defect;
  if (number == EACCES || number == EPERM) return kStrDefectNoAccess;
  // A regular entry of the user's there now was put back after the open met something else.
  if (number == ELOOP || number == ENOTDIR || number == ENXIO || number == EISDIR)
    return kStrDefectReplaced;
  return kStrDefectCannotOpen;
}

uint32_t MENU_DefectOfInstalledEntry(const std::string& path, bool folderWanted,
                                     uint32_t otherwise) {
  // Followed as the listing and the loader follow it: a link to the right kind is fine.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return kStrDefectMissing;
    return errno == EACCES ? kStrDefectNoAccess : kStrDefectCannotOpen;
  }
  if (S_ISFIFO(st.st_mode)) return kStrDefectPipe;
  if (S_ISSOCK(st.st_mode)) return kStrDefectSocket;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kStrDefectDevice;
  if (folderWanted && !S_ISDIR(st.st_mode)) return kStrDefectRegularFile;
  if (!folderWanted && S_ISDIR(st.st_mode)) return kStrDefectFolder;
  // The installation may be another user's: only whether the user may read it counts.
  if (faccessat(AT_FDCWD, path.c_str(), folderWanted ? R_OK | X_OK : R_OK, AT_EACCESS) != 0)
    return kStrDefectNoAccess;
  return otherwise;
}

int32_t MENU_ChooseInstallation(const SysPath* config, InstallationRecord* records, int32_t* count,
                                int32_t* selected) {
  FolderEntryRefusal refused;
  *count = config != nullptr
               ? CFG_ReadInstallations(records, kMaxConfiguredInstallations, config, &refused)
               : 0;
  // The choice frees what it drops: the first configured folder is kept to say what was wrong.
  SysPath* first = nullptr;
  int32_t firstEntry = -1;
  for (int32_t i = 0; i < *count && first == nullptr; ++i) {
    if (records[i].folder == nullptr) continue;
    first = PATH_Clone(records[i].folder);
    firstEntry = i;
  }
  *count = CFG_SelectInstallation(records, *count, selected);
  if (*count > 0 && *selected >= 0) {
    PATH_Free(first);
    return kStartCodeOk;
  }
  std::string native;
  if (refused.entry >= 0 && (first == nullptr || refused.entry < firstEntry)) {
    // The first configured folder is one the Windows-style paths would split.
    native = refused.named;
    MENU_SetStartProblem(kStartNoInstallation, kStartObjectFolder, native, kStrDefectBackslashName);
  } else if (first == nullptr) {
    // The file itself, or its "folders" section, names nothing to try.
    if (config != nullptr && PATH_ToNative(config, &native) == kSysOk) {
      uint32_t defect = MENU_DefectOfInstalledEntry(native, false, 0);
      if (defect == 0) {
        IniFile* ini = INI_ReadFile(config);
        defect = ini != nullptr ? kStrDefectNoFolders : kStrDefectCannotOpen;
        INI_Free(ini);
      }
      MENU_SetStartProblem(kStartNoInstallation, kStartObjectFile, native, defect);
    }
  } else if (PATH_ToNative(first, &native) == kSysOk) {
    // Missing or closed, without the engine library, or without its adapters folder.
    uint32_t defect = MENU_DefectOfInstalledEntry(native, true, 0);
    InstallationRecord found{};
    char engine[kEngineFileNameSize] = "";
    if (defect == 0 && CFG_FindEngineFile(first, engine, &found) != kSysOk)
      defect = kStrDefectNoEngine;
    if (defect == 0) {
      native += "/";
      native += kAdaptersFolderName;
      defect = MENU_DefectOfInstalledEntry(native, true, kStrDefectCannotOpen);
    }
    MENU_SetStartProblem(kStartNoInstallation, kStartObjectFolder, native, defect);
  }
  PATH_Free(first);
  DBG_Print("[BM] No installation: %s", native.c_str());
  return kStartNoInstallation;
}

int32_t MENU_BuildIntegrationData(const InstallationRecord* records, int32_t count,
                                  int32_t selected, IntegrationData** block) {
  const int32_t result = INTEG_BuildData(records, count, selected, block);
  // Without an adapters folder (kind 4) the start ends quietly, as that kind always does.
  const SysPath* folder =
      selected >= 0 && selected < count ? records[selected].adaptersFolder : nullptr;
  std::string native;
  if ((result != kIntegDataFailed && result != kIntegDataNoAdapter) || folder == nullptr ||
      PATH_ToNative(folder, &native) != kSysOk)
    return result;
  if (result == kIntegDataNoAdapter) {
    MENU_SetStartProblem(kStartNoAdapter, kStartObjectFolder, native, kStrDefectNoAdapter);
    return kStartNoAdapter;
  }
  MENU_SetStartProblem(kStartNoAdaptersFolder, kStartObjectFolder, native,
                       MENU_DefectOfInstalledEntry(native, true, kStrDefectCannotOpen));
  DBG_Print("[BM] Cannot list the adapters folder %s", native.c_str());
  return kStartNoAdaptersFolder;
}

void MENU_SetStartProblem(int32_t code, StartObject object, const std::string& path,
                          uint32_t defect) {
  gProblem = StartProblem{code, object, path, defect};
}

void MENU_ClearStartProblem() { gProblem = StartProblem{}; }

int32_t MENU_CheckSessionFolder() {
  char folder[kSessionFolderSize] = "";
  if (IPC_SessionFolder(folder, sizeof folder) == 0) {
    gSessionFolderProblem.clear();
    return kStartCodeOk;
  }
  gSessionFolderProblem = folder;
  // With an absolute XDG_RUNTIME_DIR the folder is that one (the problem lies in it or on the
  // way there); without, one made in the temporary folder, or the data folder that records it.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  gSessionFolderFromRuntime = runtime != nullptr && runtime[0] == '/';
  struct stat st;
  std::string entry;
  int unreadable = 0;
  folder_walk::Writers writers =
      folder_walk::WritersOfFolderAt(folder, &st, &entry, &unreadable);
  if (st.st_uid != geteuid() && st.st_uid != 0) writers = folder_walk::Writers::kOwner;
  gSessionFolderOpenToGroup = writers == folder_walk::Writers::kGroup;
  gSessionFolderAclEntry.clear();
  // The entry is the same in every language; why an ACL says nothing sure is said in the
  // balloon's.
  if (writers == folder_walk::Writers::kAclEntry) gSessionFolderAclEntry = entry;
  gSessionFolderAclDoubt = writers == folder_walk::Writers::kAclUnknown;
  gSessionFolderAclError = unreadable;
  DBG_Print("[BM] No private session folder: %s", folder);
  return kStartNoSessionFolder;
}

const std::string& MENU_SessionFolderProblem() { return gSessionFolderProblem; }

std::string MENU_AclDoubtText(int unreadable) {
  char text[kStringBufferSize] = "";
  if (unreadable == 0) {
    MENU_LoadString(kStrAclMalformed, sizeof text, text);
    return text;
  }
  const MenuString reason = unreadable == EACCES || unreadable == EPERM ? kStrReasonAccessDenied
                            : unreadable == EIO                         ? kStrReasonInputOutput
                            : unreadable == ENOMEM                      ? kStrReasonNoMemory
                            : unreadable == E2BIG || unreadable == ERANGE ? kStrReasonTooLarge
                                                                          : kStrReasonOther;
  char format[kStringBufferSize] = "";
  char said[kStringBufferSize] = "";
  MENU_LoadString(reason, sizeof format, format);
  std::snprintf(said, sizeof said, format, unreadable);
  MENU_LoadString(kStrAclUnreadable, sizeof format, format);
  std::snprintf(text, sizeof text, format, said);
  return text;
}

bool MENU_FindOlderIntegrator() { return winsys::FindWindow(kOlderIntegratorClass, nullptr) != 0; }

uint32_t MENU_CreateInvisibleWindow(void* instance) {
  winsys::WndClass wc{};
  wc.proc = winsys::DefWindowProc;
  wc.instance = instance;
  wc.className = kInvisibleWindowClass;
  winsys::RegisterClass(wc);
  winsys::Window w = winsys::CreateWindow(0, kInvisibleWindowClass, "", winsys::WS_POPUP, 0, 0, 0,
                                          0, 0, 0, instance, nullptr);
  if (w == 0) winsys::UnregisterClass(kInvisibleWindowClass, instance);
  return w;
}

int32_t MENU_InitSequence(int32_t count, char** vector) {
  MENU_ClearStartProblem();
  SysFile* lock = nullptr;
  int32_t code = MENU_LockStartup(&lock);
  IPC_Init();
  IPC_SetAllocator(&kProcessHeap);
  // Nothing of the session may go where another user could have been first.
  if (code == kStartCodeOk) code = MENU_CheckSessionFolder();
  // Until the probe found no other instance, another one may run or be starting: the editor and
  // the server's name are then that one's.
  bool alone = false;
  if (code == kStartCodeOk) {
    code = MENU_ProbeRunningInstance();
    alone = code == kStartCodeOk;
  }
  if (code == kStartCodeOk) code = CheckProgramFolder();
  if (code == kStartCodeOk && MENU_FindOlderIntegrator()) {
    code = kStartOlderIntegrator;
    ShowAlert(kStrOlderIntegrator);
  }
  InstallationRecord records[kMaxConfiguredInstallations] = {};
  int32_t recordCount = 0;
  IntegrationData* block = nullptr;
  // A configuration file given by a POSIX path whose name would split is never replaced by
  // another one: the start says which.
  bool isFile = false;
  if (const std::string refused = CFG_ConfigArgRefused(count, vector, &isFile);
      code == kStartCodeOk && !refused.empty()) {
    MENU_SetStartProblem(kStartNoInstallation, isFile ? kStartObjectFile : kStartObjectFolder,
                         refused, kStrDefectBackslashName);
    code = kStartNoInstallation;
  }
  if (code == kStartCodeOk) {
    SysPath* config = count > 1 ? CFG_ConfigPathFromArgs(count, vector) : nullptr;
    if (config == nullptr) config = CFG_DefaultConfigPath();
    int32_t selected = -1;
    code = MENU_ChooseInstallation(config, records, &recordCount, &selected);
    PATH_Free(config);
    if (code == kStartCodeOk)
      code = MENU_BuildIntegrationData(records, recordCount, selected, &block);
  }
  CFG_FreeRecords(records, kMaxConfiguredInstallations);
  if (code == kStartCodeOk) {
    code = MENU_StartEngine(block);
    // Not a quiet end: the balloon names the engine library and what is wrong with it.
    if (code == kEngineNotLoaded) code = kStartEngineNotLoaded;
  }
  if (code == kStartCodeOk && MENU_StartServer(kServerFull) != 0) code = kStartServerFailed;
  HK_CreateWindow();
  if (code == kStartCodeOk && INTEG_PublishData(block) != 0)
    code = SharedObjectRefused(kIntegDataSharedName);
  INTEG_FreeData(block);
  if (code == kStartCodeOk) {
    code = MENU_InstallHook();
    // Not a quiet end: the balloon names the library or object that failed, or the session's
    // folder when it is no longer the user's alone.
    if (code == kHookFailed && MENU_CheckSessionFolder() != kStartCodeOk)
      code = kStartNoSessionFolder;
    if (code == kHookFailed) code = kStartSetupFailed;
  }
  gSilentEditor = 0;
  if (code == kStartCodeOk) {
    // An editor that holds its server but does not answer (stopped or hung) is the user's: it is
    // left as it is, and named once the icon is there.
    int32_t r = APP_Start(false, &gSilentEditor);
    if (r == kAppStarted || r == kAppNotAnswering) {
      if (HOST_Register(kEditorHostId) != kHostOk) code = kStartNoMemory;
    } else {
      code = r == kAppNoPath ? kStartNoMemory : kStartEditorFailed;
      if (r == kAppCannotStart) RecordEditorNotStarted();
    }
  }
  if (code != kStartCodeOk) {
    // A start that failed before or at the probe must not tell an editor to exit, nor take the
    // server's name (a later start would find it and end as if the suite ran): the editor and
    // the name may be another instance's, running or still starting. It shows its error without
    // a server, until the user ends it.
    MENU_Cleanup(alone);
    if (!MENU_IsQuietCode(code) && alone) MENU_StartServer(kServerReduced);
  }
  MENU_UnlockStartup(lock);
  return code;
}

int32_t MENU_Start(int32_t count, char** vector) {
  gStartCode = MENU_InitSequence(count, vector);
  if (!MENU_IsQuietCode(gStartCode)) MENU_BuildTray(gStartCode);
  if (gStartCode == kStartCodeOk && gSilentEditor != 0)
    MENU_ShowNotAnswering(kStrEditorNotAnswering, kStrNoOtherEditor, gSilentEditor);
  return gStartCode;
}

bool MENU_StartErrorText(int32_t code, std::string* title, std::string* text) {
  if (code == kStartCodeOk) return false;
  char t[kStringBufferSize] = "";
  char format[kStringBufferSize] = "";
  char out[kStringBufferSize] = "";
  MENU_LoadString(kStrStartErrorTitle, sizeof t, t);
  if (code == kStartNoSessionFolder) {
    const std::string acl =
        gSessionFolderAclDoubt ? MENU_AclDoubtText(gSessionFolderAclError) : gSessionFolderAclEntry;
    const MenuString says =
        !acl.empty()
            ? (gSessionFolderFromRuntime ? kStrNoSessionFolderAcl : kStrNoSessionFolderMadeAcl)
        : gSessionFolderOpenToGroup
            ? (gSessionFolderFromRuntime ? kStrNoSessionFolderGroup : kStrNoSessionFolderMadeGroup)
            : (gSessionFolderFromRuntime ? kStrNoSessionFolder : kStrNoSessionFolderMade);
    MENU_LoadString(says, sizeof format, format);
    std::snprintf(out, sizeof out, format, gSessionFolderProblem.c_str(), acl.c_str());
  } else if (code == kStartOtherInstanceNotAnswering) {
    MENU_LoadString(kStrOtherInstanceNotAnswering, sizeof format, format);
    std::snprintf(out, sizeof out, format, static_cast<long long>(gSilentInstance));
  } else if (code == gProblem.code && gProblem.defect != 0) {
    const MenuString lead = gProblem.object == kStartObjectFile     ? kStrFileProblem
                            : gProblem.object == kStartObjectFolder ? kStrFolderProblem
                                                                    : kStrServerFolderProblem;
    char defect[kStringBufferSize] = "";
    MENU_LoadString(lead, sizeof format, format);
    MENU_LoadString(gProblem.defect, sizeof defect, defect);
    std::snprintf(out, sizeof out, format, gProblem.path.c_str(), defect);
  } else if (code == kStartLoaderError) {
    int32_t loader = ENG_LoaderCode();
    if (loader == -1) {
      MENU_LoadString(kStrNotInGroup, sizeof out, out);
    } else {
      MENU_LoadString(kStrAdminError, sizeof format, format);
      std::snprintf(out, sizeof out, format, static_cast<int>(loader));
    }
  } else {
    MENU_LoadString(kStrStartError, sizeof format, format);
    std::snprintf(out, sizeof out, format, static_cast<int>(code));
  }
  *title = t;
  *text = out;
  return true;
}

void MENU_ShowStartError(int32_t code) {
  std::string title, text;
  if (!MENU_StartErrorText(code, &title, &text)) return;
  TRAY_ShowBalloon(MENU_Tray(), kBalloonError, title.c_str(), text.c_str());
}

void MENU_Cleanup(bool askEditorToExit) {
  HK_DestroyWindow();
  if (askEditorToExit) APP_PostExit(1, 0);
  PATH_Free(gAppDataFolder);
  gAppDataFolder = nullptr;
  MENU_UninstallHook();
  MENU_StopServer();
  HOST_FreeAll();
  MENU_ShutdownEngine();
  MENU_RemoveTray();
  INTEG_UnpublishData();
  IPC_Term();
}

int32_t MENU_WinMain(void* instance, const char* commandLine) {
  gStartCode = kStartNoMemory;
  int32_t exitValue = -1;
  MENU_SetMainThread(winsys::GetCurrentThreadId());
  char* text = commandLine != nullptr ? strdup(commandLine) : nullptr;
  int32_t count = 0;
  char** split = text != nullptr ? MENU_SplitCommandLine(text, &count) : nullptr;
  char** vector = nullptr;
  char* entry0 = nullptr;
  if (split != nullptr) {
    vector = static_cast<char**>(std::realloc(split, (count + 2) * sizeof(char*)));
    if (vector == nullptr) {
      std::free(split);
    } else {
      std::memmove(vector + 1, vector, (count + 1) * sizeof(char*));
      entry0 = static_cast<char*>(std::malloc(kModuleNameBufferSize));
      vector[0] = entry0;
      // A program under a folder whose name holds a backslash starts only to say so.
      if (entry0 != nullptr && ((MENU_GetModuleFileName(entry0, kModuleNameBufferSize) != 0 &&
                                 MENU_ProgramPath() != nullptr) ||
                                !MENU_ProgramFolderRefused().empty())) {
        MENU_Start(count + 1, vector);
      }
    }
  }
  DBG_Print("[BM] Start code %d", static_cast<int>(gStartCode));
  uint32_t invisible = MENU_CreateInvisibleWindow(instance);
  if (invisible == 0) DBG_Print("[BM] Cannot create invisible window");
  if (!MENU_IsQuietCode(gStartCode)) {
    if (gStartCode != kStartCodeOk) MENU_ShowStartError(gStartCode);
    exitValue = RunMessageLoop();
  }
  MENU_Cleanup(gStartCode != kStartOtherInstance);
  if (invisible != 0) winsys::DestroyWindow(invisible);
  winsys::UnregisterClass(kInvisibleWindowClass, instance);
  if (MENU_TakeRestartRequest() && !MENU_IsQuietCode(gStartCode)) MENU_StartReloader();
  MENU_FreeProgramPath();
  std::free(entry0);
  std::free(vector);
  std::free(text);
  return exitValue;
}
