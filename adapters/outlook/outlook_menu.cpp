// The product popup in Outlook's command bars, its click sinks and the host's install and
// removal of it.
#include "adapters/outlook/outlook_menu.h"

#include <cstdio>
#include <optional>
#include <unordered_set>

#include "adapters/outlook/host_app.h"
#include "adapters/outlook/net_entry.h"
#include "adapters/outlook/net_errors.h"
#include "adapters/outlook/object_refs.h"
#include "standins/objects/object_events.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"
#include "standins/winsys/winsys_menu.h"

using object_refs::Held;
using object_refs::Int;
using object_refs::Take;
using objects::HResult;
using objects::Variant;

// Event sink for one button's Click. Its address is written into the button's Parameter text, and
// it counts as live only while it is in g_liveSinks.
class MenuClickSink final
    : public objects::RefCounted<MenuClickSink, objects::EventSink, objects::kIidEventSink> {
 public:
  // Only Click events on a live sink are handled. The first argument is passed on as the clicked
  // control when it is VT_UNKNOWN, and the second is passed when present; kOk is returned in every
  // case.
  HResult Invoke(int32_t dispatchId, Variant* arguments, uint32_t count) override {
    // A sink given up (its control lost its Parameter, the host ended) ignores clicks.
    if (dispatchId != office::kDispatchClick || !IsLive()) return objects::kOk;
    objects::Unknown* control = nullptr;
    if (count >= 1 && arguments[0].vt == objects::VT_UNKNOWN) control = arguments[0].punkVal;
    OL_OnMenuClick(this, control, count >= 2 ? &arguments[1] : nullptr);
    return objects::kOk;
  }
  bool IsLive() const;
  uint32_t cookie = 0;                          // 0 while not connected
  office::CommandBarControl* button = nullptr;  // held only while connecting
  const void* connectedTo = nullptr;            // the control's identity, never dereferenced
  // The control's Click connection point, held while connected: whatever becomes of the
  // control's Parameter, the sink can always be disconnected, so that no control keeps a
  // sink of this module once the adapter has ended (its code may then be unloaded).
  objects::ConnectionPoint* point = nullptr;
};

namespace {

// Incremented on each build, so every build gets its own tag prefix.
uint32_t g_buildCounter = 0;
// Registry of connected sinks. ClearControls frees an address read from a Parameter only when that
// address is found here.
std::unordered_set<MenuClickSink*> g_liveSinks;
// Null means clicks go to OL_DispatchMenuCommand.
MenuCommandDispatcher g_dispatcher = nullptr;

}  // namespace

// The const_cast is needed only because the set's key type is a non-const pointer.
bool MenuClickSink::IsLive() const {
  return g_liveSinks.count(const_cast<MenuClickSink*>(this)) != 0;
}

