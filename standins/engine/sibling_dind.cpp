// The dictionary data module stand-in ('DiNd'), a sibling that the engine announces to
// language modules: ifDL(8) answers kDataFunctionsBit, and the four DIC_ functions of
// interfaces/dictionary_data.h serve the indexes and records of a dictionary store
// (dind_store_format.h says where it lies and how it reads). The engine binds it as it binds
// a module (InitAdrsBrevMoteur, InitAdrsKabo) so that it can append to the caller's lists
// ("aDiL") and text buffers ("n2BP"). Every call is recorded in the engine's call log
// ("DiNd.<function> ..."). Any thread: sessions are looked up under a lock and a store is
// only read once loaded.
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "interfaces/dictionary_data.h"
#include "interfaces/games_module.h"
#include "standins/engine/dind_store.h"
#include "standins/engine/sibling_store.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace dind_standin {
namespace {

using NameResolverFunction = void* (*)(intptr_t context, const char* name);
using AppendBytesFunction = int32_t (*)(TextBuffer* buffer, const void* bytes, int32_t count);

// The engine's resolvers as the binding exports handed them (engine names, window library).
std::atomic<NameResolverFunction> g_engine_resolver{nullptr};
std::atomic<intptr_t> g_engine_context{0};
std::atomic<NameResolverFunction> g_kabo_resolver{nullptr};
std::atomic<intptr_t> g_kabo_context{0};

std::mutex g_lock;
int32_t g_next_session = 1;
std::map<int32_t, std::shared_ptr<const dind_store::Store>> g_sessions;

template <typename F>
F Bound(const std::atomic<NameResolverFunction>& resolver, const std::atomic<intptr_t>& context,
        const char* name) {
  NameResolverFunction r = resolver.load();
  return r != nullptr ? reinterpret_cast<F>(r(context.load(), name)) : nullptr;
}

std::shared_ptr<const dind_store::Store> SessionStore(int32_t session) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_sessions.find(session);
  return it == g_sessions.end() ? nullptr : it->second;
}

std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }

}  // namespace
}  // namespace dind_standin

using namespace dind_standin;

extern "C" STANDIN_API void InitAdrsBrevMoteur(intptr_t context, NameResolverFunction resolver) {
  g_engine_context = context;
  g_engine_resolver = resolver;
}

extern "C" STANDIN_API void InitAdrsKabo(intptr_t context, NameResolverFunction resolver) {
  g_kabo_context = context;
  g_kabo_resolver = resolver;
}

extern "C" STANDIN_API intptr_t ifDL(int16_t selector, int32_t kind, intptr_t third) {
  engine_standin::LogCall("DiNd.ifDL " + std::to_string(selector) + " " + std::to_string(kind) +
                          " " + std::to_string(third != 0));
  return selector == kDataCapabilitySelector ? kDataFunctionsBit : 0;
}

extern "C" STANDIN_API int32_t DIC_SessionOpen(DataSession* session, int32_t, int32_t) {
  if (session == nullptr) return kDataBadArgument;
  std::string path = dind_store::SiblingStorePath(reinterpret_cast<const void*>(&ifDL)), error;
  std::shared_ptr<const dind_store::Store> store = dind_store::OpenSiblingStore(path, &error);
  engine_standin::LogCall("DiNd.DIC_SessionOpen " + (store ? path : error));
  if (!store) return kDataNoStore;
  std::lock_guard<std::mutex> hold(g_lock);
  *session = g_next_session++;
  g_sessions[*session] = store;
  return kDataDone;
}

extern "C" STANDIN_API int32_t DIC_SessionClose(DataSession session) {
  engine_standin::LogCall("DiNd.DIC_SessionClose");
  std::lock_guard<std::mutex> hold(g_lock);
  return g_sessions.erase(session) == 1 ? kDataDone : kDataBadArgument;
}

extern "C" STANDIN_API int32_t DIC_DicoIndexLookup(DataSession session, const char* index,
                                                   const IndexLookupRequest* request,
                                                   EngineList* list, int32_t) {
  std::shared_ptr<const dind_store::Store> store = SessionStore(session);
  if (!store || index == nullptr || request == nullptr || list == nullptr ||
      request->version != kIndexLookupVersion || request->key == nullptr) {
    engine_standin::LogCall("DiNd.DIC_DicoIndexLookup bad-argument");
    return kDataBadArgument;
  }
  engine_standin::LogCall("DiNd.DIC_DicoIndexLookup " + std::string(index) + " " +
                          std::to_string(request->kind) + " " + std::to_string(request->maximum) +
                          " " + request->key);
  auto append = Bound<DataListAppendFunction>(g_kabo_resolver, g_kabo_context, "aDiL");
  if (append == nullptr) return kDataNoEngine;
  dind_store::Lookup lookup;
  lookup.kind = request->kind;
  lookup.key = request->key;
  std::string second;
  if (request->secondKey != nullptr) {
    second = request->secondKey;
    lookup.secondKey = &second;
  }
  lookup.optionA = request->optionA;
  lookup.optionB = request->optionB;
  const std::vector<dind_store::IndexLine> found = store->Find(index, lookup);
  int32_t appended = 0;
  for (const dind_store::IndexLine& line : found) {
    if (appended >= request->maximum) return kDataCut;
    if (append(list, line.answer.c_str()) != 0) return kDataNoMemory;
    ++appended;
  }
  return kDataDone;
}

