/*
 * Copies a file, and the ".rsm" file that goes with it, into a folder that needs administrator
 * rights, and deletes listed names there, through an elevated shell file-operation object. The
 * user is asked first in a message box whose OK button gets the shield mark.
 * ELEV_CopyFileAndDelete and ELEV_CopyIntoFolder check the paths and names and turn them into
 * Windows-1252, ask consent and build their entries. RunFileOperation then creates the elevated
 * object inside a COM apartment, lets a queue function add items, and performs them all at once.
 * ResultOf turns the final HResult into a kElev code.
 */
#include "menuhost/elevation.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "menuhost/engine_control.h"
#include "menuhost/installations.h"
#include "menuhost/menu_startup.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"
#include "standins/kernel/os_version.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

namespace {

using objects::HResult;
using shellops::FileOperation;
using shellops::ShellItem;

// Size of Cp1252Of's round-trip buffers: kTextUnits UTF-16 units coming back, twice that in bytes
// going out.
constexpr int32_t kTextUnits = 1024;

// Releases a component object at the end of its scope.
template <typename T>
struct Held {
  // Filled through out() and released once by the destructor. Copying is deleted so that two
  // holders can never release the same object.
  T* p = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p != nullptr) p->Release();
  }
  void** out() { return reinterpret_cast<void**>(&p); }
};

// Windows-1252 text and its UTF-16 form; false when the text has no exact form in the other.
bool Cp1252Of(const char16_t* units, std::string* text) {
  // Round trip: the text goes to Windows-1252 and back, and the result is compared with the
  // original. A character with no exact Windows-1252 form changes on the way, so the path is
  // refused rather than turned into a different one.
  char buffer[kTextUnits * 2];
  char16_t back[kTextUnits];
  if (TXT_Utf16ToCp1252Z(units, buffer, sizeof buffer) != kTxtDone ||
      TXT_Cp1252ToUtf16Z(buffer, back, kTextUnits) != kTxtDone ||
      std::u16string(back) != std::u16string(units))
    return false;
  *text = buffer;
  return true;
}

std::u16string Utf16Of(const std::string& cp1252) {
  // Each Windows-1252 byte becomes one UTF-16 unit, so size + 1 units hold the text and its
  // terminator. The returned string stops at the first zero.
  std::vector<char16_t> units(cp1252.size() + 1);
  TXT_Cp1252ToUtf16Z(cp1252.c_str(), units.data(), static_cast<int32_t>(units.size()));
  return units.data();
}

bool PathText(const SysPath* path, std::string* text) {
  return path != nullptr && Cp1252Of(path->path, text);
}

// Where the last backslash is (outside a drive root "X:\" it splits folder and name).
void SplitLast(const std::string& path, std::string* folder, std::string* name) {
  // For example, "C:\a\b.exe" gives "C:\a" and "b.exe". "C:\b.exe" has its backslash at 2 after a
  // colon, so the folder stays "C:\" with its root backslash. "b.exe" gives an empty folder.
  size_t at = path.find_last_of('\\');
  if (at == std::string::npos) {
    folder->clear();
    *name = path;
    return;
  }
  *folder = path.substr(0, at == 2 && path[1] == ':' ? at + 1 : at);
  *name = path.substr(at + 1);
}

bool Exists(const std::string& cp1252Path) {
  // A path counts as existing when the shell can make an item of it. The item is released by Held
  // at once.
  Held<ShellItem> item;
  return objects::Succeeded(shellops::SHCreateItemFromParsingName(
      Utf16Of(cp1252Path).c_str(), nullptr, shellops::kIidShellItem, item.out()));
}

int32_t ResultOf(HResult r) {
  if (objects::Succeeded(r)) return kElevDone;
  if (r == shellops::kCopyEngineSourceUnreachable) return kElevUnreachable;
  // Any HResult whose low 16 bits equal kCancelledCode counts as declined, whatever its facility.
  if ((static_cast<uint32_t>(r) & 0xFFFF) == kCancelledCode) return kElevDeclined;
  if (r == objects::kOutOfMemory) return kElevNoMemory;
  return kElevFailed;
}