namespace {

// Throws OL_ComError carrying the result and interface, plus the pending error description when
// one is available; that BSTR is freed after it is copied.
[[noreturn]] void Raise(HResult result, const objects::Guid& iid) {
  OL_ComError error{result, iid, {}};
  objects::Bstr text = nullptr;
  if (objects::TakeErrorDescription(&text) == objects::kOk && text != nullptr) {
    error.description.assign(text, objects::SysStringLen(text));
    objects::SysFreeString(text);
  }
  throw error;
}

void Check(HResult result, const objects::Guid& iid) {
  if (objects::Failed(result)) Raise(result, iid);
}

// Asks for an interface; E_NOINTERFACE (or the failure) thrown when `required`.
template <class T>
T* Ask(objects::Unknown* object, const objects::Guid& iid, bool required) {
  // A null object counts as kNoInterface, and so does a success that yields a null pointer.
  void* out = nullptr;
  const HResult result =
      object != nullptr ? object->QueryInterface(iid, &out) : objects::kNoInterface;
  if (objects::Failed(result) || out == nullptr) {
    if (required) Raise(objects::Failed(result) ? result : objects::kNoInterface, iid);
    return nullptr;
  }
  return static_cast<T*>(out);
}

// A VT_ERROR variant carrying kParamNotFound, used for each optional argument that is left out.
Variant Missing() {
  Variant v;
  objects::VariantInit(&v);
  v.vt = objects::VT_ERROR;
  v.scode = objects::kParamNotFound;
  return v;
}

Variant Short(int16_t value) {
  Variant v;
  objects::VariantInit(&v);
  v.vt = objects::VT_I2;
  v.iVal = value;
  return v;
}

std::u16string Wide(const std::string& text) { return winsys::Cp1252ToUtf16(text); }

// Passes the control type, three omitted arguments and a VT_I2 value of 1. A success that yields
// no control is raised as kPointer.
office::CommandBarControl* AddControl(office::CommandBarControls* controls, int32_t type) {
  office::CommandBarControl* control = nullptr;
  Check(controls->Add(Int(type), Missing(), Missing(), Missing(), Short(1), &control),
        office::kIidCommandBarControl);
  if (control == nullptr) Raise(objects::kPointer, office::kIidCommandBarControl);
  return control;
}

// Asks for IUnknown to get a pointer that can be compared for identity. The reference is released
// at once, so the result must never be dereferenced; it is null on failure.
const void* Identity(objects::Unknown* object) {
  void* out = nullptr;
  if (object == nullptr || objects::Failed(object->QueryInterface(objects::kIidUnknown, &out)) ||
      out == nullptr)
    return nullptr;
  static_cast<objects::Unknown*>(out)->Release();
  return out;
}

// A control without a connection-point container reports kNoInterface through `result`. The
// container is released before the point is returned.
objects::ConnectionPoint* ClickPoint(objects::Unknown* control, HResult* result) {
  auto* container =
      Ask<objects::ConnectionPointContainer>(control, objects::kIidConnectionPointContainer, false);
  if (container == nullptr) {
    *result = objects::kNoInterface;
    return nullptr;
  }
  objects::ConnectionPoint* point = nullptr;
  *result = container->FindConnectionPoint(office::kIidCommandBarButtonEvents, &point);
  container->Release();
  if (objects::Failed(*result)) return nullptr;
  return point;
}

// Connects a new sink to the control's Click; the sink then holds the connection point
// only, until it is disconnected.
MenuClickSink* ConnectSink(office::CommandBarControl* control) {
  // The button is held only while connecting. On any failure the sink, the button and the
  // connection point are all released before the error is raised, so no half-connected sink stays
  // in g_liveSinks.
  auto* sink = new MenuClickSink;
  control->AddRef();
  sink->button = control;
  HResult result = objects::kOk;
  if (objects::ConnectionPoint* point = ClickPoint(control, &result); point != nullptr) {
    result = point->Advise(sink, &sink->cookie);
    // A failed Advise releases the point instead of keeping it, so FreeSink is never asked to
    // Unadvise it.
    if (objects::Failed(result))
      point->Release();
    else
      sink->point = point;
  }
  if (objects::Failed(result)) {
    sink->cookie = 0;
    sink->button->Release();
    sink->Release();
    Raise(result, office::kIidCommandBarButtonEvents);
  }
  // The recorded identity lets ClearControls confirm that an address found in a Parameter really
  // belongs to this control.
  sink->connectedTo = Identity(control);
  g_liveSinks.insert(sink);
  return sink;
}

// Safe to call twice, since the pointer is cleared after its release.
void DropButton(MenuClickSink* sink) {
  if (sink->button != nullptr) sink->button->Release();
  sink->button = nullptr;
}

// Disconnects the sink from its control and frees it.
void FreeSink(MenuClickSink* sink) {
  // The sink leaves the live set first, so Invoke ignores any click that arrives during teardown.
  // Unadvise is called only for a nonzero cookie, and the final Release drops the sink.
  g_liveSinks.erase(sink);
  DropButton(sink);
  if (sink->point != nullptr) {
    if (sink->cookie != 0) sink->point->Unadvise(sink->cookie);
    sink->point->Release();
    sink->point = nullptr;
  }
  sink->cookie = 0;
  sink->Release();
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The leading hexadecimal number of `text` as "%x"/"%lx" read it; `end` gets the index after.
std::optional<uint64_t> ReadHex(const std::u16string& text, size_t from, size_t* end) {
  // Leading whitespace (space, and \t through \r) and one sign are accepted. When no digit
  // follows, the result is nullopt and `end` is left untouched. Example: "2a/1f" read from index 0
  // gives 42 with end at 2.
  size_t i = from;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // "0x" is consumed only when a hex digit follows it, so "0x/" reads the 0 and stops at the x.
  if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
      HexDigit(text[i + 2]) >= 0)
    i += 2;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const int d = HexDigit(text[i]);
    if (d < 0) break;
    // Past sixteen digits the high bits are shifted out; a leading minus gives the
    // two's-complement value.
    value = value << 4 | static_cast<uint64_t>(d);
  }
  if (digits == 0) return std::nullopt;
  *end = i;
  return negative ? 0 - value : value;
}

