// The mail client's Office command bars: bars with their control collections, buttons and
// popups (a popup holds a bar of its own), a Click connection point per button, and a
// window's set of bars with its active menu bar. The simulated Outlook program serves them
// to add-ins through office_object_model.h; the mail adapter's tests build them directly.
// Texts are kept in Windows-1252. Public fields are the state as the client (or a test)
// sees it; the knobs below them make the next calls fail. One thread (the client's UI
// thread); references are counted as the object model counts them.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "standins/hosts/office_object_model.h"
#include "standins/objects/object_events.h"

namespace office_standin {

using objects::Bstr;
using objects::HResult;
using objects::kOk;
using objects::Variant;

// Windows-1252 to a new wide string and back (null reads as empty).
Bstr Wide(const std::string& text);
std::string Narrow(const char16_t* text);
// The caption without its access-key marks ("&Fichier" -> "Fichier").
std::string Shown(const std::string& caption);

class Controls;
class Control;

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
  Control(Controls* parent, int32_t type);
  ~Control();
  objects::Unknown* Self() { return static_cast<office::CommandBarControl*>(this); }
  HResult QueryInterface(const objects::Guid& iid, void** out) override;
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
  HResult put_Tag(const char16_t* t) override {
    if (tagFails) return objects::kFail;
    tag = Narrow(t);
    return kOk;
  }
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
  HResult FindConnectionPoint(const objects::Guid& iid, objects::ConnectionPoint** out) override;
  // Office's Click: the control and the cancel flag; answers the sinks called.
  int Click(objects::VariantBool* cancelOut = nullptr);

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
  ~Controls();
  HResult get_Count(int32_t* out) override {
    *out = static_cast<int32_t>(items.size());
    return kOk;
  }
  HResult Item(const Variant& index, office::CommandBarControl** out) override;
  HResult Add(const Variant& type, const Variant& id, const Variant& parameter,
              const Variant& before, const Variant& temporary,
              office::CommandBarControl** out) override;
  // Takes the control (and its reference) into the collection.
  Control* Adopt(Control* c) {
    items.push_back(c);
    return c;
  }
  // The first control here or in nested popups with that tag, or whose caption reads so
  // (access-key marks ignored); NULL when none.
  Control* FindTag(const std::string& wanted) const;
  Control* FindCaption(const std::string& shown) const;

  std::vector<Control*> items;
  int adds = 0, failAtAdd = 0, childFailAtAdd = 0;
  int tagFailsAtAdd = 0, childTagFailsAtAdd = 0;  // that control refuses its Tag
  HResult failure = objects::kOutOfMemory;
  bool adviseFails = false;
  Variant lastTemporary{};
};

// A window's command bars: "Menu Bar" (the active menu bar) and "Standard", unless built
// otherwise.
class BarSet final
    : public objects::RefCounted<BarSet, office::CommandBars, office::kIidCommandBars> {
 public:
  BarSet();
  ~BarSet();
  // NULL (and kOk) when no bar bears the active name.
  HResult get_ActiveMenuBar(office::CommandBar** out) override;
  HResult get_Count(int32_t* out) override {
    *out = static_cast<int32_t>(bars.size());
    return kOk;
  }
  HResult Item(const Variant& index, office::CommandBar** out) override;
  Bar* Named(const std::string& wanted) const;

  std::vector<Bar*> bars;  // held
  std::string active = "Menu Bar";
};

}  // namespace office_standin
