// Events of objects and the running-object table of the component-object stand-in.
//
// Events: an object that raises events offers, per event interface, a connection point
// (found through its connection-point container). A listener connects a sink with Advise and
// gets a cookie; Unadvise with that cookie disconnects it. The object fires an event by
// dispatch id with its arguments: every connected sink's Invoke is called, in the order of
// connection, with a reference held during the call (a sink may disconnect itself or others
// meanwhile). EventSource is the connection point an object embeds.
//
// Running objects: one table per process. An object registered under a class id is found
// by GetActiveObject until revoked; the table holds a reference. Any thread.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "standins/objects/objects.h"
#include "standins/objects/objects_values.h"
#include "standins/standin_export.h"

namespace objects {

inline constexpr Guid kIidConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr Guid kIidConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr HResult kConnectNoConnection = MakeHResult(0x80040200);
inline constexpr HResult kConnectAdviseLimit = MakeHResult(0x80040201);
inline constexpr HResult kConnectCannotConnect = MakeHResult(0x80040202);
inline constexpr HResult kUnavailable = MakeHResult(0x800401E3);  // no running object

// The sink of a dispatch event interface: the event's dispatch id and its arguments in
// order (by-reference arguments are variants the sink may change).
struct EventSink : Unknown {
  virtual HResult Invoke(int32_t dispatchId, Variant* arguments, uint32_t count) = 0;
};
inline constexpr Guid kIidEventSink = {
    0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};  // the dispatch interface's id

struct ConnectionPoint : Unknown {
  virtual HResult GetConnectionInterface(Guid* out) = 0;
  // The sink must answer kIidEventSink; *cookie is never 0 on success.
  virtual HResult Advise(Unknown* sink, uint32_t* cookie) = 0;
  virtual HResult Unadvise(uint32_t cookie) = 0;
};

struct ConnectionPointContainer : Unknown {
  virtual HResult FindConnectionPoint(const Guid& eventInterface, ConnectionPoint** out) = 0;
};

// A connection point for one event interface, embedded in the object that fires; its
// references are the owner's.
class STANDIN_API EventSource : public ConnectionPoint {
 public:
  EventSource(Unknown* owner, const Guid& eventInterface);
  ~EventSource();
  HResult QueryInterface(const Guid& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  HResult GetConnectionInterface(Guid* out) override;
  HResult Advise(Unknown* sink, uint32_t* cookie) override;
  HResult Unadvise(uint32_t cookie) override;
  // Calls every connected sink; answers how many were called.
  int Fire(int32_t dispatchId, Variant* arguments, uint32_t count);
  size_t connections() const;
  const Guid& eventInterface() const { return interface_; }

 private:
  struct Connection {
    uint32_t cookie;
    EventSink* sink;
  };
  Unknown* owner_;
  Guid interface_;
  mutable std::mutex mutex_;
  std::vector<Connection> connections_;
  uint32_t nextCookie_ = 1;
};

STANDIN_API HResult RegisterActiveObject(Unknown* object, const Guid& classId, uint32_t* cookie);
STANDIN_API HResult RevokeActiveObject(uint32_t cookie);
// A new reference to the running object of the class; kUnavailable when there is none.
STANDIN_API HResult GetActiveObject(const Guid& classId, Unknown** out);

}  // namespace objects
