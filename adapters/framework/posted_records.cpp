/*
 * Keeps posted records in a single table per process, keyed by random nonzero ids and guarded by a
 * mutex, so any thread may keep a record while the user-interface thread takes it. Take moves a
 * record out only when its id is present and holds the requested kind. ADAPT_RunPostedRecord takes
 * the record first and only then decides whether to run it, so the unique_ptr frees it on every
 * path.
 */
#include "adapters/framework/posted_records.h"

#include <map>
#include <mutex>
#include <new>
#include <random>
#include <variant>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"

namespace {

using Record = std::variant<std::unique_ptr<PostedEngineEvent>, std::unique_ptr<PostedEngineCall>>;

struct RecordTable {
  std::mutex mu;
  std::map<uintptr_t, Record> records;
  // Seeded once from std::random_device, when the table is first used.
  std::mt19937_64 random{std::random_device{}()};
};

// An object of the module, not of the heap: unloading the adapter module frees it.
RecordTable& T() {
  static RecordTable table;
  return table;
}

uintptr_t Keep(Record record) {
  RecordTable& t = T();
  // Starting id at 0 forces at least one draw, and a draw already in use is drawn again.
  std::lock_guard lk(t.mu);
  // Any process may post the message with any value: ids are drawn at random (never 0,
  // never one in use), so a made-up or stale value names none of ours.
  uintptr_t id = 0;
  while (id == 0 || t.records.count(id) != 0) id = static_cast<uintptr_t>(t.random());
  t.records.emplace(id, std::move(record));
  return id;
}

template <typename R>
std::unique_ptr<R> Take(uintptr_t id) {
  RecordTable& t = T();
  std::lock_guard lk(t.mu);
  auto it = t.records.find(id);
  // A record of the other kind stays in the table, still available to its own code.
  if (it == t.records.end() || !std::holds_alternative<std::unique_ptr<R>>(it->second)) {
    return nullptr;
  }
  auto record = std::move(std::get<std::unique_ptr<R>>(it->second));
  t.records.erase(it);
  return record;
}

// Adapts the event call to the int32(intptr_t) shape the bracket takes. The pair lives on the
// caller's stack, so the bracket must call back before returning, as the test's bracket does.
int32_t RunEvent(intptr_t argument) {
  const auto* call =
      reinterpret_cast<const std::pair<EngineEventFn, PostedEngineEvent*>*>(argument);
  return call->first(call->second);
}

}  // namespace

uintptr_t ADAPT_KeepPostedEvent(std::unique_ptr<PostedEngineEvent> record) {
  return record ? Keep(std::move(record)) : 0;
}

uintptr_t ADAPT_KeepPostedCall(std::unique_ptr<PostedEngineCall> record) {
  return record ? Keep(std::move(record)) : 0;
}

std::unique_ptr<PostedEngineEvent> ADAPT_TakePostedEvent(uintptr_t id) {
  return Take<PostedEngineEvent>(id);
}

std::unique_ptr<PostedEngineCall> ADAPT_TakePostedCall(uintptr_t id) {
  return Take<PostedEngineCall>(id);
}

void ADAPT_FreePostedRecords() {
  std::lock_guard lk(T().mu);
  T().records.clear();
}

int32_t ADAPT_PostedRecordCount() {
  std::lock_guard lk(T().mu);
  return static_cast<int32_t>(T().records.size());
}

intptr_t ADAPT_RunPostedRecord(uint16_t code, uintptr_t id, bool engineStarted,
                               EngineEventFn giveEvent) {
  // The record is taken even before the engine has started, so it is freed unrun rather than kept.
  if (code == kPrivEngineEvent) {
    auto event = ADAPT_TakePostedEvent(id);
    if (event && engineStarted && giveEvent != nullptr) {
      std::pair<EngineEventFn, PostedEngineEvent*> call{giveEvent, event.get()};
      // Runs inside the adapter side's bracket when one is set, and directly otherwise.
      const AdapterBracketedFn bracket = ADAPT_Side().callBracketed;
      if (bracket != nullptr) {
        bracket(RunEvent, reinterpret_cast<intptr_t>(&call));
      } else {
        RunEvent(reinterpret_cast<intptr_t>(&call));
      }
    }
  } else if (code == kPrivEngineCall) {
    auto call = ADAPT_TakePostedCall(id);
    if (call && engineStarted) ADAPT_AskEngine(call->selector, call->first, call->second);
  }
  // Other codes do nothing.
  return 0;
}