// A failed get or a missing text both give an empty string.
std::u16string ParameterOf(office::CommandBarControl* control) {
  objects::Bstr text = nullptr;
  if (objects::Failed(control->get_Parameter(&text))) return {};
  return Take(text).value_or(std::u16string());
}

// Inserts "&" before the first character of the caption not among the used keys.
std::string MarkCaption(const std::string& caption, const std::string& used) {
  // The check is case-sensitive. Example: caption "Brev" with used "B" gives "B&rev"; when every
  // character is already used, the caption comes back unmarked.
  for (size_t i = 0; i < caption.size(); ++i)
    if (used.find(caption[i]) == std::string::npos)
      return caption.substr(0, i) + "&" + caption.substr(i);
  return caption;
}

// The caller owns the returned collection. A missing bar or a missing collection is raised as
// kPointer.
office::CommandBarControls* ControlsOfPopup(office::CommandBarPopup* popup) {
  Held<office::CommandBar> bar;
  Check(popup->get_CommandBar(&bar.p), office::kIidCommandBarPopup);
  if (bar.p == nullptr) Raise(objects::kPointer, office::kIidCommandBarPopup);
  office::CommandBarControls* controls = nullptr;
  Check(bar.p->get_Controls(&controls), office::kIidCommandBar);
  if (controls == nullptr) Raise(objects::kPointer, office::kIidCommandBar);
  return controls;
}

// Controls are visited from last to first, so deleting one never shifts an index still to be
// visited. Popups are emptied recursively before they are deleted.
void ClearControls(office::CommandBarControls* controls) {
  int32_t count = 0;
  Check(controls->get_Count(&count), office::kIidCommandBarControl);
  for (int32_t i = count; i >= 1; --i) {
    Held<office::CommandBarControl> control;
    Check(controls->Item(Int(i), &control.p), office::kIidCommandBarControl);
    if (control.p == nullptr) continue;
    if (Held<office::CommandBarPopup> popup;
        (popup.p = Ask<office::CommandBarPopup>(control.p, office::kIidCommandBarPopup, false))) {
      Held<office::CommandBarControls> inner;
      inner.p = ControlsOfPopup(popup.p);
      ClearControls(inner.p);
    } else if (Held<office::CommandBarButton> button;
               (button.p = Ask<office::CommandBarButton>(control.p, office::kIidCommandBarButton,
                                                         false))) {
      const std::u16string parameter = ParameterOf(control.p);
      size_t end = 0;
      // The Parameter must be a number, then '/', then a second number; only the second number is
      // taken as a sink address.
      if (ReadHex(parameter, 0, &end) && end < parameter.size() && parameter[end] == u'/') {
        size_t after = 0;
        const std::optional<uint64_t> address = ReadHex(parameter, end + 1, &after);
        // Only a live sink connected to this very control: the text may be anyone's.
        auto* sink =
            address ? reinterpret_cast<MenuClickSink*>(static_cast<uintptr_t>(*address)) : nullptr;
        if (sink != nullptr && g_liveSinks.count(sink) != 0 &&
            sink->connectedTo == Identity(control.p))
          FreeSink(sink);
      }
    }
    // Every control is deleted, whether or not a sink was found for it.
    Check(control.p->Delete(Missing()), office::kIidCommandBarControl);
  }
}

}  // namespace

