// The title mark and the caption comparison of Outlook's object-model lookup.
#include "adapters/outlook/outlook_lookup.h"

#include <optional>
#include <string>
#include <vector>

#include "adapters/outlook/net_errors.h"
#include "adapters/outlook/object_refs.h"
#include "adapters/outlook/outlook_app_events.h"
#include "standins/winsys/winsys.h"

namespace {

using object_refs::Held;
using object_refs::Int;
using object_refs::Take;
using Text = std::optional<std::u16string>;  // a missing string equals only a missing string

// Every object-model call of the lookup goes through here, so a failed HRESULT leaves as
// AdInternetErr::FromHresult. A failure inside the marked block therefore unwinds through
// TitleMark's destructor before it reaches the caller.
void Check(objects::HResult result) {
  if (objects::Failed(result)) throw AdInternetErr::FromHresult(result);
}

// Items are 1-based. A caption that comes back as a null BSTR becomes an empty optional through
// Take, so it compares equal only to another missing caption.
Text CaptionOf(office::WindowItems* collection, int32_t i) {
  Held<office::WindowItem> item;
  Check(collection->Item(Int(i), &item.p));
  objects::Bstr caption = nullptr;
  Check(item.p->get_Caption(&caption));
  return Take(caption);
}

// The buffer has one extra byte for the terminator. It is then cut to the count actually read, so
// a failed read (zero or negative) gives an empty string.
std::string TitleOf(winsys::Window window) {
  const int length = winsys::GetWindowTextLength(window);
  std::string title(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  const int read = winsys::GetWindowText(window, title.data(), static_cast<int>(title.size()));
  title.resize(static_cast<size_t>(read > 0 ? read : 0));
  return title;
}

// The window's title with one space appended, for the duration of one lookup.
class TitleMark {
 public:
  // The marked text is kept so that the destructor can tell whether the title is still the one set
  // here.
  explicit TitleMark(winsys::Window window) : window_(window), marked_(TitleOf(window) + " ") {
    winsys::SetWindowText(window_, marked_.c_str());
  }
  // The title is restored by dropping the trailing space, and only while the title still equals
  // the marked text exactly.
  ~TitleMark() {
    // A title changed meanwhile by someone else stays.
    if (TitleOf(window_) == marked_)
      winsys::SetWindowText(window_, marked_.substr(0, marked_.size() - 1).c_str());
  }

 private:
  winsys::Window window_;
  std::string marked_;
};

}  // namespace

// The active menu bar is matched by name against bars 1 to count, and the matching item's own
// reference is returned, not the active object. The result is null when there is no active bar or
// no name matches.
office::CommandBar* OL_SelectMenuBar(office::CommandBars* bars) {
  Held<office::CommandBar> active;
  Check(bars->get_ActiveMenuBar(&active.p));
  if (active.p == nullptr) return nullptr;
  objects::Bstr name = nullptr;
  Check(active.p->get_Name(&name));
  const Text wanted = Take(name);
  int32_t count = 0;
  Check(bars->get_Count(&count));
  for (int32_t i = 1; i <= count; ++i) {
    Held<office::CommandBar> bar;
    Check(bars->Item(Int(i), &bar.p));
    objects::Bstr barName = nullptr;
    Check(bar.p->get_Name(&barName));
    if (Take(barName) == wanted) return bar.take();
  }
  return nullptr;
}

// All captions are read once before the mark and once again while it is applied. Exactly one
// changed caption picks its item's CommandBars; zero changes leave bars null, and a second change
// returns null at once.
office::CommandBar* OL_MatchWindowItem(office::WindowItems* collection, winsys::Window window) {
  if (collection == nullptr || !winsys::IsWindow(window)) return nullptr;
  int32_t count = 0;
  Check(collection->get_Count(&count));
  std::vector<Text> before;
  for (int32_t i = 1; i <= count; ++i) before.push_back(CaptionOf(collection, i));
  Held<office::CommandBars> bars;
  {
    TitleMark mark(window);
    int changed = 0;
    for (int32_t i = 1; i <= count; ++i) {
      // Unchanged captions are skipped, including one that is missing both times.
      if (CaptionOf(collection, i) == before[static_cast<size_t>(i - 1)]) continue;
      if (++changed > 1) return nullptr;
      Held<office::WindowItem> item;
      Check(collection->Item(Int(i), &item.p));
      Check(item.p->get_CommandBars(&bars.p));
    }
  }
  // The menu bar is chosen only after the mark's scope has closed, so the title is already
  // restored when OL_SelectMenuBar runs.
  return bars.p != nullptr ? OL_SelectMenuBar(bars.p) : nullptr;
}

// Explorers are asked first and inspectors only when no explorer matched. The absence of a running
// object, or of the Application interface, gives null rather than an error.
office::CommandBar* OL_FindCommandBar(winsys::Window window) {
  objects::Unknown* running = nullptr;
  if (objects::Failed(objects::GetActiveObject(kClassOutlookApplication, &running)) ||
      running == nullptr)
    return nullptr;
  Held<office::Application> application;
  void* out = nullptr;
  const objects::HResult asked = running->QueryInterface(office::kIidApplication, &out);
  // The running object is released right after QueryInterface; from here on, `application` holds
  // the only reference this function uses.
  running->Release();
  if (objects::Failed(asked) || out == nullptr) return nullptr;
  application.p = static_cast<office::Application*>(out);
  {
    Held<office::WindowItems> explorers;
    Check(application.p->get_Explorers(&explorers.p));
    // The inner block releases the explorers collection before the inspectors are asked for.
    if (office::CommandBar* bar = OL_MatchWindowItem(explorers.p, window); bar != nullptr)
      return bar;
  }
  Held<office::WindowItems> inspectors;
  Check(application.p->get_Inspectors(&inspectors.p));
  return OL_MatchWindowItem(inspectors.p, window);
}
