// Connection points and the process's running-object table.
#include "standins/objects/object_events.h"

#include <algorithm>
#include <map>

namespace objects {

// owner_ is kept without a reference, since the source is embedded in the owner.
EventSource::EventSource(Unknown* owner, const Guid& eventInterface)
    : owner_(owner), interface_(eventInterface) {}

EventSource::~EventSource() {
  // Each remaining connection holds the one sink reference taken in Advise.
  for (const Connection& c : connections_) c.sink->Release();
}

HResult EventSource::QueryInterface(const Guid& iid, void** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  if (!(iid == kIidUnknown) && !(iid == kIidConnectionPoint)) return kNoInterface;
  // AddRef forwards to the owner, so the pointer handed out keeps the whole owner alive.
  AddRef();
  *out = static_cast<ConnectionPoint*>(this);
  return kOk;
}

uint32_t EventSource::AddRef() { return owner_->AddRef(); }
uint32_t EventSource::Release() { return owner_->Release(); }

HResult EventSource::GetConnectionInterface(Guid* out) {
  if (out == nullptr) return kPointer;
  *out = interface_;
  return kOk;
}

HResult EventSource::Advise(Unknown* sink, uint32_t* cookie) {
  if (cookie != nullptr) *cookie = 0;
  if (sink == nullptr || cookie == nullptr) return kPointer;
  void* events = nullptr;
  // The reference from this QueryInterface becomes the connection's. A sink without kIidEventSink
  // gets no cookie, and *cookie stays 0.
  if (Failed(sink->QueryInterface(kIidEventSink, &events)) || events == nullptr)
    return kConnectCannotConnect;
  std::lock_guard lock(mutex_);
  *cookie = nextCookie_++;
  connections_.push_back({*cookie, static_cast<EventSink*>(events)});
  return kOk;
}

HResult EventSource::Unadvise(uint32_t cookie) {
  EventSink* sink = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [cookie](const Connection& c) { return c.cookie == cookie; });
    if (it == connections_.end()) return kConnectNoConnection;
    sink = it->sink;
    connections_.erase(it);
  }
  // Released after the lock is dropped, so a sink whose release calls back into this source cannot
  // block on the mutex.
  sink->Release();
  return kOk;
}

int EventSource::Fire(int32_t dispatchId, Variant* arguments, uint32_t count) {
  // The snapshot takes its own references, so a sink disconnected during the event stays alive
  // until this loop releases it.
  std::vector<Connection> now;
  {
    std::lock_guard lock(mutex_);
    now = connections_;
    for (const Connection& c : now) c.sink->AddRef();
  }
  int called = 0;
  for (const Connection& c : now) {
    bool connected;
    {
      // Each sink is rechecked just before its turn and skipped, uncounted, if an earlier sink
      // unadvised it. For example, when a disconnects b, the snapshot has two entries, one call is
      // made, and Fire returns 1.
      std::lock_guard lock(mutex_);
      connected = std::any_of(connections_.begin(), connections_.end(),
                              [&c](const Connection& k) { return k.cookie == c.cookie; });
    }
    if (connected) {
      c.sink->Invoke(dispatchId, arguments, count);
      ++called;
    }
    c.sink->Release();
  }
  return called;
}

size_t EventSource::connections() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

namespace {

struct RunningObject {
  Guid classId;
  Unknown* object;
};
std::mutex g_tableMutex;
std::map<uint32_t, RunningObject>& Table() {
  // Keyed by cookie, so a lookup by class visits registrations in cookie order.
  static auto* table = new std::map<uint32_t, RunningObject>;
  return *table;
}
uint32_t g_nextCookie = 1;

}  // namespace

HResult RegisterActiveObject(Unknown* object, const Guid& classId, uint32_t* cookie) {
  if (object == nullptr || cookie == nullptr) return kPointer;
  // This reference is the one RevokeActiveObject releases.
  object->AddRef();
  std::lock_guard lock(g_tableMutex);
  *cookie = g_nextCookie++;
  Table()[*cookie] = {classId, object};
  return kOk;
}

HResult RevokeActiveObject(uint32_t cookie) {
  Unknown* object = nullptr;
  {
    std::lock_guard lock(g_tableMutex);
    auto it = Table().find(cookie);
    // Covers a cookie that was never issued or is already revoked.
    if (it == Table().end()) return kInvalidArg;
    object = it->second.object;
    Table().erase(it);
  }
  object->Release();
  return kOk;
}

HResult GetActiveObject(const Guid& classId, Unknown** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  std::lock_guard lock(g_tableMutex);
  for (const auto& [cookie, entry] : Table()) {
    if (entry.classId == classId) {
      // When a class is registered more than once, the lowest cookie wins.
      entry.object->AddRef();
      *out = entry.object;
      return kOk;
    }
  }
  return kUnavailable;
}

}  // namespace objects