// A null collection is ignored.
void OL_ClearMenuControls(office::CommandBarControls* controls) {
  if (controls != nullptr) ClearControls(controls);
}

int32_t OL_FillMenuControls(office::CommandBarControls* controls, winsys::Menu menu,
                            const std::string& tagPrefix) {
  // Each menu item becomes one control. A separator sets BeginGroup on the next control that is
  // created, and submenus become popups filled recursively. On any failure the whole collection is
  // cleared and the error is rethrown; the return value is the menu's item count, with 0 when that
  // count is negative.
  const int count = winsys::GetMenuItemCount(menu);
  try {
    bool beginGroup = false;
    for (int position = 0; position < count; ++position) {
      char text[256] = {};
      winsys::MenuItemInfo info;
      info.mask = winsys::MIIM_STATE | winsys::MIIM_ID | winsys::MIIM_SUBMENU | winsys::MIIM_TYPE;
      info.typeData = text;
      info.cch = sizeof text;
      // An item whose information cannot be read is skipped, and a pending BeginGroup carries over
      // to the next control.
      if (!winsys::GetMenuItemInfo(menu, static_cast<uint32_t>(position), true, &info)) continue;
      if ((info.type & winsys::MFT_SEPARATOR) != 0) {
        beginGroup = true;
        continue;
      }
      Held<office::CommandBarControl> control;
      control.p =
          AddControl(controls, info.subMenu != 0 ? office::kControlPopup : office::kControlButton);
      if (beginGroup) {
        Check(control.p->put_BeginGroup(objects::kVariantTrue), office::kIidCommandBarControl);
        beginGroup = false;
      }
      // Forces termination in case the item text filled the whole buffer.
      text[sizeof text - 1] = '\0';
      const std::string whole(text);
      // Text after a tab becomes the button's shortcut text: "Ouvrir\tCtrl+O" gives the caption
      // "Ouvrir" and the shortcut "Ctrl+O".
      const size_t tab = whole.find('\t');
      Check(control.p->put_Caption(Wide(whole.substr(0, tab)).c_str()),
            office::kIidCommandBarControl);
      // The control is enabled only when neither of the state's two low bits is set.
      Check(control.p->put_Enabled((info.state & 3) == 0 ? objects::kVariantTrue
                                                         : objects::kVariantFalse),
            office::kIidCommandBarControl);
      if (info.subMenu != 0) {
        // Popups carry the product tag too.
        Check(control.p->put_Tag(Wide(kProductMenuTag).c_str()), office::kIidCommandBarControl);
        Held<office::CommandBarPopup> popup;
        popup.p = Ask<office::CommandBarPopup>(control.p, office::kIidCommandBarPopup, true);
        Held<office::CommandBarControls> inner;
        inner.p = ControlsOfPopup(popup.p);
        OL_FillMenuControls(inner.p, info.subMenu, tagPrefix);
        continue;
      }
      // The sink is connected before Tag and Parameter are set. If setting either one fails, the
      // sink is freed here, because the clearing could not reach it through the Parameter.
      MenuClickSink* sink = ConnectSink(control.p);
      try {
        Check(control.p->put_Tag(Wide(tagPrefix + std::to_string(info.id)).c_str()),
              office::kIidCommandBarControl);
        char parameter[64];
        // Item id 42 gives a Parameter starting "2a/" and followed by the sink's address in hex.
        // OL_OnMenuClick reads the first number, and ClearControls reads both.
        std::snprintf(parameter, sizeof parameter, "%x/%lx", info.id,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(sink)));
        Check(control.p->put_Parameter(Wide(parameter).c_str()), office::kIidCommandBarControl);
      } catch (...) {
        FreeSink(sink);  // its Parameter cannot lead the clearing to it
        throw;
      }
      // After setup the sink keeps only its connection point, not the button.
      DropButton(sink);
      if (tab != std::string::npos) {
        Held<office::CommandBarButton> button;
        button.p = Ask<office::CommandBarButton>(control.p, office::kIidCommandBarButton, true);
        Check(button.p->put_ShortcutText(Wide(whole.substr(tab + 1)).c_str()),
              office::kIidCommandBarButton);
      }
    }
  } catch (...) {
    try {
      // A failure while clearing is swallowed, so the original error is the one rethrown. A
      // failure in a nested popup clears that popup first, and then each enclosing level clears
      // its own controls.
      OL_ClearMenuControls(controls);
    } catch (...) {
    }
    throw;
  }
  return count < 0 ? 0 : count;
}

