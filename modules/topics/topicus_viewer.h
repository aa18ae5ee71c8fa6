// The topic viewer module (Topicus): its start, the collection service, the viewer window of
// the engine's window library and its commands, the layout answer of its window kind, and
// the support files it writes beside its pages. The engine calls all of it on its window
// thread; the process-global state (resource reference, resource file, registered
// collections) and each window's state belong to that thread.
#pragma once
#include <cstdint>
#include <string>

#include "modules/topics/topic_map.h"

// One per open viewer window (window data slot 9); one per registered collection, where only
// the collection is used.
struct TopicViewerState {
  int16_t collection;
  char16_t currentTopic[kTopicIdUnits];
  TopicNode* tree;
  TopicHit* hits;  // up to kTopicMaxHits, by descending score
  int32_t hitCount;
  TopicHistory history;
};

struct ModuleInitRecord;

namespace topicus {

// Window data slots of the viewer (kept in the items' data of the window library).
inline constexpr int32_t kSlotState = 9;
inline constexpr int32_t kSlotTree = 32;
inline constexpr int32_t kSlotTopicText = 48;

// OpenTopicViewer flags.
inline constexpr int32_t kOpenNoFirstTopic = 0x1;
inline constexpr int32_t kOpenKeepBehind = 0x20;
// ShowTopic flags.
inline constexpr int32_t kShowNotRecorded = 0x1;

// Viewer events (TopicViewerCommand).
enum TopicViewerEvent : int32_t {
  kEventClose = -1,
  kEventSearch = 11,
  kEventBack = 16,
  kEventHitChosen = 17,
  kEventForward = 18,
  kEventIndexLink = 34,
  kEventTopicLink = 50,
};

intptr_t LibMainBis(intptr_t reference);
int16_t Start(int32_t engineValue, int32_t modeWord, ModuleInitRecord* record);
// Frees the registered collections' states (the module is unloaded next).
void End();
int32_t Identify(int32_t* value, int16_t* shortValue);

int16_t XMLB_Service(int32_t operation, const char* name, const void* request);
// The window object of the viewer (0 when it could not open).
intptr_t OpenTopicViewer(intptr_t collection, int32_t flags);
int16_t TopicViewerCommand(uint32_t window, intptr_t object, int32_t control, int32_t value,
                           int32_t event);
void ShowTopic(intptr_t object, const char* name, int32_t flags);
// stdA: the viewer's events, 0 for other windows.
int16_t WindowEvent(uint32_t window, intptr_t object, int32_t control, int32_t value,
                    int32_t event);
// lrObj for the viewer's kind: fields of the rectangle (four 16-bit values) set to 0 and the
// answer flag; other kinds and controls answer 0 and leave the rectangle.
int16_t Layout(int32_t kind, int32_t control, int16_t* rectangle);

// The module's folder (<application data>/Brevoran/temp), made when missing: its POSIX path,
// empty on failure.
std::string ModuleFolder();
// Writes the "SCPT" resources 1-4 into the module's folder; 0 when all were written.
int32_t ExtractTopicSupportFiles();
// One resource of the module's file written to path (created and truncated); 0 or 1.
int32_t ExtractScriptResource(uint32_t type, int32_t id, const std::string& path);

}  // namespace topicus
