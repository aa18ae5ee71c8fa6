// The AdInternet adapter object and its DocumentTable.
#include "adapters/outlook/ad_internet.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "adapters/framework/window_helpers.h"
#include "adapters/outlook/mail_masking.h"
#include "adapters/outlook/net_engine.h"
#include "standins/winsys/winsys.h"

namespace {

// Owns each record; the engine's DocHandle is the raw address of one of these, so erasing an entry
// frees the record the handle points to.
std::vector<std::unique_ptr<DocumentRecord>> g_table;
// Filled by OL_SetUtilityServices; an entry may be NULL, and each use below checks the entry it
// calls.
UtilityServices g_services;

constexpr uint32_t kTextResource = 0x54455854;  // 'TEXT'
constexpr int32_t kSmileyResourceId = 1;
// The destructor removes host items one by one only while the menu field, bits 8 to 11 of the
// host's menu mode, is below this value.
constexpr uint32_t kMenuModeInBarFirst = 0x500;
constexpr uint32_t kMenuFieldMask = 0xF00;

enum AdInternetSelector : int16_t {
  kInfoCheckUnderWay = 35,
  kInfoHostItems = 65,
};

// The window's owning process is compared with getpid, so windows of other processes are never
// taken as check targets.
bool OfThisProcess(winsys::Window window) {
  uint32_t pid = 0;
  winsys::GetWindowThreadProcessId(window, &pid);
  return pid == static_cast<uint32_t>(getpid());
}

// An ancestor of 0 never matches, so an unset engine or utility window does not count as
// containing every window.
bool IsOrInside(winsys::Window window, winsys::Window ancestor) {
  return ancestor != 0 && (window == ancestor || winsys::IsChild(ancestor, window));
}

// Climbs while WS_CHILD is set and a parent exists; a child whose parent is 0 ends at itself.
winsys::Window TopLevelOf(winsys::Window window) {
  winsys::Window w = window;
  while (w != 0 && (static_cast<uint32_t>(winsys::GetWindowLongPtr(w, winsys::GWL_STYLE)) &
                    winsys::WS_CHILD)) {
    const winsys::Window parent = winsys::GetParent(w);
    if (parent == 0) break;
    w = parent;
  }
  return w;
}

// Without a host the field is 0, which is below the removal threshold.
uint32_t MenuField() {
  bool answered = false;
  HostApp* host = OL_Host();
  return host != nullptr
             ? static_cast<uint32_t>(host->Query(kQueryMenuMode, 0, &answered)) & kMenuFieldMask
             : 0;
}

int32_t CloseCheckOnWorker(void*) {
  net_engine::CloseCheck(0);
  return 1;
}

}  // namespace

void OL_SetUtilityServices(const UtilityServices& services) { g_services = services; }
const UtilityServices& OL_UtilityServices() { return g_services; }

DocumentRecord* OL_FindRecord(winsys::Window window) {
  for (auto& record : g_table)
    if (record->hostWindow == window) return record.get();
  return nullptr;
}

// Find-or-create: each window gets at most one record, so a second call for the same window
// returns the same pointer.
DocumentRecord* OL_GetRecord(winsys::Window window) {
  if (DocumentRecord* found = OL_FindRecord(window); found != nullptr) return found;
  auto record = std::make_unique<DocumentRecord>();
  record->hostWindow = window;
  g_table.push_back(std::move(record));
  return g_table.back().get();
}

bool OL_RecordInTable(const void* record) {
  return record != nullptr && std::any_of(g_table.begin(), g_table.end(),
                                          [&](const auto& r) { return r.get() == record; });
}

// An engine handle becomes a record only after it is found in the table; a stale or foreign handle
// raises instead of being dereferenced.
DocumentRecord* OL_CheckRecord(const void* record) {
  if (!OL_RecordInTable(record)) throw AdInternetErr(kNetErrUnknownRecord);
  return static_cast<DocumentRecord*>(const_cast<void*>(record));
}