// Only the first product-tagged control is removed. Its popup is emptied first, which frees the
// sinks inside, and then the control is deleted.
void OL_RemoveProductMenu(office::CommandBar* bar) {
  if (bar == nullptr) return;
  Held<office::CommandBarControls> controls;
  Check(bar->get_Controls(&controls.p), office::kIidCommandBar);
  if (controls.p == nullptr) return;
  int32_t count = 0;
  Check(controls.p->get_Count(&count), office::kIidCommandBarControl);
  for (int32_t i = 1; i <= count; ++i) {
    Held<office::CommandBarControl> control;
    Check(controls.p->Item(Int(i), &control.p), office::kIidCommandBarControl);
    if (control.p == nullptr) continue;
    objects::Bstr tag = nullptr;
    Check(control.p->get_Tag(&tag), office::kIidCommandBarControl);
    if (Take(tag) != Wide(kProductMenuTag)) continue;
    if (Held<office::CommandBarPopup> popup;
        (popup.p = Ask<office::CommandBarPopup>(control.p, office::kIidCommandBarPopup, false))) {
      Held<office::CommandBarControls> inner;
      inner.p = ControlsOfPopup(popup.p);
      OL_ClearMenuControls(inner.p);
    }
    Check(control.p->Delete(Missing()), office::kIidCommandBarControl);
    return;
  }
}

