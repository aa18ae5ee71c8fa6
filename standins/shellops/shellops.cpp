/*
 * Implements the shell items and the file-operation object declared in shellops.h on top of
 * std::filesystem. A UTF-16 parsing name is converted to UTF-8 and mapped to a native path (drive
 * Z to the root, other letters through BREVORAN_DRIVES), and an Item is made only for a path that
 * exists. An Operations object only queues copies, deletions and new items. At perform time it
 * first asks for elevation when it needs to, then runs the queue in order and stops at the first
 * filesystem error, which is mapped from errno to a Win32 code. One process-wide Records block,
 * guarded by its mutex, holds the scripted prompt answer and the queued, performed and prompt logs
 * that the test functions read and clear.
 */
#include "standins/shellops/shellops.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace shellops {
namespace {

namespace fs = std::filesystem;
using objects::HResultFromWin32;
using objects::kInvalidArg;
using objects::kOk;
using objects::kPointer;

// Win32 error numbers a perform or a look-up answers.
enum Win32Error : uint32_t {
  // HResultFromWin32 wraps these numbers; kErrGeneral is the fallback for any errno that Win32Of
  // does not list.
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrAccessDenied = 5,
  kErrDiskFull = 112,
  kErrAlreadyExists = 183,
  kErrGeneral = 31,
};

// Shared by every Operations object and by the test functions; each member is read or written only
// while holding lock.
struct Records {
  std::mutex lock;
  test::PromptAnswer answer = test::PromptAnswer::kGrant;
  HResult failure = objects::kFail;
  std::vector<test::PromptShown> prompts;
  std::vector<std::string> queued;
  std::vector<std::string> performed;
};
Records& R() {
  // Created once and never deleted, so the records stay usable from static destructors such as
  // gServeClass's.
  static Records* records = new Records;
  return *records;
}

// Takes the shared lock, so a caller must not already hold R().lock, because std::mutex is not
// recursive; AskElevation holds it and never calls Note.
void Note(std::vector<std::string>* list, const std::string& line) {
  std::lock_guard<std::mutex> hold(R().lock);
  list->push_back(line);
}

// Combines a high surrogate followed by a low one into one code point and turns any lone surrogate
// into U+FFFD. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as the
// four bytes F0 9F 98 80.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The folder a drive letter stands for: Z is the root, others come from BREVORAN_DRIVES.
bool DriveFolder(char letter, std::string* folder) {
  // Upper-cases an ASCII letter so that 'z' maps to the root too; any other character passes
  // unchanged.
  letter = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
  // Z gives an empty base, so NativeOf turns "Z:\dir" into "/dir".
  if (letter == 'Z') {
    folder->clear();
    return true;
  }
  // The variable is a ';'-separated list of "<letter>=<folder>" entries, and the first entry
  // matching the letter in either case wins. Example: "C=/data/;D=/x" with C gives "/data". An
  // entry needs at least one folder character, and an unset variable or no match answers false.
  const char* drives = std::getenv("BREVORAN_DRIVES");
  std::string list = drives ? drives : "";
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(';', at);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(at, end - at);
    if (entry.size() > 2 && entry[1] == '=' &&
        (entry[0] == letter || entry[0] == letter - 'A' + 'a')) {
      *folder = entry.substr(2);
      while (!folder->empty() && folder->back() == '/') folder->pop_back();
      return true;
    }
    // Steps past the ';'; after the last entry, at becomes size + 1 and the loop ends.
    at = end + 1;
  }
  return false;
}

// A parsing name as a native path; false for what names no place here.
bool NativeOf(const std::u16string& name, std::string* out) {
  // A name starting with '/' is already native and is returned unchanged.
  std::string text = Utf8(name);
  if (!text.empty() && text[0] == '/') {
    *out = text;
    return true;
  }
  // Anything else must look like "X:\..."; a relative name such as "src\a.dll" or a bare "C:"
  // answers false, which the callers turn into kInvalidArg.
  if (text.size() < 3 || text[1] != ':' || text[2] != '\\') return false;
  std::string base;
  if (!DriveFolder(text[0], &base)) return false;
  // rest keeps the leading backslash, so with base "" the name "Z:\dir\file\" becomes "/dir/file":
  // backslashes become slashes and trailing slashes go, except for a lone root.
  std::string rest = text.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  *out = base + rest;
  if (out->empty()) out->push_back('/');
  return true;
}