// The record is moved out before erasing, so destroy still gets a live record, which is freed when
// gone leaves scope. NULL matches every entry and empties the table. destroy is called only for
// records that have a utility document.
void OL_DeleteRecord(DocumentRecord* record) {
  for (auto it = g_table.begin(); it != g_table.end();) {
    if (record == nullptr || it->get() == record) {
      std::unique_ptr<DocumentRecord> gone = std::move(*it);
      it = g_table.erase(it);
      if (gone->utility != nullptr && g_services.destroy != nullptr) g_services.destroy(gone.get());
    } else {
      ++it;
    }
  }
}

void OL_DeleteRecordByWindow(winsys::Window window) {
  if (window == 0) {
    OL_DeleteRecord(nullptr);
    return;
  }
  if (DocumentRecord* record = OL_FindRecord(window); record != nullptr) OL_DeleteRecord(record);
}

size_t OL_RecordCount() { return g_table.size(); }

// For example, 0x00010005 (low byte 5, byte 2 = 1) is a check command, and 0x00700000 (low byte 0)
// is not.
bool OL_IsCheckCommand(uint32_t command) {
  const uint32_t byte2 = (command >> 16) & 0xFF;
  return (command & 0xFF) != 0 && (byte2 == 1 || byte2 == 112);
}

AdInternet* OL_Adapter() { return dynamic_cast<AdInternet*>(AdaptHost::GlobalAdapter()); }

// Transfer mode is asked of the host once; only then is the CRC table built for clipboard
// fingerprints. Without a host, transfer mode stays off. A LoadSmileys failure makes construction
// throw.
AdInternet::AdInternet() : Adapter(AdaptHost::kAdapterWithCoroutines) {
  bool answered = false;
  HostApp* host = OL_Host();
  transferMode_ = host != nullptr && host->Query(kQueryTransferMode, 0, &answered) != 0;
  if (transferMode_) OL_InitCrcTable(kClipboardCrcPolynomial);
  LoadSmileys();
}

