// The host objects of the mail adapter: what depends on the host program (Outlook from 9.0,
// Outlook Express) sits behind one HostApp made at the adapter's start from the EngineRecord
// and kept until it closes. The adapter asks it for the framework's open settings, the
// keystrokes of the edit commands, whether a window is a document window, and tells it when
// top-level windows come and go. A HostProbe classifies the host's top-level windows during
// the start. The product entry in the host's windows (command bars, toolbar button) belongs
// to the host integration; here InstallMenu answers false and RemoveMenu does nothing.
// Host user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "interfaces/engine_records.h"
#include "standins/winsys/winsys_types.h"

// Host kinds of the registration patterns.
enum HostKind : uint16_t {
  kHostOutlook = 0x100,
  kHostOutlookExpress = 0x101,
};

// Window classifications of HostProbe::Classify.
enum WindowClass : int32_t {
  kWindowNotTopLevel = -1,
  kWindowDisabled = 0,
  kWindowHidden = 1,
  kWindowVisible = 2,
};

// Query codes.
enum HostQuery : int32_t {
  kQueryMenuMode = 0,
  kQueryParent = 1,
  kQueryOptionFlags = 2,
  kQueryTransferMode = 3,
  kQueryCode4 = 4,
  kQueryIsDocumentWindow = 5,
  kQueryDocumentKind = 6,
  kQueryNoWindowLeft = 7,
};

// Edit commands and their keystrokes (low 16 bits the virtual key, 0x10000 Shift, 0x20000
// Ctrl, 0x40000 Alt).
enum EditCommand : int32_t {
  kEditCopy = 0,
  kEditCut = 1,
  kEditPaste = 2,
  kEditSelectAll = 3,
};
inline constexpr uint32_t kKeyShift = 0x10000, kKeyCtrl = 0x20000, kKeyAlt = 0x40000;

inline constexpr uint32_t kOutlookMenuMode = 0x1304;
inline constexpr uint32_t kOutlookExpressMenuMode = 0x1324;
inline constexpr uint32_t kHostOptionFlags = 0x040913F6;

// One host item: a window (kind 0) or an Outlook item (kind 1, never made here).
struct HostItemDescriptor {
  int32_t kind = 0;
  int32_t reserved = 0;
  winsys::Window window = 0;
  void* item = nullptr;
  bool operator==(const HostItemDescriptor& other) const {
    return kind == other.kind && (kind == 1 ? item == other.item : window == other.window);
  }
};

class HostProbe {
 public:
  virtual ~HostProbe() = default;
  // With a window, classifies it; without one, the first top-level window of this process
  // that classifies above -1 (written to *found).
  virtual int32_t Classify(winsys::Window window, winsys::Window* found);
  // The window the framework keeps as its container: none for Outlook.
  virtual winsys::Window HiddenWindow() { return 0; }
};

class OutlookExpressProbe : public HostProbe {
 public:
  winsys::Window HiddenWindow() override;
};

class HostApp {
 public:
  HostApp(std::unique_ptr<HostProbe> probe, uint16_t version)
      : probe_(std::move(probe)), version_(version) {}
  virtual ~HostApp() = default;
  virtual uint32_t EditKeys(int32_t command);
  virtual int32_t Query(int32_t code, intptr_t argument, bool* answered);
  virtual bool IsEligible(const HostItemDescriptor& descriptor, int32_t level);
  virtual void ListWindows(std::vector<HostItemDescriptor>* list);
  virtual bool InstallMenu(const HostItemDescriptor&, void* adapter, bool refresh);
  virtual void RemoveMenu(const HostItemDescriptor&) {}
  virtual void OnWindowCreated(winsys::Window) {}
  virtual void OnWindowDestroyed(winsys::Window) {}
  uint16_t version() const { return version_; }

 protected:
  std::unique_ptr<HostProbe> probe_;
  uint16_t version_;
};

class OutlookHost : public HostApp {
 public:
  using HostApp::HostApp;
  int32_t Query(int32_t code, intptr_t argument, bool* answered) override;
};

class OutlookExpressHost : public HostApp {
 public:
  using HostApp::HostApp;
  int32_t Query(int32_t code, intptr_t argument, bool* answered) override;
};

// By the record's host kind: Outlook from 9.0 (0x100), Outlook Express (0x101); NULL for
// anything else.
std::unique_ptr<HostApp> OL_CreateHost(const EngineRecord* record);
std::unique_ptr<HostProbe> OL_CreateProbe(const EngineRecord* record);

// The host object of the process (NULL before the start and after the shutdown).
HostApp* OL_Host();
void OL_SetHost(std::unique_ptr<HostApp> host);
// Windows that Query(7) passes over besides the engine's: the current document's.
void OL_SetQueryExcludedWindow(winsys::Window window);