// The common part of both operations: an elevated file-operation object for the thread's
// request, the items queued by `queue`, then everything performed at once.
template <typename Queue>
HResult RunFileOperation(Queue queue) {
  if (!ELEV_IsVistaOrLater()) return objects::kNotImplemented;
  ELEV_ComApartment apartment;
  if (objects::Failed(apartment.result())) return apartment.result();
  // Declared after the apartment, so it is destroyed first: the object is released before the
  // apartment's uninitialize.
  Held<FileOperation> operation;
  HResult r = ELEV_CreateElevated(0, shellops::kClsidFileOperation, shellops::kIidFileOperation,
                                  operation.out());
  if (objects::Failed(r)) return r;
  // Shows the elevation prompt but no error dialogs or confirmations. The queue runs only if the
  // flags were set, and PerformOperations runs only if the whole queue succeeded.
  r = operation.p->SetOperationFlags(shellops::FOFX_SHOWELEVATIONPROMPT | shellops::FOF_NOERRORUI |
                                     shellops::FOF_NOCONFIRMATION);
  if (objects::Succeeded(r)) r = queue(operation.p);
  if (objects::Succeeded(r)) r = operation.p->PerformOperations();
  return r == shellops::kCopyEngineCancelled ? kCancelledByUser : r;
}

// One-shot timer callback that runs inside the message box's modal loop. It kills itself first,
// then looks among the thread's top-level windows for the one owned by the hidden owner, which is
// the box.
void ShieldTimer(winsys::Window owner, uint32_t, uintptr_t id, uint32_t) {
  winsys::KillTimer(owner, id);
  struct Search {
    winsys::Window owner;
    winsys::Window box;
  } search{owner, 0};
  winsys::EnumThreadWindows(
      winsys::GetCurrentThreadId(),
      [](winsys::Window w, winsys::LParam data) -> int {
        auto* s = reinterpret_cast<Search*>(data);
        if ((winsys::GetWindowLongPtr(w, winsys::GWL_STYLE) & winsys::WS_CHILD) != 0 ||
            winsys::GetWindow(w, winsys::GW_OWNER) != s->owner)
          return 1;
        s->box = w;
        return 0;
      },
      reinterpret_cast<winsys::LParam>(&search));
  // The box was not found: the timer is already gone, so no shield is drawn and the search is not
  // tried again.
  if (search.box == 0) return;
  // The button id that ELEV_ShieldMessageBox stored as a property on the owner.
  auto button = static_cast<int>(winsys::GetProp(owner, kShieldOwnerClass));
  winsys::SendMessage(winsys::GetDlgItem(search.box, button), winsys::BCM_SETSHIELD, 0, 1);
}

}  // namespace

std::string ELEV_CompanionName(const std::string& fileName) {
  // Cuts at the first dot: "a.b.exe" gives "a.rsm". With no dot, find gives npos and substr keeps
  // the whole name, so "menu" gives "menu.rsm".
  return fileName.substr(0, fileName.find('.')) + ".rsm";
}

// Walks a block of zero-terminated names. For "ab\0cd\0" (size 6) and index 1, the first name ends
// at 2, the next starts at 3 and ends at 5, giving "cd". A last name without a terminator ends at
// blockSize. Running past blockSize before reaching index answers false.
bool ELEV_NameAt(const char* block, int32_t blockSize, int32_t count, int32_t index,
                 std::string* name) {
  if (block == nullptr || blockSize <= 0 || index < 0 || index >= count) return false;
  int32_t at = 0;
  for (int32_t i = 0;; ++i) {
    if (at >= blockSize) return false;
    const void* zero = std::memchr(block + at, 0, static_cast<size_t>(blockSize - at));
    int32_t end =
        zero != nullptr ? static_cast<int32_t>(static_cast<const char*>(zero) - block) : blockSize;
    if (i == index) {
      name->assign(block + at, static_cast<size_t>(end - at));
      return true;
    }
    at = end + 1;
  }
}

bool ELEV_IsPlainName(const std::string& name) {
  // Rejects empty, "." and "..", and any separator or colon, so that the name can only point to an
  // entry directly inside the destination folder.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string::npos;
}

bool ELEV_IsVistaOrLater() {
  kernel::OsVersionInfo info{};
  info.size = sizeof info;
  return kernel::GetVersionEx(&info) && info.major > 5;
}

