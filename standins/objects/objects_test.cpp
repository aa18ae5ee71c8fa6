/*
 * Tests the object runtime: per-thread apartment initialisation counts and models, class id text
 * in both directions, in-process creation of a served class, and the elevation moniker through
 * CoGetObject. The Served guard registers kClass for one scope with MakeThing as its factory, and
 * MakeThing records in gMade whether the request was elevated and which owner it named, so a test
 * reads gMade right after creating. CreationNeedsAnInitialisedThreadAndAServedClass expects its
 * thread to start uninitialised, so every test that initialises a thread uninitialises it before
 * ending.
 */
#include "standins/objects/objects.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "standins/kernel/os_version.h"
#include "standins/testenv/private_folders.h"

namespace objects {
namespace {

// Runs during static initialisation, so the private folders exist before any test runs; the
// pointer is never read.
[[maybe_unused]] auto* g_env = brev_testing::InstallPrivateFolders();

constexpr Guid kClass = {
    0x3AD05575, 0x8857, 0x4850, {0x92, 0x77, 0x11, 0xB8, 0x5B, 0xDB, 0x8E, 0x09}};

// A class that records how its last object was made.
struct Made {
  bool elevated = false;
  uintptr_t owner = 0;
  int count = 0;
} gMade;

class Thing final : public RefCounted<Thing, Unknown, kIidUnknown> {};

// Each call bumps gMade.count; Release then drops the reference `thing` itself holds, leaving only
// the one QueryInterface gave the caller, if any.
HResult MakeThing(bool elevated, uintptr_t owner, const Guid& iid, void** out) {
  gMade = {elevated, owner, gMade.count + 1};
  auto* thing = new Thing;
  HResult r = thing->QueryInterface(iid, out);
  thing->Release();
  return r;
}

struct Served {
  // Registers on construction and revokes on destruction, so the class is served only inside the
  // guard's scope.
  Served() : cookie(CoRegisterClassObject(kClass, MakeThing)) {}
  ~Served() { CoRevokeClassObject(cookie); }
  uint32_t cookie;
};

// The braced class id takes 38 units plus a zero, and StringFromGuid2 answers 39 counting that
// zero; the 28-character prefix is what the refused cases strip with substr(28).
std::u16string ElevationName() {
  char16_t text[39];
  EXPECT_EQ(StringFromGuid2(kClass, text, 39), 39);
  return u"Elevation:Administrator!new:" + std::u16string(text);
}

TEST(Objects, ApartmentsCountInitialisationsAndKeepTheirModel) {
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, kApartmentThreaded), kOk);
    // A second initialisation of the same model answers kFalse yet still counts, which is why
    // depth is 2 and two CoUninitialize calls are needed.
    EXPECT_EQ(CoInitialize(nullptr), kFalse);
    // Asking for another model answers kChangedMode and is not counted.
    EXPECT_EQ(CoInitializeEx(nullptr, kMultiThreaded), kChangedMode);
    EXPECT_EQ(test::ApartmentDepth(), 2);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(test::ApartmentDepth(), 0);
    CoUninitialize();  // one too many does no harm
    // Once the depth is back to 0 the thread may pick a different model.
    EXPECT_EQ(CoInitializeEx(nullptr, kMultiThreaded), kOk);
    EXPECT_EQ(test::ApartmentModel(), kMultiThreaded);
    CoUninitialize();
  }).join();
}

TEST(Objects, GuidTextRoundTrip) {
  char16_t text[39];
  ASSERT_EQ(StringFromGuid2(kClass, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{3AD05575-8857-4850-9277-11B85BDB8E09}");
  // One unit short of 39 leaves no room for the zero, and the call answers 0.
  EXPECT_EQ(StringFromGuid2(kClass, text, 38), 0);
  Guid back{};
  // Lower-case hex digits are accepted.
  EXPECT_TRUE(GuidFromString(u"{3ad05575-8857-4850-9277-11b85bdb8e09}", &back));
  EXPECT_TRUE(back == kClass);
  // Rejected: empty text, no braces, a non-hex digit, and a wrong separator.
  for (const char16_t* bad :
       {u"", u"3AD05575-8857-4850-9277-11B85BDB8E09", u"{3AD05575-8857-4850-9277-11B85BDB8E0G}",
        u"{3AD05575+8857-4850-9277-11B85BDB8E09}"})
    EXPECT_FALSE(GuidFromString(bad, &back)) << std::string(bad, bad + std::u16string(bad).size());
}

TEST(Objects, CreationNeedsAnInitialisedThreadAndAServedClass) {
  // Starts non-null to show that a failed creation clears it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, kContextInprocServer, kIidUnknown, &out),
            kCoNotInitialized);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(CoInitialize(nullptr), kOk);
  EXPECT_EQ(CoCreateInstance(kClass, nullptr, kContextInprocServer, kIidUnknown, &out),
            kClassNotRegistered);
  {
    Served served;
    // Registering the same class twice answers cookie 0.
    EXPECT_EQ(CoRegisterClassObject(kClass, MakeThing), 0u) << "served once";
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, kContextInprocServer, kIidUnknown, &out), kOk);
    EXPECT_FALSE(gMade.elevated);
    static_cast<Unknown*>(out)->Release();
  }
  CoUninitialize();
}

TEST(Objects, TheElevationMonikerMakesAnElevatedObjectOnVersionSixOnly) {
  Served served;
  ASSERT_EQ(CoInitialize(nullptr), kOk);
  BindOptions3 options{};
  options.size = sizeof options;
  options.classContext = kContextLocalServer;
  // The factory receives this owner as its `owner` argument.
  options.owner = 0x55;
  void* out = nullptr;
  const std::u16string name = ElevationName();
  ASSERT_EQ(CoGetObject(name.c_str(), &options, kIidUnknown, &out), kOk);
  EXPECT_TRUE(gMade.elevated);
  EXPECT_EQ(gMade.owner, 0x55u);
  static_cast<Unknown*>(out)->Release();

  const struct {
    const char* label;
    std::u16string name;
    uint32_t context;
    HResult result;
  } refused[] = {
      {"in-process context", name, kContextInprocServer, kInvalidArg},
      {"other moniker", u"Elevation:Highest!new:" + name.substr(28), kContextLocalServer,
       kMonikerSyntax},
      {"not a class id", u"Elevation:Administrator!new:{x}", kContextLocalServer, kMonikerSyntax},
  };
  for (const auto& c : refused) {
    options.classContext = c.context;
    EXPECT_EQ(CoGetObject(c.name.c_str(), &options, kIidUnknown, &out), c.result) << c.label;
    EXPECT_EQ(out, nullptr) << c.label;
  }

  // Under version 5.1 the same name is refused as a syntax error; the version is reset before the
  // test ends so later tests see the default.
  ASSERT_TRUE(kernel::test::SetOsVersion(5, 1, 2600));
  options.classContext = kContextLocalServer;
  EXPECT_EQ(CoGetObject(name.c_str(), &options, kIidUnknown, &out), kMonikerSyntax);
  kernel::test::ResetOsVersion();
  CoUninitialize();
}

}  // namespace
}  // namespace objects
