/*
 * Drives the posted-record table through ADAPT_RunPostedRecord with a logging engine. GiveEvent
 * and Query append lines to g_engine, and Bracketed counts bracketed runs. Each expectation
 * therefore checks what ran, in what order, and how many records remain.
 */
#include "adapters/framework/posted_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"

namespace {

std::vector<std::string> g_engine;

int32_t GiveEvent(const PostedEngineEvent* event) {
  g_engine.push_back("event " + std::to_string(event->bytes[0]));
  return 0;
}
intptr_t Query(int32_t selector, int32_t first, int32_t second) {
  g_engine.push_back("ifXR " + std::to_string(selector) + " " + std::to_string(first) + " " +
                     std::to_string(second));
  return 0;
}
int g_brackets = 0;
// Calls back synchronously, which RunEvent's stack-held argument needs.
int32_t Bracketed(int32_t (*function)(intptr_t), intptr_t argument) {
  ++g_brackets;
  return function(argument);
}

TEST(PostedRecordsTest, OnlyIdsOfThisProcessRunAndEachRunsOnce) {
  AdapterSideRecord side{};
  side.callBracketed = Bracketed;
  ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
  // The "ifXR 44 3 4" line is logged through this pointer, which ADAPT_AskEngine reaches.
  FW().ifXR = Query;
  auto event = std::make_unique<PostedEngineEvent>();
  event->bytes[0] = 9;
  const uintptr_t eventId = ADAPT_KeepPostedEvent(std::move(event));
  const uintptr_t callId =
      ADAPT_KeepPostedCall(std::unique_ptr<PostedEngineCall>(new PostedEngineCall{0, 44, 3, 4}));
  ASSERT_NE(eventId, 0u);
  ASSERT_NE(callId, eventId);
  EXPECT_EQ(ADAPT_PostedRecordCount(), 2);

  // Values another process might post: nothing runs, nothing is freed, nothing breaks.
  for (uintptr_t forged : {uintptr_t(0), uintptr_t(12345), uintptr_t(0xDEADBEEF),
                           reinterpret_cast<uintptr_t>(&g_engine), ~uintptr_t(0)}) {
    // Real ids are random draws, so one of them equals these values only by an unlikely chance.
    ADAPT_RunPostedRecord(kPrivEngineEvent, forged, true, GiveEvent);
    ADAPT_RunPostedRecord(kPrivEngineCall, forged, true, GiveEvent);
  }
  // An id of the other kind is not taken either.
  ADAPT_RunPostedRecord(kPrivEngineCall, eventId, true, GiveEvent);
  // The mismatched kind left the event in place, so both records remain.
  EXPECT_TRUE(g_engine.empty());
  EXPECT_EQ(ADAPT_PostedRecordCount(), 2);

  ADAPT_RunPostedRecord(kPrivEngineEvent, eventId, true, GiveEvent);
  ADAPT_RunPostedRecord(kPrivEngineCall, callId, true, GiveEvent);
  EXPECT_EQ(g_engine, (std::vector<std::string>{"event 9", "ifXR 44 3 4"}));
  // Only the event goes through the bracket; the call goes straight to the engine.
  EXPECT_EQ(g_brackets, 1);
  // Taken once: a second post of the same id does nothing.
  ADAPT_RunPostedRecord(kPrivEngineEvent, eventId, true, GiveEvent);
  // Both records were freed when they were taken.
  EXPECT_EQ(g_engine.size(), 2u);
  EXPECT_EQ(ADAPT_PostedRecordCount(), 0);

  // Before the engine started: freed unexecuted.
  const uintptr_t early =
      ADAPT_KeepPostedCall(std::unique_ptr<PostedEngineCall>(new PostedEngineCall{0, 1, 0, 0}));
  // With engineStarted false, the record is taken and freed and nothing is logged.
  ADAPT_RunPostedRecord(kPrivEngineCall, early, false, GiveEvent);
  EXPECT_EQ(g_engine.size(), 2u);
  EXPECT_EQ(ADAPT_PostedRecordCount(), 0);
  // The close frees what is left.
  ADAPT_KeepPostedCall(std::unique_ptr<PostedEngineCall>(new PostedEngineCall{}));
  ADAPT_FreePostedRecords();
  EXPECT_EQ(ADAPT_PostedRecordCount(), 0);
  // Reset so that later tests do not reach Query.
  FW().ifXR = nullptr;
}

}  // namespace