void AdInternet::LoadSmileys() {
  const intptr_t module = ResourceModule();
  void* resource = net_engine::Resource(module, kTextResource, kSmileyResourceId);
  if (resource == nullptr) throw AdInternetErr(kNetErrNoSmileys);
  const int32_t size = net_engine::ResourceSize(module, resource);
  // The engine's block stays as it is: the conversion works on a copy.
  std::vector<char> copy(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  if (size > 0) std::memcpy(copy.data(), resource, static_cast<size_t>(size));
  net_engine::ReleaseResource(resource);
  OL_ConvertCharset(copy.data(), size > 0 ? size : 0, nullptr, kCharsetMacRomanToAnsi);
  // strlen, not size, is passed, so an embedded zero byte ends the table text early.
  if (!OL_LoadSmileyTable(copy.data(), static_cast<int32_t>(std::strlen(copy.data())), '\t'))
    throw std::bad_alloc();
}

AdInternet::~AdInternet() {
  OL_FreeSmileyTable();
  // Iterates a copy because UpdateHostItem erases from hostItems_; each failure is swallowed so
  // the destructor never throws.
  if (MenuField() < kMenuModeInBarFirst) {
    const std::vector<HostItemDescriptor> items = hostItems_;
    for (const HostItemDescriptor& item : items) {
      try {
        UpdateHostItem(item, kItemRemove);
      } catch (...) {
      }
    }
  }
  hostItems_.clear();
}

DocumentRecord* AdInternet::CurrentRecord() {
  auto* token = static_cast<OpenToken*>(current().token);
  if (current().document == 0) return nullptr;
  void* record = reinterpret_cast<void*>(current().document);
  // A handle whose record has left the table answers NULL rather than a dangling pointer.
  if (!OL_RecordInTable(record)) return nullptr;
  (void)token;
  return static_cast<DocumentRecord*>(record);
}

int32_t AdInternet::FocusDocument(DocHandle document, bool focus) {
  if (!focus) return 0;
  DocumentRecord* record = OL_CheckRecord(reinterpret_cast<void*>(document));
  const winsys::Window window =
      g_services.window != nullptr ? g_services.window(record) : winsys::Window(0);
  winsys::SetFocus(window);
  return 0;
}

bool AdInternet::ReadSelection(DocHandle* document, int32_t* story, int32_t* start, int32_t* end) {
  // A zero handle stands for the current document; any other handle than the current one is
  // refused.
  if (*document == 0) {
    if (current().document == 0) return false;
    *document = current().document;
  } else if (*document != current().document) {
    return false;
  }
  return Adapter::ReadSelection(document, story, start, end);
}

bool AdInternet::ScanName(int16_t type, char* buffer) {
  return type == 1 ? Adapter::ScanName(type, buffer) : false;
}

bool AdInternet::WindowPlacement(int32_t code, DocHandle document, intptr_t insertAfter,
                                 int16_t* position, int16_t* size, int16_t* show) {
  if (code == 10) return true;
  return Adapter::WindowPlacement(code, document, insertAfter, position, size, show);
}

bool AdInternet::ModuleInformation(int16_t selector, intptr_t argument, intptr_t out,
                                   int32_t* answer) {
  if (selector == kInfoCheckUnderWay) {
    *answer = current().document != 0 ? -1 : 1;
    return true;
  }
  if (selector == kInfoHostItems) {
    // A zero out answers 1 without touching the host's windows.
    if (out == 0) {
      *answer = 1;
      return true;
    }
    std::vector<HostItemDescriptor> windows;
    if (OL_Host() != nullptr) OL_Host()->ListWindows(&windows);
    // A refresh touches only descriptors already tracked; the others are skipped, and an item the
    // host no longer installs is dropped.
    for (const HostItemDescriptor& d : windows) UpdateHostItem(d, kItemRefresh);
    *answer = 0;
    return true;
  }
  return Adapter::ModuleInformation(selector, argument, out, answer);
}

void AdInternet::AttachHostItems() {
  // Runs once per adapter object; nothing shown here clears firstPass_ again.
  if (firstPass_) return;
  hostItems_.clear();
  std::vector<HostItemDescriptor> windows;
  if (OL_Host() != nullptr) OL_Host()->ListWindows(&windows);
  for (const HostItemDescriptor& d : windows) UpdateHostItem(d, kItemAdd);
  firstPass_ = true;
}

// Remove answers 1 whether or not the item was tracked. Refresh reinstalls a tracked item and
// forgets it when the host refuses. Add tracks the item before InstallMenu and takes it out again
// on a refusal or an exception, answering 1 only when it is tracked afterwards.
int32_t AdInternet::UpdateHostItem(const HostItemDescriptor& descriptor, int32_t mode) {
  HostApp* host = OL_Host();
  auto found = std::find(hostItems_.begin(), hostItems_.end(), descriptor);
  switch (mode) {
    case kItemRemove:
      if (found == hostItems_.end()) return 1;
      if (host != nullptr) host->RemoveMenu(*found);
      hostItems_.erase(found);
      return 1;
    case kItemRefresh: {
      if (found == hostItems_.end()) return 0;
      const bool kept = host != nullptr && host->InstallMenu(*found, this, true);
      if (!kept) hostItems_.erase(found);
      return kept ? 1 : 0;
    }
    case kItemAdd: {
      if (found != hostItems_.end()) return 1;
      hostItems_.push_back(descriptor);
      bool kept = false;
      try {
        kept = host != nullptr && host->InstallMenu(descriptor, this, false);
      } catch (...) {
        hostItems_.erase(std::find(hostItems_.begin(), hostItems_.end(), descriptor));
        throw;
      }
      if (!kept) hostItems_.erase(std::find(hostItems_.begin(), hostItems_.end(), descriptor));
      return kept ? 1 : 0;
    }
    default: return 0;
  }
}

bool AdInternet::IsDocumentWindow(winsys::Window window) {
  // The engine's library window and its descendants are tested first, then the current record's
  // utility window.
  if (libraryWindow_ != 0) {
    const auto engine = static_cast<winsys::Window>(net_engine::SystemWindow(libraryWindow_));
    if (IsOrInside(window, engine)) return true;
  }
  DocumentRecord* record = CurrentRecord();
  if (record == nullptr || g_services.window == nullptr) return false;
  return IsOrInside(window, g_services.window(record));
}

void AdInternet::StopCheck(bool keepChanges) {
  // Clearing modified means a later close of the current document through UnregisterEngineWindow
  // passes no paste-back.
  if (!keepChanges) current().modified = 0;
  RunOnWorker(&CloseCheckOnWorker, nullptr, 0);
}

bool AdInternet::FindDocument(DocHandle* document, uint32_t command, DocumentRecord** record) {
  if (!OL_IsCheckCommand(command)) return false;
  *document = 0;
  *record = nullptr;
  DocumentRecord* currentRecord = CurrentRecord();
  winsys::Window stopped = 0;
  // From the focus window, walks top-level windows in z-order, using only visible ones of this
  // process. A window inside the current check's document ends the search with that document. The
  // first window whose top level is not an engine window becomes the stopped candidate, so a check
  // window in front does not hide the host window behind it.
  winsys::Window candidate = winsys::GetFocus();
  while (candidate != 0) {
    const winsys::Window top = TopLevelOf(candidate);
    if (winsys::IsWindowVisible(top) && OfThisProcess(top)) {
      if (currentRecord != nullptr && IsDocumentWindow(candidate)) {
        *document = current().document;
        *record = currentRecord;
        break;
      }
      if (ADAPT_GetEngineWindowFlags(top, nullptr) == 0) {
        stopped = candidate;
        break;
      }
    }
    candidate = winsys::GetWindow(top, winsys::GW_HWNDNEXT);
  }
  // If the stopped window holds the running check, the question is asked first; a false answer
  // returns false with nothing changed, otherwise the check stops without keeping changes.
  if (stopped != 0 && *document == 0) {
    if (currentRecord != nullptr && currentRecord->hostWindow == stopped) {
      if (!AdInternetErr(kNetErrCheckUnderWay).Report(kReportQuestion)) return false;
      StopCheck(false);
      currentRecord = nullptr;
    }
    bool answered = false;
    HostApp* host = OL_Host();
    // The stopped window gets a record only when the host says it is a document window.
    if (host != nullptr && host->Query(kQueryIsDocumentWindow, stopped, &answered) != 0) {
      // Another running check is stopped, keeping its changes, before the new record becomes the
      // document.
      if (currentRecord != nullptr) StopCheck(true);
      *record = OL_GetRecord(stopped);
      *document = reinterpret_cast<DocHandle>(*record);
    }
  }
  if (*document != 0) {
    const uint32_t low = command & 0xFF;
    const uint32_t byte2 = (command >> 16) & 0xFF;
    // In transfer mode, byte 2 = 1 with low byte 2 or 3 (e.g. 0x00010002) finds the document but
    // answers false.
    return !(transferMode_ && byte2 == 1 && (low == 2 || low == 3));
  }
  AdInternetErr(kNetErrNoDocumentWindow).Report(kReportMessage);
  return false;
}

bool AdInternet::SelectDocumentForCommand(DocHandle* document, uint32_t command) {
  if (OL_IsCheckCommand(command)) {
    DocumentRecord* record = nullptr;
    bool found = false;
    try {
      // Any exception from the search becomes false, so the command is simply not run.
      found = FindDocument(document, command, &record);
    } catch (...) {
      return false;
    }
    if (found && *document != 0 && record != nullptr) {
      // Kept for OpenDocument, which refocuses this window and repeats the search with the same
      // command.
      rememberedWindow_ = record->hostWindow;
      rememberedCommand_ = command;
    }
    return found;
  }
  if (transferMode_) *document = current().document;
  return true;
}

void* AdInternet::OpenDocument(DocHandle* document) {
  if (!transferMode_) return nullptr;
  // An open while a document is current answers no document.
  if (current().document != 0) {
    *document = 0;
    return nullptr;
  }
  const winsys::Window window = rememberedWindow_;
  const uint32_t command = rememberedCommand_;
  // Cleared before use, so a failed open does not replay the same window.
  rememberedWindow_ = 0;
  rememberedCommand_ = 0;
  if (window != 0) {
    // Refocusing makes FindDocument's search start from the remembered window.
    winsys::SetFocus(window);
    DocumentRecord* record = nullptr;
    DocHandle found = 0;
    if (!FindDocument(&found, command, &record) || found == 0) {
      *document = 0;
      return nullptr;
    }
    *document = found;
  }
  DocumentRecord* record = OL_CheckRecord(reinterpret_cast<void*>(*document));
  // An existing utility window is reused. Otherwise one is made, the host text is copied out, and
  // the first story gets an empty selection at 0.
  const bool ready = g_services.hasWindow != nullptr && g_services.hasWindow(record);
  if (!ready) {
    if (g_services.make == nullptr || g_services.transfer == nullptr)
      throw AdInternetErr(kNetErrNoUtilityWindow);
    try {
      g_services.make(record);
      g_services.transfer(record, true);
      StoryList stories;
      if (documentObject() != nullptr) {
        documentObject()->GetStories(*document, &stories);
        if (!stories.empty()) documentObject()->SetSelection(*document, stories[0], 0, 0);
      }
    } catch (...) {
      // A failed open leaves nothing behind: no utility window, no record.
      OL_DeleteRecord(record);
      *document = 0;
      throw;
    }
  }
  // The caller holds the token; CloseDocument with this pointer frees it.
  auto* token = new OpenToken;
  token->record = record;
  return token;
}

void AdInternet::CloseDocument(DocHandle document, bool pasteBack, void* token) {
  const bool marker = token == kCurrentTokenMarker;
  auto* open = static_cast<OpenToken*>(marker ? current().token : token);
  if (open == nullptr) return;
  // The close through the marker only sets the closing byte; the close with the token itself
  // always removes the record and frees the token, closed before or not.
  const bool closedBefore = open->closing != 0;
  open->closing = 1;
  // Paste-back and utility teardown happen only on the first close, and only in transfer mode.
  if (!closedBefore && transferMode_) {
    DocumentRecord* record = OL_CheckRecord(reinterpret_cast<void*>(document));
    if (g_services.hasWindow != nullptr && g_services.hasWindow(record)) {
      if (pasteBack && g_services.transfer != nullptr) {
        try {
          g_services.transfer(record, false);
        } catch (...) {
          // A failed paste-back still destroys the utility; with the real token the record and
          // token are also freed before rethrowing.
          if (g_services.destroy != nullptr) g_services.destroy(record);
          if (!marker) {
            OL_DeleteRecord(record);
            delete open;
          }
          throw;
        }
      }
      if (g_services.destroy != nullptr) g_services.destroy(record);
    }
  }
  if (marker) return;
  // The record may already have left the table, so it is deleted only if still present.
  if (OL_RecordInTable(open->record)) OL_DeleteRecord(open->record);
  delete open;
}

intptr_t AdInternet::RegisterEngineWindow(intptr_t window) {
  if (transferMode_) {
    // The engine window's library window is kept for IsDocumentWindow, and the current record's
    // utility window is placed beside the engine window.
    libraryWindow_ = net_engine::LibraryWindow(window);
    DocumentRecord* record = CurrentRecord();
    if (record != nullptr && g_services.place != nullptr)
      g_services.place(record, static_cast<winsys::Window>(window));
  }
  return window;
}

void AdInternet::UnregisterEngineWindow(intptr_t, intptr_t) {
  // Goes through the marker, so only the closing byte is set and the paste-back happens when
  // modified; the token itself is freed by a later close that passes it.
  if (transferMode_ && current().document != 0)
    CloseDocument(current().document, current().modified != 0, kCurrentTokenMarker);
  libraryWindow_ = 0;
}
