/*
 * Runs the topic viewer behind the module's exports: it registers document collections, opens the
 * one window of its kind, loads a collection's topic map, writes the index and topic pages as HTML
 * into the module folder and shows them in the window's views. Every engine and window-library
 * function comes from a bound slot that may be null, and each is checked before use. Start must
 * follow LibMainBis, since it locates the resource file from the stored reference, and window
 * opening, window lookup and resource extraction all read that file. A window's state, tree and
 * topic text live in its data slots 9, 32 and 48; Close frees them, while End frees only the
 * states made by registration.
 */
#include "modules/topics/topicus_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/engine_toolbox.h"
#include "interfaces/folder_walk.h"
#include "interfaces/english_module.h"
#include "interfaces/topics_module.h"
#include "interfaces/window_library.h"
#include "modsupport/external_functions.h"
#include "modules/topics/brev_topicus_bindings/bound_functions.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"

namespace topicus {
namespace {

// Written into the start record's answer field by Start, whether or not the start then succeeds.
constexpr uint32_t kAnswerWord = 32;
constexpr int32_t kModulesGlobal = 8;  // glXR: points at the handle of the module started
// Key under which Close writes, and OpenWindow reads, the window's placement through WwOz and
// RwOz: selector 0 holds the corner, selector 1 the size.
constexpr char kPlacementKey[] = "MRwo";
// Handed to RwOz by address for the corner, then passed on to the window library's open call.
constexpr int16_t kPlacementPreset = 120;
// ORed into the creator's style bits for the new window.
constexpr int32_t kStyleBits = 0xA000;
// Property of the hit list that OpenWindow reads and writes back with kHitListFlags ORed in, so
// bits already set are kept.
constexpr int32_t kHitListFlagsProperty = 1001;
constexpr intptr_t kHitListFlags = 0x1008;
constexpr int32_t kTitleItem = 2;
// eReg code: the window is registered with 1 when it opens and with 0 when it closes.
constexpr int32_t kRegisterCode = 27;
constexpr int32_t kWaitCursor = 4;
// Longest search query, in bytes; longer text from the field is cut to this.
constexpr int32_t kSearchChars = 255;
// Row of a view's item that holds the address of the followed link.
constexpr int32_t kLinkRow = 3;
constexpr char kLinkScheme[] = "scribane:";
constexpr uint32_t kScriptType = 0x53435054;  // 'SCPT'
// One unit short of the array, so ShowTopic's zero fill always leaves a terminating zero after the
// kept units.
constexpr int32_t kCurrentTopicUnits = kTopicIdUnits - 1;
// XOR masks applied by Identify.
constexpr int32_t kVerifyValue = 0x54504331;
constexpr int16_t kVerifyShort = 0x1303;
// Ordered by resource id: id 1 is written as topic.xsl, id 4 as topicIndex.js.
constexpr const char* kSupportFiles[] = {"topic.xsl", "topic.css", "topicIndex.css",
                                         "topicIndex.js"};

// Set by LibMainBis; Start needs it to locate the module's resource file.
intptr_t g_reference = 0;
// Set by a successful Start; window opening and lookup, the title string and resource extraction
// all read from it.
intptr_t g_resourceFile = 0;
// States made by registration, owned here until End frees them; only their collection field is
// used.
std::vector<TopicViewerState*> g_registered;

// A null slot gives a null pointer, which each caller tests before calling.
template <typename F>
F* Slot(BoundFunction slot) {
  return reinterpret_cast<F*>(slot);
}
// Null while bound::HmlDsr is unbound; every caller then gives up.
DocServiceFunction Documents() { return reinterpret_cast<DocServiceFunction>(bound::HmlDsr); }

// Window data: each slot is the datum of the window library's item of that number.
intptr_t Data(intptr_t object, int32_t slot) {
  auto get = Slot<WlGetItemFn>(bound::gCwT);
  if (get == nullptr || object == 0) return 0;
  // A -1 from the get is folded into 0, as are a missing function and object 0, so callers test
  // only for 0.
  const intptr_t datum = get(object, slot, 1, 0, nullptr);
  return datum == -1 ? 0 : datum;
}
// Stores the pointer value as the slot's datum; nothing happens without a bound SetCwT or with
// object 0.
void SetData(intptr_t object, int32_t slot, const void* value) {
  if (auto set = Slot<WlSetItemFn>(bound::SetCwT); set != nullptr && object != 0) {
    set(object, slot, 1, 0, static_cast<const char*>(value), 0);
  }
}
// The datum of slot 9 read back as the window's state; 0 when the window has none.
TopicViewerState* StateOf(intptr_t object) {
  return reinterpret_cast<TopicViewerState*>(Data(object, kSlotState));
}

// Close and OpenWindow take rectangle sides 0 and 2 as top and bottom, 1 and 3 as left and right.
intptr_t WindowValue(intptr_t object, int32_t which) {
  auto get = Slot<WlGetObjFn>(bound::gObj);
  return get != nullptr ? get(object, 0, kObjWindow, which) : 0;
}
int32_t WindowSide(intptr_t object, int32_t side) {
  auto get = Slot<WlGetObjFn>(bound::gObj);
  return get != nullptr ? int32_t(get(object, 0, kObjRect, side)) : 0;
}

// Each half is cut to 16 bits before packing: Pack(40, 30) is 0x0028001E, and Pack(-1, 0) has
// 0xFFFF in its upper half.
int32_t Pack(int32_t high, int32_t low) {
  return int32_t((uint32_t(uint16_t(high)) << 16) | uint16_t(low));
}

// Frees the tree, the hit array and the state itself; null is ignored. The collection is not
// released here, so callers release it first.
void FreeState(TopicViewerState* state) {
  if (state == nullptr) return;
  FreeTopicTree(state->tree);
  std::free(state->hits);
  std::free(state);
}

// A topic's text from the collection, through the document service.
bool ReadTopic(int16_t collection, const std::string& name, std::string* text) {
  auto documents = Documents();
  if (documents == nullptr) return false;
  // The service's buffer is copied into the string and then handed back with kDocFreeText; a null
  // answer means the topic could not be read.
  auto* bytes = reinterpret_cast<char*>(documents(kDocReadTopic, collection, name.c_str(), 0));
  if (bytes == nullptr) return false;
  *text = bytes;
  documents(kDocFreeText, collection, bytes, 0);
  return true;
}

// A file path as the window library's views take it: the system's form, Windows-1252.
std::string ViewPath(const std::string& native) {
  // The path library renders the native path as UTF-8, which is then converted to Windows-1252 in
  // a buffer of the same 1024 bytes and trimmed at the terminator; any failure gives an empty
  // string.
  SysPath* path = PATH_FromUtf8(native.c_str());
  char utf8[1024] = {};
  const bool ok = path != nullptr && PATH_ToUtf8(path, utf8, sizeof utf8) == kSysOk;
  PATH_Free(path);
  if (!ok) return {};
  std::string ansi(sizeof utf8, '\0');
  if (TXT_Utf8ToCp1252Z(utf8, ansi.data(), int32_t(ansi.size())) != 0) return {};
  ansi.resize(std::strlen(ansi.c_str()));
  return ansi;
}

// A path that cannot be converted shows nothing.
void ShowFile(intptr_t object, int32_t control, const std::string& native) {
  const std::string path = ViewPath(native);
  if (path.empty()) return;
  if (auto set = Slot<WlSetItemFn>(bound::SetCwT)) set(object, control, 1, 1, path.c_str(), 4);
}

std::string ItemText(intptr_t object, int32_t control, int32_t row) {
  char text[kItemTextSize] = {};
  if (auto get = Slot<WlGetItemFn>(bound::gCwT)) get(object, control, row, 1, text);
  // Forced to zero so a full buffer still ends the string.
  text[kItemTextSize - 1] = 0;
  return text;
}

// The map of the window's collection, built into its state (and slot 32); 0 when built.
int32_t LoadTopicMapOf(intptr_t object, TopicViewerState* state) {
  // Written first so topic.xsl is in the folder before any topic is rendered; the result is not
  // checked. The loader reads each topic the map names from this window's collection.
  ExtractTopicSupportFiles();
  const int16_t collection = state->collection;
  TopicNode* tree = LoadTopicMap([collection](const std::string& name, std::string* text) {
    return ReadTopic(collection, name, text);
  });
  state->tree = tree;
  SetData(object, kSlotTree, tree);
  return tree != nullptr ? 0 : 1;
}

void WriteIndexOf(intptr_t object, const TopicViewerState* state) {
  const std::string folder = ModuleFolder();
  // The index is shown only when the folder exists and WriteTopicIndex answered 0.
  if (folder.empty() || WriteTopicIndex(state->tree, folder) != 0) return;
  ShowFile(object, kTopicIndexView, folder + "/topicIndex.html");
}

void Search(intptr_t object, TopicViewerState* state) {
  std::string query = ItemText(object, kTopicSearchField, 1);
  if (query.size() > size_t(kSearchChars)) query.resize(kSearchChars);
  // Without a tree the previous hits and the hit list stay as they were.
  if (state->tree == nullptr) return;
  const std::vector<TopicHit> hits = SearchTopics(state->tree, TopicWiden(query));
  std::free(state->hits);
  // A fresh zeroed array of kTopicMaxHits entries replaces the old hits on every search with a
  // tree.
  state->hits = static_cast<TopicHit*>(std::calloc(kTopicMaxHits, sizeof(TopicHit)));
  state->hitCount = 0;
  if (state->hits == nullptr) return;
  std::string lines;
  // Hits past kTopicMaxHits are dropped; each kept hit adds its title as one line, so line n of
  // the hit list is hits[n - 1].
  for (const TopicHit& hit : hits) {
    if (state->hitCount == kTopicMaxHits) break;
    state->hits[state->hitCount++] = hit;
    lines += TopicNarrow(hit.node->title) + "\n";
  }
  if (auto put = Slot<WlPutTextFn>(bound::pDwT)) put(object, kTopicHitList, lines.c_str(), 4);
  // The first hit is shown and recorded in the history.
  if (state->hitCount > 0) ShowTopic(object, TopicNarrow(state->hits[0].node->id).c_str(), 0);
}

void Step(intptr_t object, TopicViewerState* state, int32_t step) {
  // -1 steps back and 1 forward; past either end the name is null and nothing changes. The topic
  // is shown unrecorded so stepping adds no entries.
  const char* name = StepTopicHistory(&state->history, step);
  if (name == nullptr) return;
  const std::string copy = name;  // ShowTopic does not record, but keep it off the table
  ShowTopic(object, copy.c_str(), kShowNotRecorded);
}

// A followed link: "scribane:" and a topic name shows it; 1 when the link was ours.
int16_t FollowLink(intptr_t object, int32_t control) {
  // The event carries the view's index; fTwI turns it back into the item whose row 3 holds the
  // address. Another scheme answers 0; "scribane:" alone answers 1 although ShowTopic ignores the
  // empty name, and "scribane:aide" shows "aide".
  auto idOf = Slot<WlIdOfIndexFn>(bound::fTwI);
  if (idOf == nullptr) return 0;
  const std::string link = ItemText(object, idOf(object, control), kLinkRow);
  const size_t scheme = sizeof kLinkScheme - 1;
  if (link.compare(0, scheme, kLinkScheme) != 0) return 0;
  ShowTopic(object, link.c_str() + scheme, 0);
  return 1;
}

void Close(uint32_t window, intptr_t object) {
  // The placement is saved only for a visible window with WwOz bound: the local corner (0, 0) made
  // global is packed as (top, left), and the rectangle's sides give (height, width).
  if (bound::myIsWindowVisible != nullptr && bound::myIsWindowVisible(window) != 0 &&
      bound::WwOz != nullptr) {
    int16_t corner[2] = {0, 0};  // v, h
    if (auto global = Slot<WlLocalToGlobalFn>(bound::myLocalToGlobalEx)) global(window, corner);
    bound::WwOz(0, kPlacementKey, kTopicViewerKind, Pack(corner[0], corner[1]),
                int16_t(WindowValue(object, 1)), 0);
    const int32_t height = WindowSide(object, 2) - WindowSide(object, 0);
    const int32_t width = WindowSide(object, 3) - WindowSide(object, 1);
    bound::WwOz(0, kPlacementKey, kTopicViewerKind, Pack(height, width),
                int16_t(WindowValue(object, 0)), 1);
  }
  if (external::eReg != nullptr) external::eReg(window, kRegisterCode, 0);
  // The state is read before slot 9 is cleared; its collection is released before the state is
  // freed.
  TopicViewerState* state = StateOf(object);
  if (state != nullptr) {
    if (auto documents = Documents()) documents(kDocRelease, state->collection, nullptr, 0);
    FreeState(state);
  }
  // The topic text from ShowTopic is freed and all three slots are set to null, so later events
  // find no state.
  std::free(reinterpret_cast<void*>(Data(object, kSlotTopicText)));
  SetData(object, kSlotTopicText, nullptr);
  SetData(object, kSlotTree, nullptr);
  SetData(object, kSlotState, nullptr);
}

// A new window of the viewer's kind at its saved place and size.
uint32_t OpenWindow() {
  auto open = Slot<WlOpenWindowFn>(bound::ozWL);
  auto libraryOf = Slot<WlLibraryWindowFn>(bound::fiWL);
  if (open == nullptr || libraryOf == nullptr) return 0;
  int16_t value = kPlacementPreset;
  // The corner saved by Close, or (kNoPlacement, kNoPlacement) when RwOz is unbound; the upper
  // half gives the top, the lower the left.
  const int32_t corner = bound::RwOz != nullptr
                             ? bound::RwOz(0, kPlacementKey, kTopicViewerKind, &value, 0)
                             : Pack(kNoPlacement, kNoPlacement);
  auto creator = Slot<WlCreatorFn>(bound::GwCr);
  const int32_t style = (creator != nullptr ? creator() : 0) | kStyleBits;
  const uint32_t window = open(g_resourceFile, kTopicViewerKind, style, 0, int16_t(corner >> 16),
                               int16_t(corner & 0xFFFF), value, -1);
  if (window == 0) return 0;
  const intptr_t object = libraryOf(window);
  if (external::eReg != nullptr) external::eReg(window, kRegisterCode, 1);
  // The size is read with the window's value 0 as the request and applied only when both halves
  // are set: a height of 200 with an unset width leaves the template's size.
  int16_t request = int16_t(WindowValue(object, 0));
  const int32_t size = bound::RwOz != nullptr
                           ? bound::RwOz(0, kPlacementKey, kTopicViewerKind, &request, 1)
                           : Pack(kNoPlacement, kNoPlacement);
  const int16_t height = int16_t(size >> 16), width = int16_t(size & 0xFFFF);
  if (height != kNoPlacement && width != kNoPlacement) {
    if (auto inside = Slot<WlWindowFn>(bound::WindowInsideFrame)) inside(window);
    if (auto move = Slot<WlMoveSizeFn>(bound::myMoveSizeWindow)) {
      move(window, WindowSide(object, 1), WindowSide(object, 0), width, height);
    }
    if (auto resized = Slot<WlLibraryFn>(bound::RSWL)) resized(object);
  }
  char title[kItemTextSize] = {};
  if (bound::myGetIndString != nullptr) {
    // The viewer kind's indexed string kTitleItem from the resource file; the title stays empty
    // without myGetIndString.
    bound::myGetIndString(g_resourceFile, title, kTopicViewerKind, kTitleItem);
  }
  if (auto setTitle = Slot<WlTitleFn>(bound::sKbo)) setTitle(object, title);
  auto get = Slot<WlGetObjFn>(bound::gObj);
  auto set = Slot<WlSetObjFn>(bound::sObj);
  if (get != nullptr && set != nullptr) {
    const intptr_t flags = get(object, kTopicHitList, kHitListFlagsProperty, 0);
    set(object, kTopicHitList, kHitListFlagsProperty, 0, flags | kHitListFlags);
  }
  return window;
}

}  // namespace

intptr_t LibMainBis(intptr_t reference) {
  // Stored for Start; the reference is answered unchanged.
  g_reference = reference;
  return reference;
}

int16_t Start(int32_t, int32_t modeWord, ModuleInitRecord* record) {
  // Written before anything can fail. The start answers 1 when the resource file cannot be located
  // from the stored reference, otherwise 0; when glXR(kModulesGlobal) points at a nonzero handle,
  // that module's pDLL is also called with modeWord.
  if (record != nullptr) record->answer = kAnswerWord;
  auto locate = Slot<EngineResFileLocFn>(bound::myResFileLoc);
  intptr_t file = 0;
  if (locate == nullptr || locate(g_reference, &file, 0) != 0) return 1;
  g_resourceFile = file;
  if (bound::glXR != nullptr && bound::myGetProcAddress != nullptr) {
    const auto* module = reinterpret_cast<const intptr_t*>(bound::glXR(kModulesGlobal));
    if (module != nullptr && *module != 0) {
      using PrepareFn = int32_t (*)(int32_t, int32_t);
      if (auto prepare = reinterpret_cast<PrepareFn>(bound::myGetProcAddress(*module, "pDLL"))) {
        prepare(modeWord, 0);
      }
    }
  }
  return 0;
}

void End() {
  // Only registered states are here; each window's state is freed by its Close.
  for (TopicViewerState* state : g_registered) FreeState(state);
  g_registered.clear();
  TopicXmlRelease();
}

int32_t Identify(int32_t* value, int16_t* shortValue) {
  if (value == nullptr || shortValue == nullptr) return 0;
  *value ^= kVerifyValue;
  *shortValue = int16_t(*shortValue ^ kVerifyShort);
  return 1;
}

int16_t XMLB_Service(int32_t operation, const char* name, const void* request) {
  auto documents = Documents();
  if (documents == nullptr) return kTopicServiceFailed;
  switch (operation) {
    // Copies the request's collection spec, registers it, names the handle and keeps a state
    // holding only that handle; a null request, a negative handle or a failed allocation fails.
    case kTopicServiceRegister: {
      if (request == nullptr) return kTopicServiceFailed;
      DocCollectionSpec collection =
          static_cast<const TopicCollectionRequest*>(request)->collection;
      const intptr_t handle = documents(kDocRegister, 0, &collection, 0);
      if (handle < 0) return kTopicServiceFailed;
      documents(kDocName, handle, name, 0);
      auto* state = static_cast<TopicViewerState*>(std::calloc(1, sizeof(TopicViewerState)));
      if (state == nullptr) return kTopicServiceFailed;
      state->collection = int16_t(handle);
      g_registered.push_back(state);
      return kTopicServiceDone;
    }
    case kTopicServiceOpen: {
      if (name == nullptr) return kTopicServiceFailed;
      const intptr_t handle = documents(kDocFind, 0, name, 0);
      if (handle < 0) return kTopicServiceFailed;
      auto cursor = Slot<WlSetCursorFn>(bound::mySetCursor);
      if (cursor != nullptr) cursor(kWaitCursor);
      // Answered as done whatever OpenTopicViewer returned; the wait cursor brackets the opening.
      OpenTopicViewer(handle, 0);
      if (cursor != nullptr) cursor(0);
      return kTopicServiceDone;
    }
    default: return kTopicServiceFailed;
  }
}

intptr_t OpenTopicViewer(intptr_t collection, int32_t flags) {
  auto find = Slot<EngineFindKindWindowFn>(bound::ftWL);
  auto libraryOf = Slot<WlLibraryWindowFn>(bound::fiWL);
  if (libraryOf == nullptr) return 0;
  uint32_t window = find != nullptr ? find(g_resourceFile, kTopicViewerKind) : 0;
  // A negative collection only looks up the open viewer's object and opens nothing.
  if (collection < 0) return window != 0 ? libraryOf(window) : 0;
  if (window == 0) {
    window = OpenWindow();
    if (window == 0) return 0;
  } else if ((flags & kOpenKeepBehind) == 0) {
    if (auto select = Slot<WlWindowFn>(bound::mySelectWindow)) select(window);
  }
  const intptr_t object = libraryOf(window);
  // A viewer opened again on its window starts afresh: what the last one held goes.
  if (TopicViewerState* old = StateOf(object)) {
    // Its collection was found for it: the new state holds the collection found now.
    if (auto documents = Documents()) documents(kDocRelease, old->collection, nullptr, 0);
    FreeState(old);
    SetData(object, kSlotTree, nullptr);
  }
  auto* state = static_cast<TopicViewerState*>(std::calloc(1, sizeof(TopicViewerState)));
  if (state == nullptr) return 0;
  // The handle is cut to 16 bits in the state.
  state->collection = int16_t(collection);
  SetData(object, kSlotState, state);
  // The index is written only after the map loaded; a failed map leaves the state with a null
  // tree.
  if (LoadTopicMapOf(object, state) == 0) WriteIndexOf(object, state);
  // Shown only when the first entry has an id: a heading entry with an empty id leaves no topic
  // shown.
  if ((flags & kOpenNoFirstTopic) == 0 && state->tree != nullptr && state->tree->childCount > 0 &&
      state->tree->children[0]->id[0] != 0) {
    ShowTopic(object, TopicNarrow(state->tree->children[0]->id).c_str(), 0);
  }
  if (auto update = Slot<WlWindowFn>(bound::uKBO)) update(window);
  if (auto show = Slot<WlShowWindowFn>(bound::myShowWindow)) show(window, 1);
  return object;
}

void ShowTopic(intptr_t object, const char* name, int32_t flags) {
  TopicViewerState* state = StateOf(object);
  // Reads the named topic, drops its first line through the first '\n' and renders the rest with
  // topic.xsl into currentTopic.html: "first line\n<topic>x</topic>" renders "<topic>x</topic>". A
  // missing topic or a text without a newline changes nothing, not even the history.
  if (state == nullptr || name == nullptr || *name == 0) return;
  std::string text;
  if (!ReadTopic(state->collection, name, &text)) return;
  const size_t lf = text.find('\n');
  if (lf == std::string::npos) return;
  const std::string xml = text.substr(lf + 1);
  char* copy = static_cast<char*>(std::malloc(xml.size() + 1));
  if (copy == nullptr) return;
  std::memcpy(copy, xml.c_str(), xml.size() + 1);
  // The previous text in slot 48 is freed and this copy takes its place before rendering.
  std::free(reinterpret_cast<void*>(Data(object, kSlotTopicText)));
  SetData(object, kSlotTopicText, copy);
  std::u16string wide = TopicWiden(name);
  if (wide.size() > size_t(kCurrentTopicUnits)) wide.resize(kCurrentTopicUnits);
  std::fill(std::begin(state->currentTopic), std::end(state->currentTopic), u'\0');
  std::copy(wide.begin(), wide.end(), state->currentTopic);
  // Recorded before rendering, so a failed render still leaves the history entry and the current
  // topic set.
  if ((flags & kShowNotRecorded) == 0) PushTopicHistory(&state->history, name);
  const std::string folder = ModuleFolder();
  if (folder.empty()) return;
  const std::string page = folder + "/currentTopic.html";
  if (RenderTopicHtml(xml, folder + "/topic.xsl", page) == 0) {
    ShowFile(object, kTopicPageView, page);
  }
}

int16_t TopicViewerCommand(uint32_t window, intptr_t object, int32_t control, int32_t value,
                           int32_t event) {
  // Events 0 to 3 answer their own number before any state is looked at, and close runs even
  // without a state; other events without a state answer 0.
  if (event >= 0 && event <= 3) return int16_t(event);
  if (event == kEventClose) {
    Close(window, object);
    return 0;
  }
  TopicViewerState* state = StateOf(object);
  if (state == nullptr) return 0;
  switch (event) {
    case kEventSearch: Search(object, state); return 0;
    case kEventBack: Step(object, state, -1); return 0;
    case kEventForward: Step(object, state, 1); return 0;
    case kEventHitChosen:
      // The hit list's line, 1 to the hit count; any other names no hit.
      if (value >= 1 && value <= state->hitCount && state->hits != nullptr) {
        ShowTopic(object, TopicNarrow(state->hits[value - 1].node->id).c_str(), 0);
      }
      return 0;
    case kEventIndexLink:
    // Only value 1 follows a link; any other value answers 0 without reading the address.
    case kEventTopicLink: return value == 1 ? FollowLink(object, control) : 0;
    default: return 0;
  }
}

int16_t WindowEvent(uint32_t window, intptr_t object, int32_t control, int32_t value,
                    int32_t event) {
  // Events of windows of another kind answer 0 and are not handled.
  if (bound::findWID == nullptr || bound::findWID(window) != kTopicViewerKind) return 0;
  return TopicViewerCommand(window, object, control, value, event);
}

int16_t Layout(int32_t kind, int32_t control, int16_t* rectangle) {
  // Which of the four fields each control zeroes (bit i: field i) and the answer.
  struct Rule {
    int32_t control;
    uint8_t fields;
    int16_t answer;
  };
  static constexpr Rule kRules[] = {
      {1, 0xF, 0},  {2, 0xF, 0},  {16, 0xF, 0},  {17, 0xF, 0}, {18, 0xF, 0},
      {21, 0x7, 1}, {32, 0xB, 1}, {33, 0xB, 1},  {34, 0xB, 0}, {48, 0x3, 1},
      {49, 0x3, 1}, {50, 0x3, 0}, {160, 0x3, 0},
  };
  // For example, control 21 with fields 0x7 zeroes fields 0, 1 and 2, keeps field 3 and answers 1;
  // control 48 with 0x3 zeroes fields 0 and 1. Another kind, a null rectangle or an unlisted
  // control answers 0 and leaves the rectangle.
  if (kind != kTopicViewerKind || rectangle == nullptr) return 0;
  for (const Rule& rule : kRules) {
    if (rule.control != control) continue;
    for (int i = 0; i < 4; ++i) {
      if ((rule.fields >> i) & 1) rectangle[i] = 0;
    }
    return rule.answer;
  }
  return 0;
}

std::string ModuleFolder() {
  // Builds <application data>/Brevoran/temp as a native path; any failure answers an empty string.
  SysPath* path = PATH_SpecialFolder(kSysFolderAppData);
  std::string native;
  const bool named = path != nullptr && PATH_Append(path, "Brevoran") == kSysOk &&
                     PATH_Append(path, "temp") == kSysOk && PATH_ToNative(path, &native) == kSysOk;
  PATH_Free(path);
  if (!named) return std::string();
  // The suite's own folders: made 0700 whatever the umask, along a way no other user can change.
  folder_walk::Way how;
  how.makeMissing = true;
  how.mode = 0700;
  folder_walk::Refusal why;
  const int folder = folder_walk::Open(native, how, &why);
  if (folder < 0) return std::string();
  // The descriptor only proves the folder is in place and is closed at once.
  close(folder);
  return native;
}

int32_t ExtractScriptResource(uint32_t type, int32_t id, const std::string& path) {
  auto get = Slot<EngineGetResourceFn>(bound::myGetResource);
  auto size = Slot<EngineGetResourceSizeFn>(bound::myGetResourceSize);
  // Answers 1 when the resource functions are unbound, the resource is missing or its size is not
  // positive; otherwise 0 only when WriteTopicFile succeeded.
  if (get == nullptr || size == nullptr) return 1;
  void* bytes = get(g_resourceFile, type, id);
  if (bytes == nullptr) return 1;
  const int32_t count = size(g_resourceFile, bytes);
  if (count <= 0) return 1;
  return WriteTopicFile(path, std::string(static_cast<const char*>(bytes), size_t(count))) ? 0 : 1;
}

int32_t ExtractTopicSupportFiles() {
  const std::string folder = ModuleFolder();
  if (folder.empty()) return 1;
  int32_t answer = 0;
  // Every id is tried even after a failure; any failure makes the answer 1.
  for (int32_t id = 1; id <= 4; ++id) {
    if (ExtractScriptResource(kScriptType, id, folder + "/" + kSupportFiles[id - 1]) != 0) {
      answer = 1;
    }
  }
  return answer;
}

}  // namespace topicus
