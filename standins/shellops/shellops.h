// The shell's file operations: shell items made from a path ("parsing name") or from a name
// relative to a folder's item, and the file-operation object that queues copies, deletions
// and new folders and performs them at once. One instance per process (a shared library,
// file "shell32.dll"); the file-operation class is served through the component-object
// stand-in (standins/objects) while the library is loaded.
//
// Paths are the platform's: "Z:\dir\file" is "/dir/file"; other drive letters only through
// BREVORAN_DRIVES ("C=/some/dir;D=/other"); a path starting with '/' is taken as it is.
// Operations run with the rights of the user: an object made through the elevation moniker
// first asks the user (the elevation prompt, when its flags ask for it) at its first
// perform; a granted prompt changes no right, so a folder the user cannot write fails.
// The prompt grants unless a test scripts another answer (shellops::test).
// Any thread may call; one object is used by one thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "standins/objects/objects.h"
#include "standins/standin_export.h"

namespace shellops {

using objects::Guid;
using objects::HResult;

inline constexpr Guid kClsidFileOperation = {
    0x3AD05575, 0x8857, 0x4850, {0x92, 0x77, 0x11, 0xB8, 0x5B, 0xDB, 0x8E, 0x09}};
inline constexpr Guid kIidFileOperation = {
    0x947AAB5F, 0x0A5C, 0x4C13, {0xB4, 0xD6, 0x4B, 0xF7, 0x83, 0x6F, 0xC9, 0xF8}};
inline constexpr Guid kIidShellItem = {
    0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};

// Operation flags.
inline constexpr uint32_t FOF_NOCONFIRMATION = 0x0010;
inline constexpr uint32_t FOF_NOERRORUI = 0x0400;
inline constexpr uint32_t FOFX_SHOWELEVATIONPROMPT = 0x00040000;
// Attributes of a new item.
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeNormal = 0x80;

// Results of a perform besides the Win32 errors (HResultFromWin32: 2 not found, 3 path not
// found, 5 access denied, 183 already exists, 112 disk full).
inline constexpr HResult kCopyEngineCancelled = objects::MakeHResult(0x80270000);
inline constexpr HResult kCopyEngineSourceUnreachable = objects::MakeHResult(0x80270035);

class ShellItem : public objects::Unknown {
 public:
  // The item's path as the platform names it ("/dir/file").
  virtual std::string NativePath() const = 0;

 protected:
  ~ShellItem() = default;
};

class FileOperation : public objects::Unknown {
 public:
  virtual HResult SetOperationFlags(uint32_t flags) = 0;
  // Queues a copy of the item (file, or folder with its contents) into the folder under the
  // name (NULL: its own name); an existing target of that name is replaced.
  virtual HResult CopyItem(ShellItem* item, ShellItem* folder, const char16_t* newName,
                           void* sink) = 0;
  // Queues the deletion of the item (a folder with its contents).
  virtual HResult DeleteItem(ShellItem* item, void* sink) = 0;
  // Queues a new item in the folder: a folder when the attributes hold kAttributeDirectory,
  // else an empty file (templateName is not used).
  virtual HResult NewItem(ShellItem* folder, uint32_t attributes, const char16_t* name,
                          const char16_t* templateName, void* sink) = 0;
  // Performs what is queued, in order, and empties the queue. The first failure stops it and
  // is the result (what was done before stays done).
  virtual HResult PerformOperations() = 0;
  virtual HResult GetAnyOperationsAborted(int* aborted) = 0;

 protected:
  ~FileOperation() = default;
};

// The item of an existing path; HResultFromWin32(2) when nothing is there, kInvalidArg for
// a path that names no place of this system.
STANDIN_API HResult SHCreateItemFromParsingName(const char16_t* path, void* bindContext,
                                                const Guid& iid, void** out);
// The item of an existing name inside the folder's item (one or more components).
STANDIN_API HResult SHCreateItemFromRelativeName(ShellItem* parent, const char16_t* name,
                                                 void* bindContext, const Guid& iid, void** out);

namespace test {

enum class PromptAnswer { kGrant, kCancel, kUnreachable, kFailure };
// How every elevation prompt from now on is answered (kGrant at first). kCancel makes the
// perform answer kCopyEngineCancelled, kUnreachable kCopyEngineSourceUnreachable, kFailure
// the given failure; nothing queued is done then.
STANDIN_API void SetPromptAnswer(PromptAnswer answer, HResult failure = objects::kFail);
struct PromptShown {
  uintptr_t owner = 0;  // the window given to the elevation moniker
  bool granted = false;
};
STANDIN_API std::vector<PromptShown> PromptsShown();
// Every operation queued so far, in order: "copy <path> -> <folder> as <name>",
// "delete <path>", "new <folder> <name> 0x<attributes>" (native paths).
STANDIN_API std::vector<std::string> QueuedOperations();
// Every operation performed so far, in the same form.
STANDIN_API std::vector<std::string> PerformedOperations();
STANDIN_API void ClearRecords();

}  // namespace test
}  // namespace shellops