namespace {

// Steps 2 to 6 of the build; answers true at once for a filled popup without refresh.
bool BuildSteps(office::CommandBar* bar, const ProductMenuSpec& spec, bool refresh) {
  // Scans the bar's controls. A product-tagged control that is not a filled popup is deleted. The
  // first filled one either ends the build at once (without refresh) or is reused. Every other
  // control contributes the character after its first '&' to `used`, so the new caption gets a
  // free accelerator.
  Held<office::CommandBarControls> controls;
  Check(bar->get_Controls(&controls.p), office::kIidCommandBar);
  if (controls.p == nullptr) Raise(objects::kPointer, office::kIidCommandBar);
  int32_t n = 0;
  Check(controls.p->get_Count(&n), office::kIidCommandBarControl);
  std::string used;
  Held<office::CommandBarControl> reused;
  for (int32_t i = 1; i <= n; ++i) {
    Held<office::CommandBarControl> control;
    Check(controls.p->Item(Int(i), &control.p), office::kIidCommandBarControl);
    if (control.p == nullptr) continue;
    objects::Bstr tagText = nullptr;
    Check(control.p->get_Tag(&tagText), office::kIidCommandBarControl);
    if (Take(tagText) == Wide(kProductMenuTag)) {
      bool filled = false;
      if (Held<office::CommandBarPopup> popup;
          (popup.p = Ask<office::CommandBarPopup>(control.p, office::kIidCommandBarPopup, false))) {
        int32_t type = 0;
        Check(control.p->get_Type(&type), office::kIidCommandBarControl);
        Held<office::CommandBarControls> inner;
        Check(popup.p->get_Controls(&inner.p), office::kIidCommandBarPopup);
        int32_t inside = 0;
        if (inner.p != nullptr) Check(inner.p->get_Count(&inside), office::kIidCommandBarControl);
        filled = type == office::kControlPopup && inside > 0;
      }
      if (filled) {
        if (!refresh) return true;
        reused.p = control.p;
        control.p = nullptr;
        break;
      }
      Check(control.p->Delete(Missing()), office::kIidCommandBarControl);
      // Steps back so that the control which moved into slot i is visited next.
      --i;
      --n;
      continue;
    }
    objects::Bstr caption = nullptr;
    Check(control.p->get_Caption(&caption), office::kIidCommandBarControl);
    if (const auto text = Take(caption); text) {
      const size_t amp = text->find(u'&');
      // `used` stops growing at 255 characters.
      if (amp != std::u16string::npos && amp + 1 < text->size() && used.size() < 255)
        used += winsys::Utf16ToCp1252(text->substr(amp + 1, 1));
    }
  }
  const bool refreshing = reused.p != nullptr;
  // A new popup gets the product tag. When kSpecCaption is clear it also gets the caption as
  // tooltip text, or an empty caption when there is none; whenever a caption is given, it is set
  // with an unused character marked by '&'.
  if (!refreshing) {
    reused.p = AddControl(controls.p, office::kControlPopup);
    Check(reused.p->put_Tag(Wide(kProductMenuTag).c_str()), office::kIidCommandBarControl);
    if (spec.caption != nullptr) {
      const std::string marked = MarkCaption(spec.caption, used.substr(0, 255));
      if ((spec.flags & kSpecCaption) == 0)
        Check(reused.p->put_TooltipText(Wide(spec.caption).c_str()), office::kIidCommandBarControl);
      Check(reused.p->put_Caption(Wide(marked).c_str()), office::kIidCommandBarControl);
    } else if ((spec.flags & kSpecCaption) == 0) {
      Check(reused.p->put_Caption(u""), office::kIidCommandBarControl);
    }
  }
  Held<office::CommandBarPopup> popup;
  popup.p = Ask<office::CommandBarPopup>(reused.p, office::kIidCommandBarPopup, true);
  Held<office::CommandBarControls> inner;
  Check(popup.p->get_Controls(&inner.p), office::kIidCommandBarPopup);
  if (inner.p == nullptr) Raise(objects::kPointer, office::kIidCommandBarPopup);
  // A refresh empties the reused popup, freeing its sinks, before it is filled again.
  if (refreshing) OL_ClearMenuControls(inner.p);
  // Example: build 3 with item id 40 tags the button kMenuLineTagPrefix + "3_40".
  ++g_buildCounter;
  OL_FillMenuControls(inner.p, spec.menu,
                      kMenuLineTagPrefix + std::to_string(g_buildCounter) + "_");
  return true;
}

}  // namespace

// The object must be a CommandBar, and the spec must set the image flag, the caption flag or both.
// Any failure in the steps removes the first product popup from the bar, including one that
// existed before a refresh, and rethrows.
bool OL_BuildProductMenu(objects::Unknown* object, const ProductMenuSpec& spec, bool refresh) {
  Held<office::CommandBar> bar;
  bar.p = Ask<office::CommandBar>(object, office::kIidCommandBar, false);
  if (bar.p == nullptr) Raise(objects::kNoInterface, office::kIidCommandBar);
  if ((spec.flags & (kSpecImage | kSpecCaption)) == 0)
    Raise(objects::kInvalidArg, office::kIidCommandBar);
  try {
    return BuildSteps(bar.p, spec, refresh);
  } catch (...) {
    try {
      OL_RemoveProductMenu(bar.p);
    } catch (...) {
    }
    throw;
  }
}

