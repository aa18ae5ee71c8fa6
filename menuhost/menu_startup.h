// The menu host program's life: the entry (command line, program path), the start-up
// sequence that brings every service up in order under the start-up lock, the message loop
// of the main thread and the shutdown sequence. Everything here runs on the main thread.
#pragma once
#include <cstdint>
#include <string>

struct InstallationRecord;
struct IntegrationData;
struct SysFile;
struct SysPath;
struct stat;

// Start codes.
enum MenuStartCode : int32_t {
  kStartCodeOk = 0,
  kStartNoAppData = 1,
  kStartLockOpen = 2,
  kStartLockTake = 3,
  kStartNoInstallation = 4,
  kStartOtherInstance = 5,
  kStartNoAdapter = 6,
  kStartServerFailed = 11,
  kStartEditorFailed = 15,
  kStartOlderIntegrator = 17,
  // The session's private folder (runtime folder) is not the user's alone or cannot be made:
  // no server, shared memory or window-system state of ours could be trusted there.
  kStartNoSessionFolder = 18,
  // The integration data or the hook's shared object could not be made, or the hook library's
  // copy not loaded or installed as the hook: shown with what failed, never ended quietly.
  kStartSetupFailed = 19,
  // The selected installation's adapters folder cannot be listed, or its engine library not
  // loaded: shown with the folder or file and what is wrong with it, never ended quietly.
  kStartNoAdaptersFolder = 20,
  kStartEngineNotLoaded = 21,
  // Another instance serves "_BrevMenuServer_" but did not answer the probe within its bound
  // (stopped or hung): named by its process in the balloon, never ended quietly.
  kStartOtherInstanceNotAnswering = 22,
  // A name on the program's own way holds a backslash: the Windows-style paths of its
  // configuration, hook library and editor would read it as two names and lead to another
  // folder. Shown with the folder, never ended quietly.
  kStartProgramFolderRefused = 23,
  kStartLoaderError = 25,
  kStartFailed = -1,
  kStartNoMemory = -2,
};

inline constexpr const char kAppDataFolderName[] = "Brevoran";
inline constexpr const char kStartupLockName[] = "BM.lock";
// How long a start waits for the start-up lock that another process holds (another start of
// the user holds it while its start-up sequence runs, a few seconds at most) before it gives up
// and says so.
inline constexpr int32_t kStartupLockWaitMs = 30000;
// How long the probe waits for each answer of a running instance: an instance answers at once,
// whatever it is doing.
inline constexpr int32_t kProbeWaitMs = 5000;
// How long the probe waits, in all, for instances on their way out to be gone (a failed start it
// asked to end, or one that no longer serves): the name is theirs until their process ends, and
// an end unloads what was loaded, which a busy machine may make slow.
inline constexpr int32_t kEndingInstanceWaitMs = kStartupLockWaitMs;
inline constexpr const char kOlderIntegratorClass[] = "ScribaneIntegrator32";
inline constexpr const char kInvisibleWindowClass[] = "_BrevMenuInvisibleWindowClass_";
inline constexpr int32_t kModuleNameBufferSize = 512;