// One component or more, never leaving the parent.
bool RelativeOk(const std::string& name) {
  // The caller has already turned backslashes into slashes, so fs::path splits on them. Any ".."
  // component is refused, so "../src/a.dll" fails even though it would lead back into the parent.
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

// ENOENT gives path-not-found (3), not file-not-found (2); EEXIST and ENOTEMPTY both give
// already-exists (183).
uint32_t Win32Of(const std::error_code& e) {
  switch (e.value()) {
    case ENOENT: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrAccessDenied;
    case EEXIST:
    case ENOTEMPTY: return kErrAlreadyExists;
    case ENOSPC: return kErrDiskFull;
    default: return kErrGeneral;
  }
}

// Holds only a native path. Existence is checked when the item is made and never again, so a path
// removed later still yields its stored string.
class Item final : public objects::RefCounted<Item, ShellItem, kIidShellItem> {
 public:
  explicit Item(std::string path) : path_(std::move(path)) {}
  std::string NativePath() const override { return path_; }

 private:
  std::string path_;
};

// symlink_status counts a dangling symbolic link as existing, and the error_code overload keeps a
// failing status call from throwing. The item's own reference is dropped right after
// QueryInterface, leaving only what QueryInterface put in *out.
HResult GiveItem(const std::string& path, const Guid& iid, void** out) {
  std::error_code e;
  if (!fs::exists(fs::symlink_status(path, e))) return HResultFromWin32(kErrFileNotFound);
  auto* item = new Item(path);
  HResult r = item->QueryInterface(iid, out);
  item->Release();
  return r;
}

// One queued step; which fields matter depends on kind, and attributes is used only by kNew.
struct Operation {
  enum Kind { kCopy, kDelete, kNew } kind;
  std::string source;  // copy, delete: the item
  std::string folder;  // copy, new
  std::string name;    // copy, new
  uint32_t attributes = 0;

  // Builds the log line, e.g. "new /d made 0x90" for a kNew with attributes 0x90; the 16-byte
  // buffer fits "0x" plus eight hex digits.
  std::string Describe() const {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", attributes);
    switch (kind) {
      case kCopy: return "copy " + source + " -> " + folder + " as " + name;
      case kDelete: return "delete " + source;
      case kNew: return "new " + folder + " " + name + " " + hex;
    }
    return "";
  }

  // Reports a filesystem failure through the returned code instead of throwing.
  std::error_code Run() const {
    std::error_code e;
    switch (kind) {
      case kCopy: {
        fs::path target = fs::path(folder) / name;
        // A folder source is recreated under the target name and copied recursively, overwriting
        // files already there; a file source overwrites any existing target. Example: copying
        // /s/tree into /d with its own name yields /d/tree/sub/f.
        if (fs::is_directory(source, e)) {
          fs::create_directories(target, e);
          if (!e)
            fs::copy(source, target,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, e);
        } else {
          fs::copy_file(source, target, fs::copy_options::overwrite_existing, e);
        }
        break;
      }
      case kDelete: fs::remove_all(source, e); break;
      case kNew:
        if (attributes & kAttributeDirectory) {
          // create_directory returning false with no error means the folder already existed, which
          // is turned into EEXIST so the perform answers already-exists (183).
          if (!fs::create_directory(fs::path(folder) / name, e) && !e)
            e = std::make_error_code(std::errc::file_exists);
        } else {
          // "wx" creates an empty file exclusively, so an existing file fails with EEXIST instead
          // of being truncated.
          FILE* f = std::fopen((fs::path(folder) / name).c_str(), "wx");
          if (f == nullptr) {
            e = std::error_code(errno, std::generic_category());
          } else {
            std::fclose(f);
          }
        }
        break;
    }
    return e;
  }
};

// queue_ is filled only by Queue and emptied at each perform; granted_ remembers a granted prompt
// for the object's whole life.
class Operations final : public objects::RefCounted<Operations, FileOperation, kIidFileOperation> {
 public:
  Operations(bool elevated, uintptr_t owner) : elevated_(elevated), owner_(owner) {}

  HResult SetOperationFlags(uint32_t flags) override {
    flags_ = flags;
    return kOk;
  }
  // A null newName means the source's own file name. An empty name, a name containing '/', "." or
  // ".." is refused with kInvalidArg, and nothing is queued.
  HResult CopyItem(ShellItem* item, ShellItem* folder, const char16_t* newName, void*) override {
    if (item == nullptr || folder == nullptr) return kInvalidArg;
    std::string source = item->NativePath();
    std::string name = newName != nullptr ? Utf8(newName) : fs::path(source).filename().string();
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
      return kInvalidArg;
    // Both paths are read now, at queue time, not when the step runs.
    return Queue({Operation::kCopy, source, folder->NativePath(), name});
  }
  HResult DeleteItem(ShellItem* item, void*) override {
    if (item == nullptr) return kInvalidArg;
    return Queue({Operation::kDelete, item->NativePath(), "", ""});
  }
  HResult NewItem(ShellItem* folder, uint32_t attributes, const char16_t* name, const char16_t*,
                  void*) override {
    if (folder == nullptr || name == nullptr) return kInvalidArg;
    std::string text = Utf8(name);
    if (text.empty() || text.find('/') != std::string::npos || text == "." || text == "..")
      return kInvalidArg;
    Operation op{Operation::kNew, "", folder->NativePath(), text};
    op.attributes = attributes;
    return Queue(op);
  }
  // Swapping the queue out first empties it whatever happens next, so a refused prompt or a
  // failing step drops the remaining steps and a later perform starts fresh.
  HResult PerformOperations() override {
    std::vector<Operation> queue;
    queue.swap(queue_);
    HResult asked = AskElevation();
    if (objects::Failed(asked)) {
      // aborted_ is never reset, so one aborted perform is reported for the rest of the object's
      // life.
      aborted_ = true;
      return asked;
    }
    for (const Operation& op : queue) {
      std::error_code e = op.Run();
      if (e) {
        aborted_ = true;
        return HResultFromWin32(Win32Of(e));
      }
      // Only steps that succeeded reach the performed log.
      Note(&R().performed, op.Describe());
    }
    return kOk;
  }
  HResult GetAnyOperationsAborted(int* aborted) override {
    if (aborted == nullptr) return kPointer;
    *aborted = aborted_ ? 1 : 0;
    return kOk;
  }

 private:
  HResult Queue(const Operation& op) {
    queue_.push_back(op);
    // Every step is logged when queued, even if it is never performed.
    Note(&R().queued, op.Describe());
    return kOk;
  }

  // The prompt of an elevated object, once granted good for the object's life.
  HResult AskElevation() {
    // Prompts only an elevated object whose flags hold FOFX_SHOWELEVATIONPROMPT and that has not
    // yet been granted; a refused object prompts again at its next perform.
    if (!elevated_ || granted_ || (flags_ & FOFX_SHOWELEVATIONPROMPT) == 0) return kOk;
    // The answer is read and the prompt logged under one lock, so a concurrent SetPromptAnswer
    // cannot split them.
    std::lock_guard<std::mutex> hold(R().lock);
    granted_ = R().answer == test::PromptAnswer::kGrant;
    R().prompts.push_back({owner_, granted_});
    switch (R().answer) {
      case test::PromptAnswer::kGrant: return kOk;
      case test::PromptAnswer::kCancel: return kCopyEngineCancelled;
      case test::PromptAnswer::kUnreachable: return kCopyEngineSourceUnreachable;
      case test::PromptAnswer::kFailure: return R().failure;
    }
    return objects::kFail;
  }

  bool elevated_;
  uintptr_t owner_;
  bool granted_ = false;
  bool aborted_ = false;
  uint32_t flags_ = 0;
  std::vector<Operation> queue_;
};

// Registered below as the factory for kClsidFileOperation; in the tests, an object made through
// the elevation moniker prompts with the moniker's owner window.
HResult MakeOperations(bool elevated, uintptr_t owner, const Guid& iid, void** out) {
  auto* ops = new Operations(elevated, owner);
  HResult r = ops->QueryInterface(iid, out);
  ops->Release();
  return r;
}

// The class is served while the library is loaded.
struct ServeClass {
  // Registration happens when the library's static initializers run and revocation when its static
  // destructors run.
  ServeClass() : cookie(objects::CoRegisterClassObject(kClsidFileOperation, MakeOperations)) {}
  ~ServeClass() { objects::CoRevokeClassObject(cookie); }
  uint32_t cookie;
} gServeClass;

}  // namespace