ELEV_ComApartment::ELEV_ComApartment()
    : result_(objects::CoInitializeEx(nullptr, objects::kApartmentThreaded)) {}

ELEV_ComApartment::~ELEV_ComApartment() {
  // Only a successful initialization is balanced by an uninitialize.
  if (objects::Succeeded(result_)) objects::CoUninitialize();
}

int ELEV_ShieldMessageBox(winsys::Window owner, const char* text, const char* caption,
                          uint32_t type, int buttonId) {
  // Without a shield to show, this is an ordinary message box.
  if (!ELEV_IsVistaOrLater() || buttonId == 0)
    return winsys::MessageBox(owner, text, caption, type);
  winsys::WndClass wc;
  wc.proc = winsys::DefWindowProc;
  wc.className = kShieldOwnerClass;
  // The result is not checked: later calls find the class already registered, and the class is
  // still usable.
  winsys::RegisterClass(wc);  // already there after the first box
  // A zero-size popup that owns the box, so that ShieldTimer can find the box by its owner.
  winsys::Window shieldOwner = winsys::CreateWindow(winsys::WS_EX_NOACTIVATE, kShieldOwnerClass, "",
                                                    winsys::WS_POPUP | winsys::WS_VISIBLE, 0, 0, 0,
                                                    0, owner, 0, nullptr, nullptr);
  if (shieldOwner == 0) return winsys::MessageBox(owner, text, caption, type);
  winsys::SetForegroundWindow(shieldOwner);
  winsys::SetProp(shieldOwner, kShieldOwnerClass, static_cast<uintptr_t>(buttonId));
  // The timer fires from the box's own message loop, once the box exists.
  winsys::SetTimer(shieldOwner, kShieldTimerId, kShieldTimerMs, ShieldTimer);
  int answer = winsys::MessageBox(shieldOwner, text, caption, type);
  winsys::KillTimer(shieldOwner, kShieldTimerId);
  winsys::RemoveProp(shieldOwner, kShieldOwnerClass);
  winsys::DestroyWindow(shieldOwner);
  return answer;
}

bool ELEV_AskConsentForKind(int32_t kind, const SysPath* destinationFolder) {
  const char* product = CFG_ProductNameOfKind(kind);
  std::string folder;
  // Consent fails without a product name for the kind, a destination with an exact Windows-1252
  // form, or a loaded format string. A caption that fails to load stays empty.
  if (product == nullptr || !PathText(destinationFolder, &folder)) return false;
  char format[kConsentBufferSize] = "";
  char caption[256] = "";
  if (MENU_LoadString(kStrConsent, sizeof format, format) <= 0) return false;
  MENU_LoadString(kStrAlertTitle, sizeof caption, caption);
  char text[kConsentBufferSize];
  std::snprintf(text, sizeof text, format, product, folder.c_str(), product);
  // Task-modal OK/Cancel box with the shield on OK. Only OK counts as consent.
  return ELEV_ShieldMessageBox(0, text, caption,
                               winsys::MB_TASKMODAL | winsys::MB_ICONWARNING | winsys::MB_OKCANCEL,
                               winsys::IDOK) == winsys::IDOK;
}

bool ELEV_AskConsent(const SysPath* destinationFolder) {
  return ELEV_AskConsentForKind(ENG_SelectedKind(), destinationFolder);
}

HResult ELEV_CreateElevated(winsys::Window owner, const objects::Guid& clsid,
                            const objects::Guid& iid, void** out) {
  // out is cleared first, so every failure leaves it NULL.
  if (out == nullptr) return objects::kPointer;
  *out = nullptr;
  if (!ELEV_IsVistaOrLater()) return objects::kNotImplemented;
  char16_t clsidText[40];
  objects::StringFromGuid2(clsid, clsidText, 40);
  const std::u16string moniker = u"Elevation:Administrator!new:" + std::u16string(clsidText);
  winsys::Window centred = 0;
  // With no owner, a zero-size popup at the centre of the screen owns the elevation prompt. It is
  // destroyed after the call whatever the result.
  if (owner == 0) {
    // Something of ours in front to own the prompt.
    winsys::WndClass wc;
    wc.proc = winsys::DefWindowProc;
    wc.className = kElevationOwnerClass;
    winsys::RegisterClass(wc);
    winsys::Rect screen{};
    winsys::GetWindowRect(winsys::GetDesktopWindow(), &screen);
    centred = winsys::CreateWindow(winsys::WS_EX_NOACTIVATE, kElevationOwnerClass, "",
                                   winsys::WS_POPUP | winsys::WS_VISIBLE,
                                   (screen.left + screen.right) / 2,
                                   (screen.top + screen.bottom) / 2, 0, 0, 0, 0, nullptr, nullptr);
    if (centred != 0) winsys::SetForegroundWindow(centred);
    owner = centred;
  }
  objects::BindOptions3 options{};
  options.size = sizeof options;
  options.classContext = objects::kContextLocalServer;
  options.owner = owner;
  HResult r = objects::CoGetObject(moniker.c_str(), &options, iid, out);
  if (centred != 0) winsys::DestroyWindow(centred);
  return r;
}

