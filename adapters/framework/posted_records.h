// Records that work posted to the user-interface thread carries (private codes 6 and 7 of
// "BrevoranPrivateMess": an engine event, a call of the engine's ifXR). The records stay in
// this process's own table; the message carries only their id, so a message posted by any
// other process (or with a made-up value) names no record and is ignored. Any thread may
// keep a record; the user-interface thread takes it.
#pragma once
#include <cstdint>
#include <memory>

// The low word of wParam of the private message.
enum PrivateCode : uint16_t {
  kPrivEngineCommand = 1,
  kPrivDocumentEntry = 2,
  kPrivUnhandled = 3,
  kPrivEnabledRelay = 4,
  kPrivActivateModal = 5,
  kPrivEngineEvent = 6,
  kPrivEngineCall = 7,
  kPrivWindowActivated = 8,
  kPrivFrameIconic = 9,
  kPrivRaiseDocument = 10,
  kPrivKeyTaken = 11,
  kPrivDocumentSelector = 12,
  kPrivKeyReleased = 13,
};

// The 28-byte engine event record of code 6.
struct PostedEngineEvent {
  uint8_t bytes[28];
};
// The call record of code 7: ifXR(selector, first, second).
struct PostedEngineCall {
  int32_t reserved;
  int32_t selector;
  intptr_t first;
  intptr_t second;
};

// Keeps a record; answers its id (never 0), 0 when memory fails.
uintptr_t ADAPT_KeepPostedEvent(std::unique_ptr<PostedEngineEvent> record);
uintptr_t ADAPT_KeepPostedCall(std::unique_ptr<PostedEngineCall> record);
// Takes the record of an id out of the table; empty for an id that is not one of ours or
// not of that kind (including one already taken).
std::unique_ptr<PostedEngineEvent> ADAPT_TakePostedEvent(uintptr_t id);
std::unique_ptr<PostedEngineCall> ADAPT_TakePostedCall(uintptr_t id);
// Frees every record still kept (the close).
void ADAPT_FreePostedRecords();
int32_t ADAPT_PostedRecordCount();

// Engine functions that run the records, bound by the engine's start.
using EngineEventFn = int32_t (*)(const PostedEngineEvent* event);
// Runs private code 6 or 7 with the id from lParam: the record is run only when the engine
// started (engineStarted) and freed in every case; unknown ids do nothing. Answers 0.
intptr_t ADAPT_RunPostedRecord(uint16_t code, uintptr_t id, bool engineStarted,
                               EngineEventFn giveEvent);