HResult SHCreateItemFromParsingName(const char16_t* path, void*, const Guid& iid, void** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  std::string native;
  if (path == nullptr || !NativeOf(path, &native)) return kInvalidArg;
  return GiveItem(native, iid, out);
}

HResult SHCreateItemFromRelativeName(ShellItem* parent, const char16_t* name, void*,
                                     const Guid& iid, void** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  if (parent == nullptr || name == nullptr) return kInvalidArg;
  std::string relative = Utf8(name);
  // Backslashes become slashes before the check, so "..\x" is seen as having a ".." component.
  for (char& c : relative)
    if (c == '\\') c = '/';
  if (!RelativeOk(relative)) return kInvalidArg;
  return GiveItem((fs::path(parent->NativePath()) / relative).string(), iid, out);
}

namespace test {

// Applies to every prompt shown after the call, including prompts of objects already made; failure
// is used only with kFailure.
void SetPromptAnswer(PromptAnswer answer, HResult failure) {
  std::lock_guard<std::mutex> hold(R().lock);
  R().answer = answer;
  R().failure = failure;
}

std::vector<PromptShown> PromptsShown() {
  std::lock_guard<std::mutex> hold(R().lock);
  return R().prompts;
}

std::vector<std::string> QueuedOperations() {
  std::lock_guard<std::mutex> hold(R().lock);
  return R().queued;
}

std::vector<std::string> PerformedOperations() {
  std::lock_guard<std::mutex> hold(R().lock);
  return R().performed;
}

// Leaves the scripted answer as it is; tests reset it separately.
void ClearRecords() {
  std::lock_guard<std::mutex> hold(R().lock);
  R().prompts.clear();
  R().queued.clear();
  R().performed.clear();
}

}  // namespace test
}  // namespace shellops
