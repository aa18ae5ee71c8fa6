// Elevated file operations: after the user's consent in a warning box whose OK button shows
// the elevation shield, copies into a protected folder and deletions there run as one shell
// file operation made through the elevation moniker. Two modes: the list mode (a module and
// its ".rsm" companion copied into a folder, listed names and their companions deleted there)
// and the folder mode (a file or folder copied into a folder, replacing its namesake). On a
// system older than version 6 nothing is done. Elevation here gives no right the user lacks:
// a folder the user cannot write fails honestly.
//
// Also the token checks (the effective user of this process) and the menu host's alert
// dialog 30000. Requests run on the RPC thread that received them, which the consent box,
// the prompt and the whole operation block; everything lives for the request only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "standins/objects/objects.h"
#include "standins/shellops/shellops.h"
#include "standins/winsys/winsys_types.h"

struct SysPath;

// Results of both modes ("ipError" of "copyWithElevation").
enum ElevationResult : int32_t {
  kElevDone = 0,
  kElevPathText = 16,    // a path has no text form
  kElevFailed = 18,      // the operation failed, or the system is older than version 6
  kElevDeclined = 19,    // the user declined the box or cancelled the operation
  kElevBadRequest = 20,  // a listed name is not a plain name (nothing is done)
  kElevUnreachable = 26,
  kElevNoMemory = -2,
};

inline constexpr uint32_t kStrConsent = 100;
inline constexpr uint32_t kAlertDialogId = 30000;
inline constexpr int kAlertIconControl = 1001;
inline constexpr int kAlertTextControl = 1000;
inline constexpr uint32_t kAlertIcon = 20001;
inline constexpr char kShieldOwnerClass[] = "Elevation_MessageBox_DummyClass";
inline constexpr char kElevationOwnerClass[] = "DummyClass_Elevation_CoCreateInstance";
inline constexpr uint32_t kShieldTimerMs = 10;
inline constexpr uintptr_t kShieldTimerId = 1;
inline constexpr int32_t kConsentBufferSize = 1536;
// The failure a user's cancel is reported as (low 16 bits 1223, "cancelled").
inline constexpr objects::HResult kCancelledByUser = objects::MakeHResult(0x802704C7);
inline constexpr uint32_t kCancelledCode = 1223;
// The rights a file's generic rights stand for.
inline constexpr uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u,
                          kGenericExecute = 0x20000000u, kGenericAll = 0x10000000u;
inline constexpr uint32_t kFileReadData = 0x1, kFileWriteData = 0x2, kFileAppendData = 0x4,
                          kFileExecute = 0x20, kDeleteRight = 0x10000;
struct GenericMapping {
  uint32_t read, write, execute, all;
};
// ELEV_ElevationWouldGrant's answers (a linked token of a limited administrator, answer 1,
// does not exist here).
enum ElevationGrant : int32_t {
  kGrantNothing = 0,
  kGrantLinkedToken = 1,
  kGrantAdministrators = 2
};

// One entry of the list operation: source name, target name; empty for none.
struct ElevEntry {
  std::string source;
  std::string target;
};

// The companion of a module: its name up to its first dot, then ".rsm".
std::string ELEV_CompanionName(const std::string& fileName);
// The index-th of the count zero-terminated names of the block; false at or past the count
// or past the block's end. A last name without its terminator ends at the block's end.
bool ELEV_NameAt(const char* block, int32_t blockSize, int32_t count, int32_t index,
                 std::string* name);
// A name of one component: not empty, no separator, no ':', not "." or "..".
bool ELEV_IsPlainName(const std::string& name);

// The modes (results above). The list holds `count` names (UTF-8) in `listSize` bytes.
int32_t ELEV_CopyFileAndDelete(const SysPath* sourceFile, const SysPath* destinationFolder,
                               int32_t count, const char* list, int32_t listSize);
int32_t ELEV_CopyIntoFolder(const SysPath* source, const SysPath* destinationFolder);

bool ELEV_AskConsent(const SysPath* destinationFolder);
// The box for an installation kind (no product name for the kind: false, no box).
bool ELEV_AskConsentForKind(int32_t kind, const SysPath* destinationFolder);
int ELEV_ShieldMessageBox(winsys::Window owner, const char* text, const char* caption,
                          uint32_t type, int buttonId);
objects::HResult ELEV_CreateElevated(winsys::Window owner, const objects::Guid& clsid,
                                     const objects::Guid& iid, void** out);
// The shell operations on Windows-1252 paths and names.
objects::HResult ELEV_FileOperationList(const std::string& sourceFolder,
                                        const std::string& destinationFolder,
                                        const std::vector<ElevEntry>& entries);
objects::HResult ELEV_FileOperationCopyInto(const std::string& destinationFolder,
                                            const std::string& sourcePath);
// The item of a folder, creating the missing levels from the top down (each performed at once).
objects::HResult ELEV_FolderItem(const std::string& folder, shellops::FileOperation* operation,
                                 shellops::ShellItem** item);
// The calling thread in a single-threaded apartment for the scope's length.
class ELEV_ComApartment {
 public:
  ELEV_ComApartment();
  ~ELEV_ComApartment();
  ELEV_ComApartment(const ELEV_ComApartment&) = delete;
  ELEV_ComApartment& operator=(const ELEV_ComApartment&) = delete;
  objects::HResult result() const { return result_; }

 private:
  objects::HResult result_;
};
bool ELEV_IsVistaOrLater();

// Token checks, for the process's effective user.
bool ELEV_IsElevatedFull();
GenericMapping ELEV_FileGenericMapping();
// The access with its generic rights replaced by the specific ones they stand for.
uint32_t ELEV_MapGenericRights(uint32_t access);
bool ELEV_TokenAccessCheck(const SysPath* path, uint32_t desiredAccess);
// Whether the administrators (relative id 512 when asked: the domain's) would get the access:
// answered as for the superuser.
bool ELEV_AdminAccessCheck(const SysPath* path, uint32_t desiredAccess, bool domainAdmins);
int32_t ELEV_ElevationWouldGrant(const SysPath* path, uint32_t desiredAccess);

// The alert dialog 30000: the text given, else the string with that id; icon kind 1 warning,
// 2 question, any other error. Answers the dialog's result (IDOK), -1 when it cannot be shown.
intptr_t MENU_ShowAlert(uint32_t stringId, const char* text, int16_t iconKind);
// Dialog 30000 as the window system keeps it for the program (registered at first use).
void MENU_RegisterAlertDialog();

struct IpcMessageReader;
struct IpcMessage;
// The menu server's "copyWithElevation": writes "ipError"; always answers 0.
int32_t MENU_HandleCopyWithElevation(const IpcMessageReader* reader, IpcMessage* reply);
