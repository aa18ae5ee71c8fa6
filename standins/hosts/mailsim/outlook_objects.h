// The simulated Outlook's application object: its explorers and inspectors, each bound to
// one top-level window of the client (its Caption is that window's title, read at each
// call; a window gone reads as a missing caption) with the window's command bars; Quit
// fires the application's Quit event to every connected sink. The client registers the
// object in the process's running-object table, where add-ins find it. Client UI thread.
#pragma once

#include <vector>

#include "standins/hosts/office/command_bars.h"
#include "standins/hosts/office_object_model.h"
#include "standins/objects/object_events.h"
#include "standins/winsys/winsys_types.h"

namespace outlook_sim {

class Item final : public objects::RefCounted<Item, office::WindowItem, office::kIidWindowItem> {
 public:
  explicit Item(winsys::Window window);
  ~Item();
  objects::HResult get_Caption(objects::Bstr* out) override;
  objects::HResult get_CommandBars(office::CommandBars** out) override;
  winsys::Window window;
  office_standin::BarSet* bars;  // held
};

class Items final
    : public objects::RefCounted<Items, office::WindowItems, office::kIidWindowItems> {
 public:
  ~Items();
  objects::HResult get_Count(int32_t* out) override;
  objects::HResult Item(const objects::Variant& index, office::WindowItem** out) override;
  // Binds a new item to the window (the collection holds it).
  outlook_sim::Item* Add(winsys::Window window);
  // Takes the window's item out; false when it has none.
  bool Remove(winsys::Window window);
  outlook_sim::Item* Find(winsys::Window window) const;
  std::vector<outlook_sim::Item*> items;
};

class Application final : public office::Application, public objects::ConnectionPointContainer {
 public:
  Application();
  objects::HResult QueryInterface(const objects::Guid& iid, void** out) override;
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override;
  objects::HResult get_Explorers(office::WindowItems** out) override;
  objects::HResult get_Inspectors(office::WindowItems** out) override;
  objects::HResult FindConnectionPoint(const objects::Guid& iid,
                                       objects::ConnectionPoint** out) override;
  // In the running-object table under Outlook's class until Revoke.
  objects::HResult Register();
  void Revoke();
  // Fires Quit; answers the sinks called.
  int Quit();
  // The explorer's or inspector's item of the window, or NULL.
  outlook_sim::Item* ItemOf(winsys::Window window) const;
  // Forgets the window's item wherever it is.
  void Forget(winsys::Window window);

  Items* explorers;
  Items* inspectors;
  objects::EventSource events;

 private:
  ~Application();
  std::atomic<uint32_t> refs_{1};
  uint32_t cookie_ = 0;
};

}  // namespace outlook_sim