extern "C" STANDIN_API int32_t DIC_DicoDataRead(DataSession session, const char* index,
                                                const char* dataKey, TextBuffer* buffer, int32_t) {
  std::shared_ptr<const dind_store::Store> store = SessionStore(session);
  engine_standin::LogCall("DiNd.DIC_DicoDataRead " + Text(index) + " " + Text(dataKey));
  if (!store || index == nullptr || dataKey == nullptr || buffer == nullptr)
    return kDataBadArgument;
  auto append = Bound<AppendBytesFunction>(g_engine_resolver, g_engine_context, "n2BP");
  if (append == nullptr) return kDataNoEngine;
  const std::optional<std::string> record = store->Record(index, dataKey);
  if (!record) return kDataNotFound;
  return append(buffer, record->data(), int32_t(record->size())) == 0 ? kDataDone : kDataNoMemory;
}

static_assert(std::is_same_v<decltype(&DIC_SessionOpen), DicSessionOpenFunction>);
static_assert(std::is_same_v<decltype(&DIC_SessionClose), DicSessionCloseFunction>);
static_assert(std::is_same_v<decltype(&DIC_DicoIndexLookup), DicIndexLookupFunction>);
static_assert(std::is_same_v<decltype(&DIC_DicoDataRead), DicDataReadFunction>);

// The word games' look-ups (interfaces/games_module.h), over the definitions index: a search
// lists, one line per own entry of the word ("h" lines), the entry's data key and the word, or
// for a word without an entry, those of the lemmas it is a form of;
// a retrieval reads the record of a data key as the data reads do.
namespace dind_standin {
namespace {
constexpr char kGamesIndex[] = "defs-fr";
constexpr int kDataKeyColumn = 3;  // of a lookup's answer line, from 0
constexpr char kFormsSection[] = "orth forms";  // "<form> TAB <lemma> TAB <letters>", UTF-8

// The entries of the lemmas a word without an entry of its own is an inflected form of
// (rocks: rock, mice: mouse), as a dictionary answers a word looked up in its text.
std::vector<dind_store::IndexLine> BaseFormEntries(const dind_store::Store& store,
                                                   const dind_store::Lookup& asked) {
  std::vector<dind_store::IndexLine> found;
  const auto forms = store.Section(kFormsSection);
  if (!forms) return found;
  const std::string prefix = dind_store::Cp1252ToUtf8(asked.key) + "\t";
  std::vector<std::string> lemmas;
  for (std::string_view line : *forms) {
    if (line.substr(0, prefix.size()) != prefix) continue;
    std::string_view lemma = line.substr(prefix.size());
    lemma = lemma.substr(0, lemma.find('\t'));
    std::string key;
    if (lemma.empty() || !dind_store::Utf8ToCp1252(lemma, &key)) continue;
    if (std::find(lemmas.begin(), lemmas.end(), key) != lemmas.end()) continue;
    lemmas.push_back(key);
    dind_store::Lookup base = asked;
    base.key = key;
    for (dind_store::IndexLine& line : store.Find(kGamesIndex, base)) found.push_back(line);
  }
  return found;
}
}  // namespace
}  // namespace dind_standin

extern "C" STANDIN_API int32_t DIC_Search(DataSession session, const DicSearchRequest* request,
                                          DicSearchResult* result, int32_t) {
  std::shared_ptr<const dind_store::Store> store = SessionStore(session);
  if (!store || request == nullptr || result == nullptr || result->list == nullptr ||
      request->version != kDicSearchVersion || result->version != kDicSearchVersion ||
      request->word == nullptr) {
    engine_standin::LogCall("DiNd.DIC_Search bad-argument");
    return kDataBadArgument;
  }
  engine_standin::LogCall("DiNd.DIC_Search " + std::string(request->word));
  auto append = Bound<DataListAppendFunction>(g_kabo_resolver, g_kabo_context, "aDiL");
  if (append == nullptr) return kDataNoEngine;
  dind_store::Lookup lookup;
  lookup.kind = kLookupWord;
  lookup.key = request->word;
  lookup.optionB = 1;
  std::vector<dind_store::IndexLine> found = store->Find(kGamesIndex, lookup);
  if (found.empty()) found = BaseFormEntries(*store, lookup);
  if (found.empty()) return kDataNotFound;
  for (const dind_store::IndexLine& line : found) {
    size_t at = 0;
    for (int column = 0; column < kDataKeyColumn && at != std::string::npos; ++column) {
      at = line.answer.find('\t', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) continue;
    const std::string entry = line.answer.substr(at) + "\t" + line.key;
    if (append(result->list, entry.c_str()) != 0) return kDataNoMemory;
  }
  return kDataDone;
}

extern "C" STANDIN_API int32_t DIC_Retrieve(DataSession session, const DicRetrieveRequest* request,
                                            DicRetrieveResult* result, int32_t) {
  std::shared_ptr<const dind_store::Store> store = SessionStore(session);
  if (!store || request == nullptr || result == nullptr || result->buffer == nullptr ||
      request->version != kDicRetrieveVersion || request->key == nullptr) {
    engine_standin::LogCall("DiNd.DIC_Retrieve bad-argument");
    return kDataBadArgument;
  }
  engine_standin::LogCall("DiNd.DIC_Retrieve " + std::string(request->key));
  auto append = Bound<AppendBytesFunction>(g_engine_resolver, g_engine_context, "n2BP");
  if (append == nullptr) return kDataNoEngine;
  const std::optional<std::string> record = store->Record(kGamesIndex, request->key);
  if (!record) return kDataNotFound;
  return append(result->buffer, record->data(), int32_t(record->size())) == 0 ? kDataDone
                                                                              : kDataNoMemory;
}

static_assert(std::is_same_v<decltype(&DIC_Search), DicSearchFunction>);
static_assert(std::is_same_v<decltype(&DIC_Retrieve), DicRetrieveFunction>);
