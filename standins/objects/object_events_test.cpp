// Event connections and the running-object table through their own entries.
#include "standins/objects/object_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace objects;

// The class ids differ only in data1, which is enough for operator== to tell them apart.
inline constexpr Guid kIidTestEvents = {0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr Guid kClassTest = {0x4321, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr Guid kClassOther = {0x4322, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};

// A sink that logs what it gets; it can disconnect a cookie from inside an event.
class Sink final : public RefCounted<Sink, EventSink, kIidEventSink> {
 public:
  explicit Sink(std::string name, std::vector<std::string>* log)
      : name_(std::move(name)), log_(log) {}
  // Logs "name:id" followed by each VT_I4 argument; arguments of other types are left out of the
  // line.
  HResult Invoke(int32_t id, Variant* args, uint32_t count) override {
    std::string line = name_ + ":" + std::to_string(id);
    for (uint32_t i = 0; i < count; ++i)
      if (args[i].vt == VT_I4) line += " " + std::to_string(args[i].lVal);
    log_->push_back(line);
    // Unadvises a cookie from inside Invoke, so the test can see how Fire copes with a change
    // during the event.
    if (disconnect != 0) source->Unadvise(disconnect);
    return kOk;
  }
  uint32_t disconnect = 0;
  EventSource* source = nullptr;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// An object that fires events through an embedded connection point.
class Firing final : public RefCounted<Firing, Unknown, kIidUnknown> {
 public:
  // The source's AddRef and Release act on this Firing's own count.
  EventSource events{this, kIidTestEvents};
};

TEST(ObjectEventsTest, SinksGetEventsInOrderUntilTheyDisconnect) {
  const long before = test::LiveObjects();
  std::vector<std::string> log;
  auto* object = new Firing;
  auto* a = new Sink("a", &log);
  auto* b = new Sink("b", &log);
  uint32_t ca = 0, cb = 0;
  ASSERT_EQ(object->events.Advise(a, &ca), kOk);
  ASSERT_EQ(object->events.Advise(b, &cb), kOk);
  EXPECT_NE(ca, 0u);
  EXPECT_NE(ca, cb);
  Variant args[2];
  args[0].vt = VT_I4;
  args[0].lVal = 7;
  args[1].vt = VT_I4;
  args[1].lVal = 9;
  // Both sinks get both arguments, in the order they connected.
  EXPECT_EQ(object->events.Fire(1, args, 2), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a:1 7 9", "b:1 7 9"}));

  // a disconnects b during an event: b is not called.
  log.clear();
  a->disconnect = cb;
  a->source = &object->events;
  // Fire counts only the sinks it called: a, which unadvised b before b's turn. 0xF007 is logged
  // in decimal as 61447.
  EXPECT_EQ(object->events.Fire(0xF007, nullptr, 0), 1);
  EXPECT_EQ(log, std::vector<std::string>{"a:61447"});
  // b's connection is already gone, so a second Unadvise finds nothing.
  EXPECT_EQ(object->events.Unadvise(cb), kConnectNoConnection);
  EXPECT_EQ(object->events.Unadvise(ca), kOk);
  EXPECT_EQ(object->events.connections(), 0u);

  // Only sinks of the event interface connect.
  auto* notSink = new Firing;
  uint32_t cookie = 5;
  // A Firing answers only Unknown, so Advise fails and resets the cookie from 5 to 0.
  EXPECT_EQ(object->events.Advise(notSink, &cookie), kConnectCannotConnect);
  EXPECT_EQ(cookie, 0u);
  notSink->Release();
  a->Release();
  b->Release();
  object->Release();
  // Each Release here drops the last reference, because Unadvise gave back the connection's.
  EXPECT_EQ(test::LiveObjects(), before) << "the connection held its sinks, and let them go";
}

TEST(ObjectEventsTest, TheRunningObjectTableFindsAnObjectUntilRevoked) {
  auto* object = new Firing;
  Unknown* found = nullptr;
  EXPECT_EQ(GetActiveObject(kClassTest, &found), kUnavailable);
  uint32_t cookie = 0;
  ASSERT_EQ(RegisterActiveObject(object, kClassTest, &cookie), kOk);
  ASSERT_EQ(GetActiveObject(kClassTest, &found), kOk);
  // The same pointer as registered, carrying a new reference that is released next.
  EXPECT_EQ(found, object);
  found->Release();
  EXPECT_EQ(GetActiveObject(kClassOther, &found), kUnavailable);
  // GetActiveObject clears *out before it fails.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(RevokeActiveObject(cookie), kOk);
  EXPECT_EQ(RevokeActiveObject(cookie), kInvalidArg);
  EXPECT_EQ(GetActiveObject(kClassTest, &found), kUnavailable);
  // A count of 0 shows that both the found reference and the table's were given back.
  EXPECT_EQ(object->Release(), 0u) << "the table released its reference";
}

}  // namespace
