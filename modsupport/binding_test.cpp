// The binding exports of whole deliverables: each name list is built into a small module,
// which the test loads as the engine would and binds with resolvers of its own (a table of
// names, or one that knows nothing or all but one name).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modsupport/binding_test_names.h"
#include "modsupport/name_registry.h"

namespace {

using Names = std::vector<std::string>;

// Removes every name in drop and keeps the others in their order.
Names Without(Names names, const std::set<std::string>& drop) {
  names.erase(std::remove_if(names.begin(), names.end(),
                             [&](const std::string& n) { return drop.count(n) != 0; }),
              names.end());
  return names;
}
// Inserts right after the first occurrence of anchor; a missing anchor is reported as a test
// failure.
Names InsertAfter(Names names, const std::string& anchor, const Names& inserted) {
  auto at = std::find(names.begin(), names.end(), anchor);
  EXPECT_NE(at, names.end()) << anchor;
  names.insert(at + 1, inserted.begin(), inserted.end());
  return names;
}
// The adapters' and the topic viewer's engine names: the dictionary module's, less
// `drop`, with the same eleven insertions.
Names DerivedEngine(const std::set<std::string>& drop) {
  // Counts: the engine list has 113 names, so dropping 8 and adding 11 gives the adapter's 116,
  // and dropping 3 gives the topic viewer's 121.
  Names n = Without(expected::kEngine, drop);
  n = InsertAfter(n, "rELiOR", {"rtcISXR", "rtcESXR", "rtcICXR", "rtcCNXR"});
  return InsertAfter(n, "waXR", {"pStP", "pSsA", "isTD", "rdTD", "adTD", "TDdl", "frTD"});
}
Names DerivedToolbox() {
  return InsertAfter(expected::kToolbox, "myGlobalToLocalEx", {"myAddResource", "myWriteResource"});
}

// external is true for deliverables that export InitAdrsExternal; the ExternalFunctions test
// expects the adapter to lack it.
struct Deliverable {
  const char* label;
  const char* path;
  Names engine, toolbox, kabo;
  bool external;
};

// Built once, so the derived lists are computed a single time and shared by every test.
const std::vector<Deliverable>& Deliverables() {
  static const std::vector<Deliverable> all = {
      {"verbomage", BINDTEST_VERBOMAGE, expected::kEngine, expected::kToolbox, expected::kKabo,
       true},
      {"adapter", BINDTEST_ADAPTER,
       DerivedEngine({"A2BP", "ClBP", "FrBP", "NwBP", "n2BP", "HdFr", "HdRd", "HdWr"}),
       DerivedToolbox(), expected::kKabo, false},
      {"topicus", BINDTEST_TOPICUS, DerivedEngine({"HdFr", "HdRd", "HdWr"}), DerivedToolbox(),
       expected::kKabo, true},
  };
  return all;
}

// ---- resolvers ----------------------------------------------------------------------

intptr_t FakeGlXR(int32_t index) { return index * 2; }
// Packs its arguments into one number so a call through the slot is visible: (5, 2, 1) gives 5 +
// 20 + 100 = 125.
int32_t FakeEReg(uint32_t window, int32_t code, int32_t flag) {
  return static_cast<int32_t>(window) + code * 10 + flag * 100;
}

// Kept global because a NameResolver is a plain function pointer, and the test's only way to steer
// it is shared state reset in SetUp.
struct ResolverState {
  std::vector<std::string> calls;
  std::vector<intptr_t> contexts;
  std::set<std::string> unknown;
  bool knowsNothing = false;
  // std::map never moves its values, so &targets[name] stays the same address for a name over
  // repeated lookups.
  std::map<std::string, char> targets;  // one distinct address per name
} g_resolver;

// Records each name and context, answers null for unknown names or when knowsNothing is set, gives
// real functions for the two typed slots tests call through, and gives a distinct map address for
// every other name.
void* TableResolver(intptr_t context, const char* name) {
  g_resolver.calls.push_back(name);
  g_resolver.contexts.push_back(context);
  if (g_resolver.knowsNothing || g_resolver.unknown.count(name)) return nullptr;
  if (std::string(name) == "glXR") return reinterpret_cast<void*>(&FakeGlXR);
  if (std::string(name) == "eReg") return reinterpret_cast<void*>(&FakeEReg);
  return &g_resolver.targets[name];
}
// Gives the same answers as TableResolver without recording a call, so expected values can be
// computed after binding.
void* AddressFor(const std::string& name) {
  if (name == "glXR") return reinterpret_cast<void*>(&FakeGlXR);
  if (name == "eReg") return reinterpret_cast<void*>(&FakeEReg);
  return &g_resolver.targets[name];
}

// ---- the loaded module ------------------------------------------------------------------

using InitFn = int32_t (*)(intptr_t, NameResolver);
using SnapshotFn = uint32_t (*)(int, const char**, void**, uint32_t, uint8_t*);

// bound and count are what BindTestSnapshot reports; slots hold the addresses of the module's slot
// variables, not their contents.
struct Snapshot {
  Names names;
  std::vector<void*> slots;
  uint8_t bound = 0;
  uint32_t count = 0;
};

// Loads a private copy of a module, so that every test starts from a fresh load.
class LoadedModule {
 public:
  // dlopen of a path that is already loaded would hand back the same image with its registries
  // already bound, so each instance loads its own copy from a fresh temporary folder.
  explicit LoadedModule(const char* path) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bindtest.XXXXXX";
    dir_ = mkdtemp(pattern.data()) ? pattern : "";
    std::string copy = dir_ + "/module.so";
    std::filesystem::copy_file(path, copy);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  // Unloads before deleting the folder that holds the copy.
  ~LoadedModule() {
    if (handle_) dlclose(handle_);
    std::filesystem::remove_all(dir_);
  }
  template <typename T>
  T Get(const char* name) {
    return reinterpret_cast<T>(dlsym(handle_, name));
  }
  bool ok() const { return handle_ != nullptr; }
  // Passes 600-entry buffers; count can exceed 600, so only min(count, 600) slots and names are
  // kept.
  Snapshot Take(int which) {
    Snapshot s;
    std::vector<const char*> names(600);
    s.slots.resize(600);
    s.count =
        Get<SnapshotFn>("BindTestSnapshot")(which, names.data(), s.slots.data(), 600, &s.bound);
    s.slots.resize(std::min<uint32_t>(s.count, 600));
    for (size_t i = 0; i < s.slots.size(); ++i) s.names.push_back(names[i]);
    return s;
  }

