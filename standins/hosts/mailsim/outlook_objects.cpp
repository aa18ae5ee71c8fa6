// The simulated Outlook's application object, explorers and inspectors.
#include "standins/hosts/mailsim/outlook_objects.h"

#include <algorithm>
#include <string>

#include "standins/winsys/winsys.h"

namespace outlook_sim {

using objects::HResult;
using objects::kOk;

// Each item owns its own bar set. The destructor releases it once, and get_CommandBars hands out
// extra references to it.
Item::Item(winsys::Window window) : window(window), bars(new office_standin::BarSet) {}
Item::~Item() { bars->Release(); }

// Returns kOk with a null caption once the window is gone. Otherwise it allocates the length plus
// one for the terminator, then trims to what was read: "Inbox" gets a 6-byte buffer, reads 5, and
// is resized to 5.
HResult Item::get_Caption(objects::Bstr* out) {
  if (out == nullptr) return objects::kPointer;
  *out = nullptr;
  if (!winsys::IsWindow(window)) return kOk;
  const int length = winsys::GetWindowTextLength(window);
  std::string title(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
  const int read = winsys::GetWindowText(window, title.data(), static_cast<int>(title.size()));
  title.resize(static_cast<size_t>(std::max(read, 0)));
  *out = office_standin::Wide(title);
  return kOk;
}

// The caller receives an added reference and must release it.
HResult Item::get_CommandBars(office::CommandBars** out) {
  if (out == nullptr) return objects::kPointer;
  bars->AddRef();
  *out = bars;
  return kOk;
}

Items::~Items() {
  for (outlook_sim::Item* i : items) i->Release();
}

HResult Items::get_Count(int32_t* out) {
  if (out == nullptr) return objects::kPointer;
  *out = static_cast<int32_t>(items.size());
  return kOk;
}

// The index is 1-based and must be a VT_I4. With two items, index 2 gives items[1]. Indexes 0 and
// 3, or any other variant type, give kInvalidArg and a null result.
HResult Items::Item(const objects::Variant& index, office::WindowItem** out) {
  if (out == nullptr) return objects::kPointer;
  *out = nullptr;
  if (index.vt != objects::VT_I4 || index.lVal < 1 ||
      index.lVal > static_cast<int32_t>(items.size()))
    return objects::kInvalidArg;
  outlook_sim::Item* item = items[static_cast<size_t>(index.lVal - 1)];
  item->AddRef();
  *out = item;
  return kOk;
}

// The list keeps the new item until Remove or the destructor releases it. The returned pointer
// carries no reference of its own.
Item* Items::Add(winsys::Window window) {
  auto* item = new outlook_sim::Item(window);
  items.push_back(item);
  return item;
}

// Gives the first item for the window and adds no reference.
Item* Items::Find(winsys::Window window) const {
  for (outlook_sim::Item* i : items)
    if (i->window == window) return i;
  return nullptr;
}

// Returns false when the window has no item, so calling it twice for one window is harmless.
bool Items::Remove(winsys::Window window) {
  outlook_sim::Item* item = Find(window);
  if (item == nullptr) return false;
  items.erase(std::find(items.begin(), items.end(), item));
  item->Release();
  return true;
}

// The event connection point is sourced on this application for application events. ObjectMade
// here pairs with ObjectGone in the destructor.
Application::Application()
    : explorers(new Items),
      inspectors(new Items),
      events(static_cast<office::Application*>(this), office::kIidApplicationEvents) {
  objects::ObjectMade();
}

Application::~Application() {
  explorers->Release();
  inspectors->Release();
  objects::ObjectGone();
}

uint32_t Application::Release() {
  const uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

HResult Application::QueryInterface(const objects::Guid& iid, void** out) {
  if (out == nullptr) return objects::kPointer;
  *out = nullptr;
  // IUnknown and the application interface share one pointer, so identity comparisons match.
  if (iid == objects::kIidUnknown || iid == office::kIidApplication)
    *out = static_cast<office::Application*>(this);
  else if (iid == objects::kIidConnectionPointContainer)
    *out = static_cast<objects::ConnectionPointContainer*>(this);
  if (*out == nullptr) return objects::kNoInterface;
  AddRef();
  return kOk;
}

HResult Application::get_Explorers(office::WindowItems** out) {
  if (out == nullptr) return objects::kPointer;
  explorers->AddRef();
  *out = explorers;
  return kOk;
}

HResult Application::get_Inspectors(office::WindowItems** out) {
  if (out == nullptr) return objects::kPointer;
  inspectors->AddRef();
  *out = inspectors;
  return kOk;
}

HResult Application::FindConnectionPoint(const objects::Guid& iid, objects::ConnectionPoint** out) {
  if (out == nullptr) return objects::kPointer;
  *out = nullptr;
  // Only the application event interface has a connection point.
  if (!(iid == office::kIidApplicationEvents)) return objects::kConnectNoConnection;
  events.AddRef();
  *out = &events;
  return kOk;
}

HResult Application::Register() {
  // A nonzero cookie means the object is already registered, so a repeated call does nothing.
  // Revoke clears the cookie, which lets Register run again.
  if (cookie_ != 0) return kOk;
  return objects::RegisterActiveObject(static_cast<office::Application*>(this),
                                       office::kClassOutlookApplication, &cookie_);
}

void Application::Revoke() {
  if (cookie_ != 0) objects::RevokeActiveObject(cookie_);
  cookie_ = 0;
}

int Application::Quit() {
  // The extra reference keeps the application alive if a sink releases it during Fire. Fire's
  // result is returned unchanged.
  AddRef();
  const int called = events.Fire(office::kDispatchQuit, nullptr, 0);
  Release();
  return called;
}

Item* Application::ItemOf(winsys::Window window) const {
  // Explorers are searched before inspectors.
  if (outlook_sim::Item* i = explorers->Find(window)) return i;
  return inspectors->Find(window);
}

void Application::Forget(winsys::Window window) {
  if (!explorers->Remove(window)) inspectors->Remove(window);
}

}  // namespace outlook_sim
