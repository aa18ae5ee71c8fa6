// AdInternet, the mail adapter's adapter object, and its DocumentTable. The mail being
// written is not read in the host's editor: when the engine opens a document the adapter
// copies the whole message into a utility window of its own, the engine reads and corrects
// the copy there, and when the engine closes the document the text goes back to the host.
// One DocumentRecord per host document window; the engine's DocHandle is the record's
// address, checked against the table before any use. Host user-interface thread only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "adapters/outlook/host_app.h"
#include "adapters/outlook/net_adapter_base.h"
#include "standins/winsys/winsys_types.h"

class UtilityDocument;

// (clipboard format, checksum) pairs taken right after a copy out.
using ClipboardFingerprint = std::vector<std::pair<uint32_t, uint32_t>>;

struct DocumentRecord {
  winsys::Window hostWindow = 0;
  UtilityDocument* utility = nullptr;
  ClipboardFingerprint fingerprint;
};

// What an open document hands back: the record and whether it was closed already.
struct OpenToken {
  DocumentRecord* record = nullptr;
  uint8_t closing = 0;
};
// The close marker: "the current token".
inline void* const kCurrentTokenMarker = reinterpret_cast<void*>(1);

// The utility windows and the clipboard transfer, as the adapter object uses them. Each
// entry may raise the adapter's errors. Installed by the transfer layer; an entry left NULL
// makes the open fail with AdInternetErr 4.
struct UtilityServices {
  // Makes the record's utility document (destroying an old one first).
  void (*make)(DocumentRecord* record) = nullptr;
  // Whether the record has a utility document with a window of its own (and a bound document).
  bool (*hasWindow)(const DocumentRecord* record) = nullptr;
  void (*destroy)(DocumentRecord* record) = nullptr;
  // Copies the host text out into the utility window, or pastes it back.
  void (*transfer)(DocumentRecord* record, bool copyOut) = nullptr;
  winsys::Window (*window)(const DocumentRecord* record) = nullptr;
  // Places the utility window next to an engine window (0: hides it).
  void (*place)(DocumentRecord* record, winsys::Window engineWindow) = nullptr;
};
void OL_SetUtilityServices(const UtilityServices& services);
const UtilityServices& OL_UtilityServices();

// DocumentTable.
DocumentRecord* OL_FindRecord(winsys::Window window);
DocumentRecord* OL_GetRecord(winsys::Window window);
// The record when it is in the table, else raises AdInternetErr 0x10001.
DocumentRecord* OL_CheckRecord(const void* record);
bool OL_RecordInTable(const void* record);
void OL_DeleteRecord(DocumentRecord* record);         // NULL: all
void OL_DeleteRecordByWindow(winsys::Window window);  // 0: all
size_t OL_RecordCount();

// Low byte nonzero and byte 2 equal to 1 or 112.
bool OL_IsCheckCommand(uint32_t command);

// Modes of AdInternet::UpdateHostItem.
enum HostItemMode : int32_t {
  kItemRemove = 0,
  kItemRefresh = 1,
  kItemAdd = 2,
};

class AdInternet : public AdaptHost::Adapter {
 public:
  // Needs the host object. Raises AdInternetErr 16 without the engine's smiley resource, an
  // out-of-memory exception when the smiley table cannot be made.
  AdInternet();
  ~AdInternet() override;

  int32_t FocusDocument(DocHandle document, bool focus) override;
  bool ReadSelection(DocHandle* document, int32_t* story, int32_t* start, int32_t* end) override;
  bool ScanName(int16_t type, char* buffer) override;
  bool WindowPlacement(int32_t code, DocHandle document, intptr_t insertAfter, int16_t* position,
                       int16_t* size, int16_t* show) override;
  bool ModuleInformation(int16_t selector, intptr_t argument, intptr_t out,
                         int32_t* answer) override;
  void* OpenDocument(DocHandle* document) override;
  void CloseDocument(DocHandle document, bool pasteBack, void* token) override;
  intptr_t RegisterEngineWindow(intptr_t window) override;
  void UnregisterEngineWindow(intptr_t window, intptr_t registered) override;

  void AttachHostItems();
  int32_t UpdateHostItem(const HostItemDescriptor& descriptor, int32_t mode);
  bool SelectDocumentForCommand(DocHandle* document, uint32_t command);
  bool FindDocument(DocHandle* document, uint32_t command, DocumentRecord** record);
  bool IsDocumentWindow(winsys::Window window);
  // Stops the running check: without keepChanges nothing is pasted back.
  void StopCheck(bool keepChanges);
  bool transferMode() const { return transferMode_; }
  // Whether AttachHostItems has made its first pass over the host's windows.
  bool firstPassDone() const { return firstPass_; }
  bool HasHostItem(const HostItemDescriptor& descriptor) const {
    return std::find(hostItems_.begin(), hostItems_.end(), descriptor) != hostItems_.end();
  }
  // The current document's record, or NULL (also when it left the table).
  DocumentRecord* CurrentRecord();

 private:
  void LoadSmileys();

  bool firstPass_ = false;
  bool transferMode_ = false;
  winsys::Window rememberedWindow_ = 0;
  uint32_t rememberedCommand_ = 0;
  intptr_t libraryWindow_ = 0;
  std::vector<HostItemDescriptor> hostItems_;
};

// The global adapter as an AdInternet (NULL when none).
AdInternet* OL_Adapter();
