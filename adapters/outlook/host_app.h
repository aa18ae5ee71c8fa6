// The host objects of the mail adapter: what depends on the host program (Outlook from 9.0,
// Outlook Express) sits behind one HostApp made at the adapter's start from the EngineRecord
// and kept until it closes. The adapter asks it for the framework's open settings, the
// keystrokes of the edit commands, whether a window is a document window, and tells it when
// top-level windows come and go. A HostProbe classifies the host's top-level windows during
// the start. The product entry in the host's windows (command bars, toolbar button) belongs
// to the host integration; the base InstallMenu answers false and RemoveMenu does nothing.
// Host user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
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
  // Takes off every subclass it still has on the host's windows: its procedures must not
  // outlive it (nor the adapter's code).
  virtual ~HostApp();
  virtual uint32_t EditKeys(int32_t command);
  virtual int32_t Query(int32_t code, intptr_t argument, bool* answered);
  virtual bool IsEligible(const HostItemDescriptor& descriptor, int32_t level);
  virtual void ListWindows(std::vector<HostItemDescriptor>* list);
  virtual bool InstallMenu(const HostItemDescriptor&, void* adapter, bool refresh);
  virtual void RemoveMenu(const HostItemDescriptor&) {}
  // A new top-level window of the host: added at once when visible, else when first shown.
  virtual void OnWindowCreated(winsys::Window window);
  // Forgets the window (the outermost call only, while windows are watched).
  virtual void OnWindowDestroyed(winsys::Window window);
  uint16_t version() const { return version_; }

  // Subclasses the host places on its windows (with WDJ_Subclass), listed so that the host's
  // end removes them; ForgetSubclass drops one the window's end took off.
  bool PlaceSubclass(winsys::WindowProc procedure, winsys::Window window, void* data);
  void RemoveSubclass(winsys::WindowProc procedure, winsys::Window window);
  void ForgetSubclass(winsys::WindowProc procedure, winsys::Window window);
  size_t placedSubclasses() const { return placed_.size(); }
  // Adds a window eligible at level 1 to the adapter's host items; failures are reported,
  // never thrown.
  void AddWindow(winsys::Window window);

 protected:
  // Windows are watched once the adapter made its first pass, unless the menu is in a bar.
  bool WatchesWindows();

  std::unique_ptr<HostProbe> probe_;
  uint16_t version_;

 private:
  std::vector<std::pair<winsys::WindowProc, winsys::Window>> placed_;
};

class AppEventsSink;
namespace office {
struct CommandBar;
}

class OutlookHost : public HostApp {
 public:
  using HostApp::HostApp;
  ~OutlookHost() override;
  // The steps of the construction that OL_CreateHost runs: COM initialised on the thread, the
  // foreground window must be this process's (else AdInternetErr 19) and is handed to the
  // integrator's window (or the menu program's invisible window) and back; then Outlook's
  // application events are connected (AdInternetErr 13 without a running application, 9 when
  // the connection fails). A failure leaves COM as it was.
  void Start(const EngineRecord* record);
  int32_t Query(int32_t code, intptr_t argument, bool* answered) override;
  // Outlook creates its windows before it knows what they are: the decision waits until the
  // window handles a message posted to it ("BrevOLWaitForWndIdle").
  void OnWindowCreated(winsys::Window window) override;
  uint32_t waitMessage() const { return waitMessage_; }
  // The window's menu bar in Outlook's object model (a new reference), or NULL.
  office::CommandBar* FindCommandBar(winsys::Window window);
  // The product popup in the window's menu bar (outlook_menu.cpp): false without a menu bar;
  // object-model failures become AdInternetErr 9. RemoveMenu swallows every error.
  bool InstallMenu(const HostItemDescriptor& descriptor, void* adapter, bool refresh) override;
  void RemoveMenu(const HostItemDescriptor& descriptor) override;

 private:
  uint32_t waitMessage_ = 0;
  bool comInitialised_ = false;
  AppEventsSink* appEvents_ = nullptr;  // connected from the start to the host's end
};

class OutlookExpressHost : public HostApp {
 public:
  // Holds the global atom "kBrevWPHook" that names the toolbar states' window property.
  OutlookExpressHost(std::unique_ptr<HostProbe> probe, uint16_t version);
  ~OutlookExpressHost() override;
  int32_t Query(int32_t code, intptr_t argument, bool* answered) override;
  // The toolbar button right of the menu bar (oe_toolbar.cpp).
  bool InstallMenu(const HostItemDescriptor& descriptor, void* adapter, bool refresh) override;
  void RemoveMenu(const HostItemDescriptor& descriptor) override;
  uint16_t hookAtom() const { return hookAtom_; }

 private:
  uint16_t hookAtom_ = 0;
};

// The procedure on a host window created hidden: adds it when it is first shown.
winsys::LResult OL_WaitShownProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                 winsys::LParam lp);
// The procedure on every new Outlook window (its data is the host): runs the creation step
// when the posted message arrives, and reports a visible window that is hidden as gone.
winsys::LResult OL_OutlookWatchProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                    winsys::LParam lp);

// By the record's host kind: Outlook from 9.0 (0x100), Outlook Express (0x101); NULL for
// anything else.
std::unique_ptr<HostApp> OL_CreateHost(const EngineRecord* record);
std::unique_ptr<HostProbe> OL_CreateProbe(const EngineRecord* record);

// The host object of the process (NULL before the start and after the shutdown).
HostApp* OL_Host();
void OL_SetHost(std::unique_ptr<HostApp> host);
// Windows that Query(7) passes over besides the engine's: the current document's.
void OL_SetQueryExcludedWindow(winsys::Window window);
