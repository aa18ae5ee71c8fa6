// Utility windows: while the engine checks a message, the copy of it sits in a window of the
// adapter's own that covers the host's editing area, holding the toolbox's text editor (a
// rich edit window the engine makes) or, for an HTML host, an HTML view. The engine reads and
// corrects the copy through the bound document on that window; when the check ends the
// window goes. Without an HTML view an HTML host gets AdInternetErr 4, since plain text
// pasted over HTML would lose its formatting. Host user-interface thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/doc_interface.h"
#include "standins/winsys/winsys_types.h"

// The toolbox editor, found by name through the engine's context:
// myTENewEx(rectangle, view rectangle, 12, 9, flags) → the editor's window (0: none), each
// rectangle four 16-bit values top, left, bottom, right in screen coordinates;
// myTEDispose(window).
using ToolboxEditorNewFn = intptr_t (*)(const int16_t* rect, const int16_t* view, int32_t a,
                                        int32_t b, int32_t flags);
using ToolboxEditorDisposeFn = void (*)(intptr_t window);

// Makes the HTML view (the ActiveX host window of an editable HTML document) with the module
// instance, style, parent and rectangle as CreateWindow takes them; 0 when it cannot. The
// host side installs it once the HTML engine is loaded; null (the start) offers no view.
using HtmlViewMaker = winsys::Window (*)(winsys::Instance instance, uint32_t style,
                                         winsys::Window parent, const winsys::Rect& rect);
void OL_SetHtmlViewMaker(HtmlViewMaker maker);

inline constexpr uint32_t kUtilityStyle = 0xC40000;  // WS_CAPTION | WS_THICKFRAME
inline constexpr int32_t kEditorTextLimit = 0x1000000;

class UtilityDocument {
 public:
  // Makes the utility window and its editor for the host window (AdInternetErr 4 when none
  // can be made, 0x40001 for kind 0).
  UtilityDocument(winsys::Window hostWindow, int32_t kind);
  ~UtilityDocument();
  UtilityDocument(const UtilityDocument&) = delete;
  UtilityDocument& operator=(const UtilityDocument&) = delete;

  winsys::Window window() const { return utility_; }
  winsys::Window inner() const { return inner_; }
  AdWindowDocument* bound() const { return bound_.get(); }
  int32_t kind() const { return kind_; }

 private:
  void Destroy();
  void MakeEditor(const winsys::Rect& rect, int32_t kind);
  winsys::Window utility_ = 0;
  winsys::Window inner_ = 0;
  int32_t kind_ = 0;
  std::unique_ptr<AdWindowDocument> bound_;
};

// The utility services of the adapter object on these windows and the clipboard transfer.
UtilityServices OL_WindowUtilityServices();
// Places a record's utility window next to an engine window (0 hides it).
void OL_PlaceUtility(DocumentRecord* record, winsys::Window engineWindow);
