// Test-only: an Office command-bar model of the tests' own (bars, control collections,
// buttons and popups, a Click connection point per button) for the mail adapter's tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "standins/hosts/office_object_model.h"
#include "standins/objects/object_events.h"
#include "standins/winsys/winsys_codepage.h"

namespace office_fake {

using objects::Bstr;
using objects::HResult;
using objects::kOk;
using objects::Variant;

// Converts CP-1252 text to UTF-16 and returns a newly allocated Bstr, as each get_ method below
// hands out.
inline Bstr Wide(const std::string& text) {
  return objects::SysAllocString(winsys::Cp1252ToUtf16(text).c_str());
}
// A null string gives an empty string, so a cleared property reads back as empty.
inline std::string Narrow(const char16_t* text) {
  return text == nullptr ? std::string() : winsys::Utf16ToCp1252(text);
}

class Controls;

// A named bar that creates its own control collection and releases it when destroyed.
class Bar final : public objects::RefCounted<Bar, office::CommandBar, office::kIidCommandBar> {
 public:
  explicit Bar(std::string name = "Menu Bar");
  ~Bar();
  HResult get_Name(Bstr* out) override {
    *out = Wide(name);
    return kOk;
  }
  HResult get_Controls(office::CommandBarControls** out) override;
  std::string name;
  Controls* controls;
};

// A button or popup; Delete takes it out of its collection.
class Control final : public office::CommandBarControl,
                      public office::CommandBarPopup,
                      public office::CommandBarButton,
                      public objects::ConnectionPointContainer {
 public:
  // Each control is counted by ObjectMade here and ObjectGone in the destructor. A popup gets an
  // inner bar named "Popup" whose collection holds the controls added under it.
  Control(Controls* parent, int32_t type)
      : type(type), parent(parent), clicks(Self(), office::kIidCommandBarButtonEvents) {
    objects::ObjectMade();
    if (type == office::kControlPopup) inner = new Bar("Popup");
  }
  ~Control() {
    if (inner != nullptr) inner->Release();
    objects::ObjectGone();
  }
  // The class has several interface bases, so the CommandBarControl base serves as the single
  // identity pointer. It is what QueryInterface returns for the base interface and what Click
  // passes to the sinks.
  objects::Unknown* Self() { return static_cast<office::CommandBarControl*>(this); }
  // The popup interface is answered only for popups, and the button and connection-point
  // interfaces only for buttons. Any other request gets kNoInterface with *out left null and no
  // reference added.
  HResult QueryInterface(const objects::Guid& iid, void** out) override {
    *out = nullptr;
    if (iid == objects::kIidUnknown || iid == office::kIidCommandBarControl)
      *out = static_cast<office::CommandBarControl*>(this);
    else if (iid == office::kIidCommandBarPopup && type == office::kControlPopup)
      *out = static_cast<office::CommandBarPopup*>(this);
    else if (iid == office::kIidCommandBarButton && type == office::kControlButton)
      *out = static_cast<office::CommandBarButton*>(this);
    else if (iid == objects::kIidConnectionPointContainer && type == office::kControlButton)
      *out = static_cast<objects::ConnectionPointContainer*>(this);
    if (*out == nullptr) return objects::kNoInterface;
    AddRef();
    return kOk;
  }
  // refs starts at 1 for the collection that created the control. The control deletes itself when
  // the last reference is released.
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    const uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HResult get_Tag(Bstr* out) override {
    *out = Wide(tag);
    return kOk;
  }
  // With tagFails set, the tag stays unchanged and the call answers kFail.
  HResult put_Tag(const char16_t* t) override {
    if (tagFails) return objects::kFail;
    tag = Narrow(t);
    return kOk;
  }
  // Answers a null caption until put_Caption has run, so a caption never set differs from one set
  // to empty.
  HResult get_Caption(Bstr* out) override {
    *out = hasCaption ? Wide(caption) : nullptr;
    return kOk;
  }
  HResult put_Caption(const char16_t* t) override {
    caption = Narrow(t);
    hasCaption = true;
    return kOk;
  }
  HResult put_TooltipText(const char16_t* t) override {
    tooltip = Narrow(t);
    return kOk;
  }
  HResult get_Type(int32_t* out) override {
    *out = type;
    return kOk;
  }
  HResult get_Parameter(Bstr* out) override {
    *out = Wide(parameter);
    return kOk;
  }
  HResult put_Parameter(const char16_t* t) override {
    parameter = Narrow(t);
    return kOk;
  }
  HResult put_BeginGroup(objects::VariantBool v) override {
    beginGroup = v != 0;
    return kOk;
  }
  HResult put_Enabled(objects::VariantBool v) override {
    enabled = v != 0;
    return kOk;
  }
  HResult Delete(const Variant& temporary) override;
  // Forwards to the inner bar, which only popups have.
  HResult get_Controls(office::CommandBarControls** out) override {
    return inner->get_Controls(out);
  }
  HResult get_CommandBar(office::CommandBar** out) override {
    inner->AddRef();
    *out = inner;
    return kOk;
  }
  HResult put_ShortcutText(const char16_t* t) override {
    shortcut = Narrow(t);
    hasShortcut = true;
    return kOk;
  }
  // Any interface other than the button events gets kConnectNoConnection. With adviseFails set,
  // the call answers kFail. Otherwise the control's own event source is returned with a reference
  // added for the caller.
  HResult FindConnectionPoint(const objects::Guid& iid, objects::ConnectionPoint** out) override {
    if (!(iid == office::kIidCommandBarButtonEvents)) return objects::kConnectNoConnection;
    if (adviseFails) return objects::kFail;
    clicks.AddRef();
    *out = &clicks;
    return kOk;
  }
  // Office's Click: the control and the cancel flag; answers the sinks called.
  int Click(objects::VariantBool* cancelOut = nullptr) {
    Variant args[2];
    objects::VariantInit(&args[0]);
    args[0].vt = objects::VT_UNKNOWN;
    args[0].punkVal = Self();
    objects::VariantInit(&args[1]);
    args[1].vt = objects::VT_BOOL;
    args[1].boolVal = objects::kVariantFalse;
    const int called = clicks.Fire(office::kDispatchClick, args, 2);
    if (cancelOut != nullptr) *cancelOut = args[1].boolVal;
    return called;
  }

  int32_t type;
  Controls* parent;
  objects::EventSource clicks;
  Bar* inner = nullptr;  // popups: the bar holding their controls
  std::string tag, caption, tooltip, parameter, shortcut;
  bool hasCaption = false, hasShortcut = false, beginGroup = false, enabled = true;
  bool adviseFails = false, tagFails = false;
  bool deleted = false;
  std::atomic<uint32_t> refs{1};
};

class Controls final : public objects::RefCounted<Controls, office::CommandBarControls,
                                                  office::kIidCommandBarControl> {
 public:
  // Each control is detached before the collection drops its reference. A control kept alive
  // elsewhere then answers kFail to Delete instead of touching this collection.
  ~Controls() {
    for (Control* c : items) {
      c->parent = nullptr;
      c->Release();
    }
  }
  HResult get_Count(int32_t* out) override {
    *out = static_cast<int32_t>(items.size());
    return kOk;
  }
  // Indexes are 1-based and must be VT_I4. With two items, index 1 gives items[0] and index 2
  // gives items[1], while 0 or 3 gives kInvalidArg. The returned control carries a reference for
  // the caller.
  HResult Item(const Variant& index, office::CommandBarControl** out) override {
    if (index.vt != objects::VT_I4 || index.lVal < 1 ||
        index.lVal > static_cast<int32_t>(items.size()))
      return objects::kInvalidArg;
    Control* c = items[static_cast<size_t>(index.lVal - 1)];
    c->AddRef();
    *out = c;
    return kOk;
  }
  // adds counts every call, the failing one included. With failAtAdd 2, the first Add succeeds,
  // the second returns failure and makes no control, and the third succeeds. A type other than
  // VT_I4 makes a button. A popup's inner collection takes the child failure settings, so failures
  // can be placed one level down.
  HResult Add(const Variant& type, const Variant&, const Variant&, const Variant&,
              const Variant& temporary, office::CommandBarControl** out) override {
    ++adds;
    if (failAtAdd != 0 && adds == failAtAdd) return failure;
    lastTemporary = temporary;
    auto* c = new Control(this, type.vt == objects::VT_I4 ? type.lVal : office::kControlButton);
    c->adviseFails = adviseFails;
    c->tagFails = adds == tagFailsAtAdd;
    if (c->inner != nullptr) {
      c->inner->controls->failAtAdd = childFailAtAdd;
      c->inner->controls->tagFailsAtAdd = childTagFailsAtAdd;
      c->inner->controls->adviseFails = adviseFails;
    }
    items.push_back(c);
    // The collection keeps the constructor's reference and this one goes to the caller, so a new
    // control has two.
    c->AddRef();
    *out = c;
    return kOk;
  }
  // The collection takes over the caller's reference without an AddRef and without counting an
  // add.
  Control* Adopt(Control* c) {
    items.push_back(c);
    return c;
  }
  std::vector<Control*> items;
  // Since adds is at least 1 when compared, a value of 0 never matches and disables the failure.
  int adds = 0, failAtAdd = 0, childFailAtAdd = 0;
  int tagFailsAtAdd = 0, childTagFailsAtAdd = 0;  // that control refuses its Tag
  HResult failure = objects::kOutOfMemory;
  bool adviseFails = false;
  // Recorded only for an Add that passed the failure check.
  Variant lastTemporary{};
};

inline Bar::Bar(std::string name) : name(std::move(name)), controls(new Controls) {}
inline Bar::~Bar() { controls->Release(); }
inline HResult Bar::get_Controls(office::CommandBarControls** out) {
  controls->AddRef();
  *out = controls;
  return kOk;
}

// Fails when the control is already detached or absent from its collection. Otherwise it removes
// the control from the collection, marks it deleted and drops the collection's reference. That
// Release may free the control, so nothing touches its members afterwards.
inline HResult Control::Delete(const Variant&) {
  if (parent == nullptr) return objects::kFail;
  auto& v = parent->items;
  const auto at = std::find(v.begin(), v.end(), this);
  if (at == v.end()) return objects::kFail;
  v.erase(at);
  parent = nullptr;
  deleted = true;
  Release();
  return kOk;
}

}  // namespace office_fake
