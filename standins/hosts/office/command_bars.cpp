// Office command bars of the mail client stand-in.
#include "standins/hosts/office/command_bars.h"

#include <algorithm>

#include "standins/winsys/winsys_codepage.h"

namespace office_standin {

// Captions travel as Windows-1252 inside and as UTF-16 across the object interfaces.
Bstr Wide(const std::string& text) {
  return objects::SysAllocString(winsys::Cp1252ToUtf16(text).c_str());
}

// A null text reads as empty.
std::string Narrow(const char16_t* text) {
  return text == nullptr ? std::string() : winsys::Utf16ToCp1252(text);
}

// Gives the text a caption displays. For example, "Save && &Close" shows as "Save & Close".
std::string Shown(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // "&&" shows one ampersand; a single one marks the access key.
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (caption[i] != '&') {
      out += caption[i];
    }
  }
  return out;
}

Bar::Bar(std::string name) : name(std::move(name)), controls(new Controls) {}
// The bar holds one reference to its controls, taken by new and given back here.
Bar::~Bar() { controls->Release(); }

HResult Bar::get_Controls(office::CommandBarControls** out) {
  // The caller gets a reference of its own and must release it.
  controls->AddRef();
  *out = controls;
  return kOk;
}

Control::Control(Controls* parent, int32_t type)
    : type(type), parent(parent), clicks(Self(), office::kIidCommandBarButtonEvents) {
  objects::ObjectMade();
  // Only a popup control gets an inner bar, which holds its child controls.
  if (type == office::kControlPopup) inner = new Bar("Popup");
}

Control::~Control() {
  if (inner != nullptr) inner->Release();
  objects::ObjectGone();
}

HResult Control::QueryInterface(const objects::Guid& iid, void** out) {
  *out = nullptr;
  // The popup interface is offered only for popup controls, and the button and connection-point
  // interfaces only for buttons.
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

HResult Control::FindConnectionPoint(const objects::Guid& iid, objects::ConnectionPoint** out) {
  if (!(iid == office::kIidCommandBarButtonEvents)) return objects::kConnectNoConnection;
  // adviseFails lets a test make the hookup of button events fail.
  if (adviseFails) return objects::kFail;
  clicks.AddRef();
  *out = &clicks;
  return kOk;
}

int Control::Click(objects::VariantBool* cancelOut) {
  // A sink may delete the control while it runs.
  AddRef();
  Variant args[2];
  objects::VariantInit(&args[0]);
  args[0].vt = objects::VT_UNKNOWN;
  args[0].punkVal = Self();
  objects::VariantInit(&args[1]);
  args[1].vt = objects::VT_BOOL;
  // args[1] is the cancel flag. It starts false and any sink may set it, and it is passed back
  // through cancelOut.
  args[1].boolVal = objects::kVariantFalse;
  const int called = clicks.Fire(office::kDispatchClick, args, 2);
  if (cancelOut != nullptr) *cancelOut = args[1].boolVal;
  Release();
  return called;
}

HResult Control::Delete(const Variant&) {
  // A control already deleted, or orphaned by its collection's destructor, has no parent, so
  // deleting it again fails.
  if (parent == nullptr) return objects::kFail;
  auto& v = parent->items;
  const auto at = std::find(v.begin(), v.end(), this);
  if (at == v.end()) return objects::kFail;
  v.erase(at);
  parent = nullptr;
  deleted = true;
  // Gives back the collection's reference. The control survives only if a caller still holds one.
  Release();
  return kOk;
}

Controls::~Controls() {
  for (Control* c : items) {
    // Clearing parent makes a later Delete fail rather than reach the destroyed collection.
    c->parent = nullptr;
    c->Release();
  }
}

HResult Controls::Item(const Variant& index, office::CommandBarControl** out) {
  // The index is 1-based and must be a VT_I4, so index 1 gives items[0].
  if (index.vt != objects::VT_I4 || index.lVal < 1 ||
      index.lVal > static_cast<int32_t>(items.size()))
    return objects::kInvalidArg;
  Control* c = items[static_cast<size_t>(index.lVal - 1)];
  c->AddRef();
  *out = c;
  return kOk;
}

HResult Controls::Add(const Variant& type, const Variant&, const Variant&, const Variant&,
                      const Variant& temporary, office::CommandBarControl** out) {
  ++adds;
  // adds counts every call, the failing ones too, and failAtAdd 0 turns the failure off. With
  // failAtAdd 2, the second Add answers failure and adds nothing.
  if (failAtAdd != 0 && adds == failAtAdd) return failure;
  lastTemporary = temporary;
  // A type that isn't a VT_I4 makes a button.
  auto* c = new Control(this, type.vt == objects::VT_I4 ? type.lVal : office::kControlButton);
  c->adviseFails = adviseFails;
  c->tagFails = adds == tagFailsAtAdd;
  // A popup passes the child-failure settings to its inner collection, so Adds made inside it can
  // be made to fail too.
  if (c->inner != nullptr) {
    c->inner->controls->failAtAdd = childFailAtAdd;
    c->inner->controls->tagFailsAtAdd = childTagFailsAtAdd;
    c->inner->controls->adviseFails = adviseFails;
  }
  items.push_back(c);
  // The collection keeps the reference from new, and the caller gets this second one.
  c->AddRef();
  *out = c;
  return kOk;
}

Control* Controls::FindTag(const std::string& wanted) const {
  for (Control* c : items) {
    // The search is depth-first: each control is checked before the contents of its popup.
    if (c->tag == wanted) return c;
    if (c->inner != nullptr)
      if (Control* found = c->inner->controls->FindTag(wanted)) return found;
  }
  return nullptr;
}

Control* Controls::FindCaption(const std::string& shown) const {
  for (Control* c : items) {
    // Only controls with a caption are compared, and on their shown text.
    if (c->hasCaption && Shown(c->caption) == shown) return c;
    if (c->inner != nullptr)
      if (Control* found = c->inner->controls->FindCaption(shown)) return found;
  }
  return nullptr;
}

BarSet::BarSet() : bars{new Bar("Menu Bar"), new Bar("Standard")} {}

BarSet::~BarSet() {
  for (Bar* b : bars) b->Release();
}

Bar* BarSet::Named(const std::string& wanted) const {
  for (Bar* b : bars)
    if (b->name == wanted) return b;
  return nullptr;
}

HResult BarSet::get_ActiveMenuBar(office::CommandBar** out) {
  // An empty or unmatched active name answers kOk with a null bar.
  Bar* b = active.empty() ? nullptr : Named(active);
  if (b != nullptr) b->AddRef();
  *out = b;
  return kOk;
}

HResult BarSet::Item(const Variant& index, office::CommandBar** out) {
  // Same 1-based VT_I4 rule as Controls::Item, over the two bars.
  if (index.vt != objects::VT_I4 || index.lVal < 1 ||
      index.lVal > static_cast<int32_t>(bars.size()))
    return objects::kInvalidArg;
  Bar* b = bars[static_cast<size_t>(index.lVal - 1)];
  b->AddRef();
  *out = b;
  return kOk;
}

}  // namespace office_standin