 private:
  std::string dir_;
  void* handle_ = nullptr;
};

// Reads the pointer stored in a slot variable byte for byte, whatever the slot's declared function
// type.
void* SlotValue(void* slot) {
  void* value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

// Ordered like the registry index of BindTestSnapshot: engine 0, toolbox 1, Kabo 2.
const char* const kExports[] = {"InitAdrsBrevMoteur", "InitAdrsToolbox", "InitAdrsKabo"};

class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override { g_resolver = ResolverState(); }
};

// Before any binding, every registry is unbound, lists its expected names in order and holds only
// null slots.
TEST_F(BindingTest, EachDeliverableRegistersItsListInOrderAndStartsNull) {
  for (const Deliverable& d : Deliverables()) {
    SCOPED_TRACE(d.label);
    LoadedModule m(d.path);
    ASSERT_TRUE(m.ok()) << dlerror();
    const Names* lists[] = {&d.engine, &d.toolbox, &d.kabo};
    for (int r = 0; r < 3; ++r) {
      Snapshot s = m.Take(r);
      EXPECT_EQ(s.bound, 0);
      EXPECT_EQ(s.count, lists[r]->size());
      EXPECT_EQ(s.names, *lists[r]);
      for (void* slot : s.slots) EXPECT_EQ(SlotValue(slot), nullptr);
    }
  }
  // The expected sizes of the lists.
  const Deliverable& v = Deliverables()[0];
  // 113 engine, 176 toolbox and 156 Kabo names make 445; the adapter's toolbox adds two names to
  // 176, giving 178.
  EXPECT_EQ(v.engine.size() + v.toolbox.size() + v.kabo.size(), 445u);
  EXPECT_EQ(Deliverables()[1].engine.size(), 116u);
  EXPECT_EQ(Deliverables()[1].toolbox.size(), 178u);
  EXPECT_EQ(Deliverables()[2].engine.size(), 121u);
}

TEST_F(BindingTest, ExportsResolveEveryNameInOrderWithTheContext) {
  const intptr_t kContext = static_cast<intptr_t>(0x123456789ABLL);  // a 64-bit handle
  for (const Deliverable& d : Deliverables()) {
    SCOPED_TRACE(d.label);
    LoadedModule m(d.path);
    ASSERT_TRUE(m.ok());
    // An unbound glXR slot makes the helper answer -1.
    EXPECT_EQ(m.Get<intptr_t (*)(int32_t)>("BindTestCallGlXR")(21), -1);  // not yet bound
    for (int r = 0; r < 3; ++r) {
      Snapshot before = m.Take(r);
      g_resolver.calls.clear();
      g_resolver.contexts.clear();
      // Each export answers 1, asks the resolver once per name in registry order with the given
      // context, and stores each answer in that name's slot.
      ASSERT_EQ(m.Get<InitFn>(kExports[r])(kContext, TableResolver), 1);
      EXPECT_EQ(g_resolver.calls, before.names);
      for (intptr_t c : g_resolver.contexts) ASSERT_EQ(c, kContext);
      for (size_t i = 0; i < before.slots.size(); ++i) {
        EXPECT_EQ(SlotValue(before.slots[i]), AddressFor(before.names[i])) << before.names[i];
      }
      Snapshot after = m.Take(r);
      EXPECT_EQ(after.bound, 1);
      // After binding, the registry reports count 0 and bound 1.
      EXPECT_EQ(after.count, 0u);  // entries are gone once bound
    }
    // A slot with its own signature calls straight through.
    EXPECT_EQ(m.Get<intptr_t (*)(int32_t)>("BindTestCallGlXR")(21), 42);
  }
}

TEST_F(BindingTest, SecondBindingChangesNothing) {
  LoadedModule m(BINDTEST_VERBOMAGE);
  ASSERT_TRUE(m.ok());
  for (int r = 0; r < 3; ++r) {
    Snapshot before = m.Take(r);
    g_resolver.knowsNothing = true;
    // A binding in which every name is unknown still answers 1 and marks the registry bound, so
    // the later call asks for no names and the slots stay null.
    EXPECT_EQ(m.Get<InitFn>(kExports[r])(1, TableResolver), 1);
    for (void* slot : before.slots) EXPECT_EQ(SlotValue(slot), nullptr);
    g_resolver.knowsNothing = false;
    g_resolver.calls.clear();
    EXPECT_EQ(m.Get<InitFn>(kExports[r])(1, TableResolver), 1);
    EXPECT_TRUE(g_resolver.calls.empty());
    for (void* slot : before.slots) EXPECT_EQ(SlotValue(slot), nullptr);
  }
}

// An unknown name leaves only its own slot null; the export still answers 1.
TEST_F(BindingTest, AMissingNameLeavesOnlyItsSlotNull) {
  LoadedModule m(BINDTEST_ADAPTER);
  ASSERT_TRUE(m.ok());
  g_resolver.unknown = {"ifXR", "myOpenLinkInBrowser", "ZmWw"};
  for (int r = 0; r < 3; ++r) {
    Snapshot before = m.Take(r);
    EXPECT_EQ(m.Get<InitFn>(kExports[r])(7, TableResolver), 1);
    for (size_t i = 0; i < before.slots.size(); ++i) {
      void* want =
          g_resolver.unknown.count(before.names[i]) ? nullptr : AddressFor(before.names[i]);
      EXPECT_EQ(SlotValue(before.slots[i]), want) << before.names[i];
    }
  }
}

TEST_F(BindingTest, ExternalFunctions) {
  const Names kOrder = {"eUpd", "eIBm", "eWwM", "eGeT", "eFiT", "eChT", "eCaT", "eCUn",
                        "eMjM", "eScB", "eFrP", "eReg", "ePal", "eCEd", "eCtC", "eCMn"};
  {
    LoadedModule adapter(BINDTEST_ADAPTER);
    EXPECT_EQ(adapter.Get<InitFn>("InitAdrsExternal"), nullptr);  // only the modules have it
  }
  for (const char* path : {BINDTEST_VERBOMAGE, BINDTEST_TOPICUS}) {
    LoadedModule m(path);
    ASSERT_TRUE(m.ok());
    auto init = m.Get<InitFn>("InitAdrsExternal");
    ASSERT_NE(init, nullptr);
    auto slot = m.Get<void* (*)(int)>("BindTestExternalSlot");
    auto callEReg = m.Get<int32_t (*)(uint32_t, int32_t, int32_t)>("BindTestCallEReg");

    g_resolver.unknown = {"eReg"};
    g_resolver.calls.clear();
    // Missing eReg makes the call answer 0 while the other 15 slots are filled; a missing eUpd
    // later answers 1.
    EXPECT_EQ(init(3, TableResolver), 0);
    EXPECT_EQ(g_resolver.calls, kOrder);
    for (int i = 0; i < 16; ++i) {
      void* want = kOrder[i] == "eReg" ? nullptr : AddressFor(kOrder[i]);
      EXPECT_EQ(SlotValue(slot(i)), want) << kOrder[i];
    }
    EXPECT_EQ(callEReg(5, 2, 1), -1);

    // No flag is kept: every call resolves all 16 again.
    g_resolver.unknown = {"eUpd"};
    g_resolver.calls.clear();
    EXPECT_EQ(init(3, TableResolver), 1);
    EXPECT_EQ(g_resolver.calls, kOrder);
    EXPECT_EQ(SlotValue(slot(0)), nullptr);
    EXPECT_EQ(callEReg(5, 2, 1), 125);

    g_resolver.knowsNothing = true;
    // Every call rewrites all 16 slots, so a resolver that knows nothing clears the addresses
    // bound before.
    EXPECT_EQ(init(3, TableResolver), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(SlotValue(slot(i)), nullptr);
    g_resolver.knowsNothing = false;
  }
}

// Binds against the resolver that the engine module exports, instead of the test's own table.
TEST_F(BindingTest, BindsWithTheEngineStandInResolver) {
  void* engine = dlopen(ENGINE_STANDIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engine, nullptr) << dlerror();
  auto resolver = reinterpret_cast<NameResolver>(dlsym(engine, "EngineResolveName"));
  ASSERT_NE(resolver, nullptr);
  LoadedModule m(BINDTEST_VERBOMAGE);
  ASSERT_TRUE(m.ok());
  Snapshot names = m.Take(0);
  EXPECT_EQ(m.Get<InitFn>("InitAdrsBrevMoteur")(0, resolver), 1);
  // The engine offers some of the names; the others stay null.
  int found = 0;
  for (size_t i = 0; i < names.slots.size(); ++i) {
    void* value = SlotValue(names.slots[i]);
    // Each slot holds exactly what the resolver answers for its name, and any non-null answer is
    // the engine's own symbol of that name.
    EXPECT_EQ(value, resolver(0, names.names[i].c_str())) << names.names[i];
    if (value != nullptr) {
      EXPECT_EQ(value, dlsym(engine, names.names[i].c_str())) << names.names[i];
      ++found;
    }
  }
  EXPECT_GT(found, 0);
  for (int r = 1; r < 3; ++r) EXPECT_EQ(m.Get<InitFn>(kExports[r])(0, resolver), 1);
  dlclose(engine);
}

}  // namespace