// Strings of the program's string table.
enum MenuString : uint32_t {
  kStrAlertTitle = 1,
  kStrStartErrorTitle = 3,
  kStrOlderIntegrator = 10,
  kStrStartError = 11,
  kStrNotInGroup = 12,
  kStrAdminError = 13,
  kStrNoSessionFolder = 14,      // the folder XDG_RUNTIME_DIR names
  kStrNoSessionFolderMade = 15,  // the one made elsewhere when that variable is not set
  // The same folders, open to their group, which is not the user's alone (chmod g-w).
  kStrNoSessionFolderGroup = 7,
  kStrNoSessionFolderMadeGroup = 8,
  // The same folders, whose access ACL lets another user or a group write into them (the entry).
  kStrNoSessionFolderAcl = 5,
  kStrNoSessionFolderMadeAcl = 6,
  // A start stopped by a file or folder: "Le fichier/dossier « path » <defect> : ...".
  kStrFileProblem = 16,
  kStrFolderProblem = 17,
  kStrServerFolderProblem = 18,        // the session's folder, where the server could not start
  kStrOtherInstanceNotAnswering = 19,  // with the process of the instance that does not answer
  // What is wrong with it.
  kStrDefectLink = 30,
  kStrDefectPipe = 31,
  kStrDefectSocket = 32,
  kStrDefectDevice = 33,
  kStrDefectFolder = 34,       // a folder where a file belongs
  kStrDefectRegularFile = 35,  // a file where a folder belongs
  kStrDefectOtherUser = 36,
  kStrDefectOpenToOthers = 37,
  kStrDefectOpenToGroup = 55,  // open to its group, which is not the user's alone (chmod g-w)
  kStrDefectOpenByAcl = 56,    // its access ACL lets another user or a group write into it
  kStrDefectNotWritable = 38,  // the user's own file, which the user may not write
  kStrDefectSeveralNames = 39,
  kStrDefectCannotCreate = 40,
  kStrDefectReplaced = 41,  // changed between its check and its use
  kStrDefectCannotLock = 42,
  kStrDefectMissing = 43,
  kStrDefectNoNewFile = 44,  // a folder where the user cannot make a file
  kStrDefectCannotWrite = 45,
  kStrDefectNotAHookLibrary = 46,
  kStrDefectRegistrationsHeldUp = 47,
  kStrDefectCannotOpen = 48,
  kStrDefectNoAccess = 49,    // the user's own folder or file, which the user may not open
  kStrDefectCannotLoad = 20,  // a file that is no library the program can load
  kStrDefectNoFolders = 21,   // a configuration file that names no installation folder
  kStrDefectNoEngine = 22,    // an installation folder without the engine library
  kStrDefectNoAdapter = 23,   // an adapters folder without any adapter
  kStrDefectEntryMissing = 24,
  kStrDefectEntryRefused = 25,
  kStrDefectCannotStart = 26,     // a program that cannot be started
  kStrDefectOtherUsersLink = 27,  // a link of another user's on the way: they choose its target
  kStrDefectLinkCutShort = 28,    // a link whose target is too long to be read whole
  kStrDefectStillLocked = 29,     // a lock another process held past the wait's bound
  kStrDefectBackslashName = 57,   // a folder whose name the Windows-style paths would split
  // What strings 5 and 6 say, in their parentheses, of an access ACL that says nothing sure.
  kStrAclMalformed = 58,
  kStrAclUnreadable = 59,  // with the reason: one of the following
  kStrReasonAccessDenied = 60,
  kStrReasonInputOutput = 61,
  kStrReasonNoMemory = 62,
  kStrReasonTooLarge = 63,
  kStrReasonOther = 64,  // with the error number
};

// Which kind of thing a start problem names (the lead of its balloon).
enum StartObject : uint32_t {
  kStartObjectFile,
  kStartObjectFolder,
  kStartObjectServerFolder,
};

