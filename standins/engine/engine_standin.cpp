// The proofreading engine stand-in: answers the entries that start, open and stop the engine,
// records every call and takes its answers from the test's script (standin_script.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "interfaces/engine_records.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/engine_menu.h"
#include "standins/engine/engine_framework.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

// The instance value handed back through the window block.
struct EngineInstance {
  uint32_t tag = 0x454E4731;  // 'ENG1'
} g_instance;

[[maybe_unused]] std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

}  // namespace
}  // namespace engine_standin

using engine_standin::Answer;
using engine_standin::Call;
using engine_standin::LogCall;

// What an entry answers for a record it cannot read (its low 16 bits are not success).
constexpr int32_t kBadRecord = -1;

#ifndef ENGINE_STANDIN_WITHOUT_INITTB
extern "C" STANDIN_API int32_t InitTB_Adapt(EngineInitRecord* record) {
  if (record == nullptr || record->version != kEngineInitRecordVersion ||
      record->block == nullptr || record->block->version != kEngineInitBlockVersion) {
    LogCall("InitTB_Adapt bad-record");
    return kBadRecord;
  }
  EngineInitBlock* b = record->block;
  Answer a = Call("InitTB_Adapt", "InitTB_Adapt flags=" + std::to_string(b->flags) +
                                      " class=" + (b->windowClass ? b->windowClass : "(null)") +
                                      " proc=" + (b->windowProc ? "yes" : "no") +
                                      " record=" + (b->engineRecord ? "yes" : "no"));
  if ((a.value & 0xFFFF) == 0) {
    // A block handed in again still holds the engine's own instance, not a caller's module.
    if (b->instance != &engine_standin::g_instance) engine_framework::KeepCaller(b);
    b->instance = &engine_standin::g_instance;
  }
  return a.value;
}
#endif

#ifndef ENGINE_STANDIN_WITHOUT_IEPC
extern "C" STANDIN_API int32_t IEPC(IepcRecord* record) {
  if (record == nullptr || record->version != kIepcRecordVersion) {
    LogCall("IEPC bad-record");
    return kBadRecord;
  }
  return Call("IEPC", std::string("IEPC module=") + (record->engineModule ? "yes" : "no") +
                          " instance=" +
                          (record->instance == &engine_standin::g_instance ? "engine" : "other") +
                          " admin=" + (record->adminModule ? "yes" : "no"))
      .value;
}
#endif

#ifndef ENGINE_STANDIN_WITHOUT_INXR
extern "C" STANDIN_API int32_t inXR(int32_t first, const char* name, const void* context) {
  std::string line = "inXR " + engine_standin::Hex(uint32_t(first)) + " " +
                     (name != nullptr ? "\"" + std::string(name) + "\"" : std::string("0"));
  // The context is a parent record {1, parent session, EngineRecord} or the EngineRecord.
  if (const auto* record = static_cast<const InxrRecord*>(context)) {
    if (record->version == kInxrRecordVersion) {
      line += " 1 " + engine_standin::Hex(uint32_t(record->flags)) +
              (record->engineRecord ? " record" : " no-record");
    } else {
      line += " engine-record";
    }
  }
  Answer a = Call("inXR", line);
  if ((a.value & 0xFFFF) == 0) {
    engine_standin::MenuSessionOpened();
    engine_framework::SessionOpened();
  }
  return a.value;
}
#endif

extern "C" STANDIN_API int32_t EEPC() { return Call("EEPC", "EEPC").value; }

extern "C" STANDIN_API int32_t FTPC() {
  const int32_t answer = Call("FTPC", "FTPC").value;
  engine_framework::Stopped();
  return answer;
}

extern "C" STANDIN_API int32_t fiXR(int32_t mode) {
  engine_standin::MenuSessionClosed();
  return Call("fiXR", "fiXR " + std::to_string(mode)).value;
}

namespace {

// The start and stop entries the engine also offers by name.
const engine_standin::OfferNames kStartNames{
#ifndef ENGINE_STANDIN_WITHOUT_INXR
    {"inXR", &inXR},
#endif
    {"fiXR", &fiXR},
};

}  // namespace

// The engine's name resolver: with a module handle the engine gave out as context, that
// module's export; otherwise the address of a function it offers, null for any other name.
extern "C" STANDIN_API void* EngineResolveName(intptr_t context, const char* name) {
  return engine_standin::ResolveName(context, name);
}
static_assert(std::is_same_v<decltype(&EngineResolveName), EngineNameResolver>);