// A clicked object without the control interface is ignored silently. Otherwise the Parameter's
// leading hex number becomes the command, and shiftAlone is true only while Shift is down and both
// Alt and Ctrl are up. Every error ends in a warning beep, so none leaves the event call.
void OL_OnMenuClick(MenuClickSink*, objects::Unknown* clicked, objects::Variant*) {
  try {
    void* out = nullptr;
    const HResult asked = clicked != nullptr
                              ? clicked->QueryInterface(office::kIidCommandBarControl, &out)
                              : objects::kNoInterface;
    if (asked == objects::kNoInterface) return;
    if (objects::Failed(asked) || out == nullptr) Raise(asked, office::kIidCommandBarControl);
    Held<office::CommandBarControl> control;
    control.p = static_cast<office::CommandBarControl*>(out);
    objects::Bstr text = nullptr;
    Check(control.p->get_Parameter(&text), office::kIidCommandBarControl);
    const std::u16string parameter = Take(text).value_or(std::u16string());
    size_t end = 0;
    const std::optional<uint64_t> command = ReadHex(parameter, 0, &end);
    if (!command) Raise(objects::kInvalidArg, office::kIidCommandBarControl);
    const bool shiftAlone = winsys::GetKeyState(winsys::VK_SHIFT) < 0 &&
                            winsys::GetKeyState(winsys::VK_MENU) >= 0 &&
                            winsys::GetKeyState(winsys::VK_CONTROL) >= 0;
    (g_dispatcher != nullptr ? g_dispatcher : &OL_DispatchMenuCommand)(
        static_cast<uint32_t>(*command), shiftAlone);
  } catch (...) {
    winsys::MessageBeep(winsys::MB_ICONWARNING);
  }
}

// Passing null restores OL_DispatchMenuCommand.
void OL_SetMenuCommandDispatcher(MenuCommandDispatcher dispatcher) { g_dispatcher = dispatcher; }
size_t OL_LiveMenuSinks() { return g_liveSinks.size(); }

void OL_FreeMenuSinks() {
  // Iterates over a copy, because FreeSink erases each sink from g_liveSinks.
  const std::unordered_set<MenuClickSink*> sinks = g_liveSinks;
  for (MenuClickSink* sink : sinks) FreeSink(sink);
}
uint32_t OL_MenuBuildCounter() { return g_buildCounter; }

// Gives false when the lookup finds no bar. The spec starts with kSpecImage before
// OL_FillProductMenuSpec fills it in. OL_ComError becomes AdInternetErr kNetErrCom with its
// description (null when empty) and its HRESULT; the lookup's own AdInternetErr passes through
// unchanged.
bool OutlookHost::InstallMenu(const HostItemDescriptor& descriptor, void*, bool refresh) {
  Held<office::CommandBar> bar;
  bar.p = FindCommandBar(descriptor.window);
  if (bar.p == nullptr) return false;
  char caption[256] = {};
  ProductMenuSpec spec;
  spec.flags = kSpecImage;
  OL_FillProductMenuSpec(&spec, caption, sizeof caption);
  try {
    return OL_BuildProductMenu(bar.p, spec, refresh);
  } catch (const OL_ComError& error) {
    const std::string description = winsys::Utf16ToCp1252(error.description);
    throw AdInternetErr(kNetErrCom, description.empty() ? nullptr : description.c_str(),
                        error.result);
  }
}

// Every failure is swallowed, including one from the lookup, so removal never throws.
void OutlookHost::RemoveMenu(const HostItemDescriptor& descriptor) {
  try {
    Held<office::CommandBar> bar;
    bar.p = FindCommandBar(descriptor.window);
    if (bar.p != nullptr) OL_RemoveProductMenu(bar.p);
  } catch (...) {
  }
}