HResult ELEV_FolderItem(const std::string& folder, FileOperation* operation, ShellItem** item) {
  *item = nullptr;
  HResult r = shellops::SHCreateItemFromParsingName(
      Utf16Of(folder).c_str(), nullptr, shellops::kIidShellItem, reinterpret_cast<void**>(item));
  // Only a "not found" error (Win32 error 2) leads to creating the folder; any other failure is
  // returned as it is.
  if (objects::Succeeded(r) || r != objects::HResultFromWin32(2)) return r;
  std::string parent, name;
  SplitLast(folder, &parent, &name);
  // Stops at a drive root: "C:\" splits into "C:\" and an empty name.
  if (parent.empty() || name.empty() || parent == folder) return r;
  Held<ShellItem> parentItem;
  // Missing parents are created first, recursively. For "C:\a\b" with neither folder present,
  // "C:\a" is created, then "b" inside it.
  r = ELEV_FolderItem(parent, operation, &parentItem.p);
  if (objects::Failed(r)) return r;
  r = operation->NewItem(parentItem.p, shellops::kAttributeDirectory | shellops::kAttributeNormal,
                         Utf16Of(name).c_str(), nullptr, nullptr);
  // Performs at once, so the folder exists before it is parsed again below. This also performs
  // anything already queued on the operation.
  if (objects::Succeeded(r)) r = operation->PerformOperations();
  if (objects::Failed(r)) return r;
  return shellops::SHCreateItemFromParsingName(
      Utf16Of(folder).c_str(), nullptr, shellops::kIidShellItem, reinterpret_cast<void**>(item));
}

HResult ELEV_FileOperationList(const std::string& sourceFolder,
                               const std::string& destinationFolder,
                               const std::vector<ElevEntry>& entries) {
  return RunFileOperation([&](FileOperation* operation) -> HResult {
    Held<ShellItem> destination, source;
    // The destination is resolved first, so a folder it creates is made before any copy or delete
    // is queued.
    HResult r = ELEV_FolderItem(destinationFolder, operation, &destination.p);
    if (objects::Failed(r)) return r;
    r = shellops::SHCreateItemFromParsingName(Utf16Of(sourceFolder).c_str(), nullptr,
                                              shellops::kIidShellItem, source.out());
    if (objects::Failed(r)) return r;
    for (const ElevEntry& e : entries) {
      // Entry rules: source and target both set copy source into the destination under the last
      // part of target. Only target deletes it in the destination. Only source deletes it in the
      // source folder. Both empty are skipped.
      if (e.source.empty() && e.target.empty()) continue;
      ShellItem* base = e.source.empty() ? destination.p : source.p;
      Held<ShellItem> item;
      r = shellops::SHCreateItemFromRelativeName(
          base, Utf16Of(e.source.empty() ? e.target : e.source).c_str(), nullptr,
          shellops::kIidShellItem, item.out());
      if (objects::Failed(r)) return r;
      if (!e.source.empty() && !e.target.empty()) {
        std::string ignored, name;
        SplitLast(e.target, &ignored, &name);
        r = operation->CopyItem(item.p, destination.p, Utf16Of(name).c_str(), nullptr);
      } else {
        r = operation->DeleteItem(item.p, nullptr);
      }
      if (objects::Failed(r)) return r;
    }
    return objects::kOk;
  });
}