int32_t MENU_WinMain(void* instance, const char* commandLine);
char** MENU_SplitCommandLine(char* text, int32_t* count);
int32_t MENU_Start(int32_t count, char** vector);
int32_t MENU_InitSequence(int32_t count, char** vector);
bool MENU_IsQuietCode(int32_t code);
int32_t MENU_StartCode();
// The balloon's title and text for a start code; false for code 0 (no balloon).
bool MENU_StartErrorText(int32_t code, std::string* title, std::string* text);
void MENU_ShowStartError(int32_t code);
void MENU_Cleanup(bool askEditorToExit);
int32_t MENU_LoadString(uint32_t id, int32_t size, char* buffer);
SysPath* MENU_GetAppDataFolder();
// Opens and locks BM.lock: 0, 1 without the folder, 2 when it cannot be opened, or made where
// it is missing (also when it is anything but a regular file of the user's own alone: a link, a
// pipe, a socket, a folder, another user's file, which is refused at once, never followed nor
// waited on; it is opened for reading only, so a suite's folder the user may not write into
// does not stop the start while it holds the lock file), 3 when
// it cannot be locked (also when another process still holds its lock once the wait's bound,
// kStartupLockWaitMs, has passed: a start of the user holds it for a moment only). A lock file
// that others could open (an older start left it readable by them) is never locked: a process
// of theirs could hold it for ever. A fresh one of the user's alone takes its place first. The
// suite's folder (code 1) must be a real folder of the user's, reached where no other user can
// change a name; both are checked through descriptors, and a refusal records the start problem
// that names the file or folder and what is wrong with it.
int32_t MENU_LockStartup(SysFile** file);
// MENU_LockStartup with the wait bounded by waitMs instead.
int32_t MENU_LockStartupWithin(SysFile** file, int32_t waitMs);
void MENU_UnlockStartup(SysFile* file);
// Whether another instance of the user's runs (a step of the start-up, under the start-up lock):
// 0 when none serves "_BrevMenuServer_"; 5 when one does; 22 when one took the connection but did
// not answer within the bound (kProbeWaitMs), its process kept for the balloon. An instance in
// the reduced mode (a failed start that shows its error until the user ends it) is not the
// running instance: it is asked to end. Neither is a process that holds the name but serves no
// more (an instance on its way out). Either is waited for until its process has ended, since
// the name is its own until then, and 0 comes once it is gone (22, naming it, when it is still
// there after kEndingInstanceWaitMs in all).
int32_t MENU_ProbeRunningInstance();
// For tests: the bound of the start-up sequence's wait for the start-up lock, in milliseconds
// (negative: kStartupLockWaitMs again).
void MENU_SetStartupLockWait(int32_t waitMs);
// The session's private folder checked (IPC_SessionFolder): 0, or kStartNoSessionFolder with
// the folder kept for the start error balloon (MENU_SessionFolderProblem), which names
// XDG_RUNTIME_DIR only when that variable gave the folder.
int32_t MENU_CheckSessionFolder();
const std::string& MENU_SessionFolderProblem();
// What the balloon of a session folder says, in the parentheses of strings 5 and 6, of an
// access ACL that says nothing sure (folder_walk::Writers::kAclUnknown), in the balloon's
// language: that it is malformed (unreadable 0), or that it could not be read and why (the
// errno of the read).
std::string MENU_AclDoubtText(int unreadable);
bool MENU_FindOlderIntegrator();

// The start problem: the file or folder (its POSIX path) that made the step fail with the code,
// and what is wrong with it (a kStrDefect string). The balloon of that code names them. Set by
// the failing step; cleared when a start-up sequence begins.
void MENU_SetStartProblem(int32_t code, StartObject object, const std::string& path,
                          uint32_t defect);
void MENU_ClearStartProblem();
// What is wrong with an entry (lstat) found where a folder (folderWanted) or a regular file of
// the user's belongs: a kStrDefect string, 0 when its kind and owner are right.
uint32_t MENU_DefectOfEntry(const struct stat& st, bool folderWanted);
// After an open of the name in the folder (a descriptor, or AT_FDCWD) failed with the error
// number: what is wrong with what stands there now (lstat), else with the open itself.
uint32_t MENU_DefectAfterFailedOpen(int folder, const char* name, bool folderWanted, int number);
// What is wrong with an installation's folder (folderWanted) or file, which may be any user's,
// that could not be listed or loaded: missing, of another kind, not open to the user, else
// `otherwise` (a kStrDefect string).
uint32_t MENU_DefectOfInstalledEntry(const std::string& path, bool folderWanted,
                                     uint32_t otherwise);
// The installations of the configuration file (read, then chosen: CFG_ReadInstallations and
// CFG_SelectInstallation): 0 with the count kept and the selected index, or
// kStartNoInstallation with the start problem naming the configuration file, or the first
// configured folder, and what is wrong with it. The records are the caller's to free.
int32_t MENU_ChooseInstallation(const SysPath* config, InstallationRecord* records, int32_t* count,
                                int32_t* selected);
// The integration data block built from the installations (INTEG_BuildData): its result, but
// kStartNoAdaptersFolder with the start problem naming the selected installation's adapters
// folder when that cannot be listed, and kStartNoAdapter with it naming that folder when it
// holds no adapter.
int32_t MENU_BuildIntegrationData(const InstallationRecord* records, int32_t count,
                                  int32_t selected, IntegrationData** block);
uint32_t MENU_CreateInvisibleWindow(void* instance);