HResult ELEV_FileOperationCopyInto(const std::string& destinationFolder,
                                   const std::string& sourcePath) {
  return RunFileOperation([&](FileOperation* operation) -> HResult {
    std::string ignored, name;
    SplitLast(sourcePath, &ignored, &name);
    std::string target = destinationFolder;
    // An item of the same name already in the destination is queued for deletion before the copy,
    // which keeps the source's name.
    if (target.empty() || target.back() != '\\') target.push_back('\\');
    target += name;
    HResult r = objects::kOk;
    Held<ShellItem> existing, source, destination;
    if (objects::Succeeded(shellops::SHCreateItemFromParsingName(
            Utf16Of(target).c_str(), nullptr, shellops::kIidShellItem, existing.out()))) {
      r = operation->DeleteItem(existing.p, nullptr);
      if (objects::Failed(r)) return r;
    }
    r = shellops::SHCreateItemFromParsingName(Utf16Of(sourcePath).c_str(), nullptr,
                                              shellops::kIidShellItem, source.out());
    if (objects::Failed(r)) return r;
    r = shellops::SHCreateItemFromParsingName(Utf16Of(destinationFolder).c_str(), nullptr,
                                              shellops::kIidShellItem, destination.out());
    if (objects::Failed(r)) return r;
    return operation->CopyItem(source.p, destination.p, nullptr, nullptr);
  });
}

int32_t ELEV_CopyFileAndDelete(const SysPath* sourceFile, const SysPath* destinationFolder,
                               int32_t count, const char* list, int32_t listSize) {
  // The listed names are used inside the destination folder: only plain names, checked
  // before anything is shown or done.
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    // Stops at the first name that is not there, so a count larger than the list goes ahead with
    // the names found.
    if (!ELEV_NameAt(list, listSize, count, i, &name)) break;
    // A UTF-8 form is never shorter than its Windows-1252 form, so size + 1 bytes hold the result.
    // The resize then trims at the terminator.
    std::string ansi(name.size() + 1, '\0');
    if (TXT_Utf8ToCp1252(name.c_str(), ansi.data()) != 0) return kElevPathText;
    ansi.resize(std::strlen(ansi.c_str()));
    // Every name is checked before consent is asked, so one bad name means nothing is shown and
    // nothing is done.
    if (!ELEV_IsPlainName(ansi)) return kElevBadRequest;
    names.push_back(ansi);
  }
  std::string sourceText, destinationText;
  if (!PathText(sourceFile, &sourceText) || !PathText(destinationFolder, &destinationText))
    return kElevPathText;
  if (!ELEV_IsVistaOrLater()) return kElevFailed;
  if (!ELEV_AskConsent(destinationFolder)) return kElevDeclined;
  std::string sourceFolder, sourceName;
  SplitLast(sourceText, &sourceFolder, &sourceName);
  // For source "D:\in\prog.exe" and list "old.exe": copy prog.exe, copy prog.rsm if it sits beside
  // it, delete old.exe, and delete old.rsm if it is in the destination.
  std::vector<ElevEntry> entries{{sourceName, sourceName}};
  const std::string companion = ELEV_CompanionName(sourceName);
  if (Exists(sourceFolder + "\\" + companion)) entries.push_back({companion, companion});
  std::string destinationBase = destinationText;
  if (destinationBase.empty() || destinationBase.back() != '\\') destinationBase.push_back('\\');
  for (const std::string& name : names) {
    entries.push_back({"", name});
    const std::string nameCompanion = ELEV_CompanionName(name);
    if (Exists(destinationBase + nameCompanion)) entries.push_back({"", nameCompanion});
  }
  return ResultOf(ELEV_FileOperationList(sourceFolder, destinationText, entries));
}

int32_t ELEV_CopyIntoFolder(const SysPath* source, const SysPath* destinationFolder) {
  std::string sourceText, destinationText;
  if (!PathText(source, &sourceText) || !PathText(destinationFolder, &destinationText))
    return kElevPathText;
  if (!ELEV_IsVistaOrLater()) return kElevFailed;
  // Same path checks and consent as ELEV_CopyFileAndDelete, but with no names to delete.
  if (!ELEV_AskConsent(destinationFolder)) return kElevDeclined;
  return ResultOf(ELEV_FileOperationCopyInto(destinationText, sourceText));
}
