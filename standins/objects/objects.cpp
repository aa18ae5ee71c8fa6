/*
 * Keeps per-thread apartment state, an in-process table of served class factories, and the braced
 * text form of a Guid. CoCreateInstance and CoGetObject both end in Create, which needs an
 * initialised calling thread, finds the factory by class id, and passes it the elevation flag and
 * owner window. CoGetObject accepts only the elevation moniker, and only when the kernel reports
 * major version 6 or later.
 */
#include "standins/objects/objects.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "standins/kernel/os_version.h"

namespace objects {
namespace {

struct Apartment {
  // Counts successful initialisations on this thread; model matters only while depth is above 0.
  int depth = 0;
  uint32_t model = 0;
};
// Each thread starts with depth 0, that is, uninitialised.
thread_local Apartment t_apartment;

struct ServedClass {
  Guid clsid;
  ClassFactory factory;
  uint32_t cookie;
};

// Guards gClasses and gNextCookie together.
std::mutex gClassLock;
std::vector<ServedClass> gClasses;
uint32_t gNextCookie = 1;

ClassFactory FindFactory(const Guid& clsid) {
  std::lock_guard<std::mutex> hold(gClassLock);
  // A linear search; CoRegisterClassObject keeps at most one entry per class id.
  for (const ServedClass& c : gClasses)
    if (c.clsid == clsid) return c.factory;
  return nullptr;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[at].
bool ReadHex(const std::u16string& text, size_t at, int digits, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    // Text that ends early counts as a non-hex digit, so a short string fails instead of reading
    // past its end.
    int d = at + i < text.size() ? HexValue(text[at + i]) : -1;
    if (d < 0) return false;
    // Takes the most significant digit first: "1A" gives 0x1, then 0x1A.
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

HResult Create(const Guid& clsid, bool elevated, uintptr_t owner, const Guid& iid, void** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  // Checked before the class lookup, so an uninitialised thread gets kCoNotInitialized even for an
  // unknown class.
  if (t_apartment.depth == 0) return kCoNotInitialized;
  ClassFactory factory = FindFactory(clsid);
  if (factory == nullptr) return kClassNotRegistered;
  return factory(elevated, owner, iid, out);
}

bool MajorVersionAtLeastSix() {
  kernel::OsVersionInfo info{};
  info.size = sizeof info;
  // A failed version query counts as an older system.
  return kernel::GetVersionEx(&info) && info.major >= 6;
}

}  // namespace

bool operator==(const Guid& a, const Guid& b) {
  return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
         std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

int StringFromGuid2(const Guid& guid, char16_t* buffer, int size) {
  // 38 characters of braced text plus the terminator.
  constexpr int kUnits = 39;
  if (buffer == nullptr || size < kUnits) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string s = u"{";
  auto put = [&](uint32_t v, int digits) {
    for (int i = digits - 1; i >= 0; --i)
      s.push_back(static_cast<char16_t>(kHex[(v >> (4 * i)) & 0xF]));
  };
  put(guid.data1, 8);
  s.push_back(u'-');
  put(guid.data2, 4);
  s.push_back(u'-');
  put(guid.data3, 4);
  s.push_back(u'-');
  // The first two data4 bytes form the fourth group and the other six the fifth: data4
  // {1,2,3,4,5,6,7,8} gives "-0102-030405060708".
  put(guid.data4[0], 2);
  put(guid.data4[1], 2);
  s.push_back(u'-');
  for (int i = 2; i < 8; ++i) put(guid.data4[i], 2);
  s.push_back(u'}');
  std::memcpy(buffer, s.c_str(), (s.size() + 1) * sizeof(char16_t));
  return kUnits;
}

bool GuidFromString(const std::u16string& text, Guid* out) {
  // In the 38-character form, "{" and 8 hex digits put the first dash at index 9; the later dashes
  // follow each 4-digit group at 14, 19 and 24.
  if (out == nullptr || text.size() != 38 || text[0] != u'{' || text[37] != u'}' ||
      text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-')
    return false;
  Guid g{};
  uint32_t v = 0;
  if (!ReadHex(text, 1, 8, &g.data1)) return false;
  if (!ReadHex(text, 10, 4, &v)) return false;
  g.data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 15, 4, &v)) return false;
  g.data3 = static_cast<uint16_t>(v);
  // The offsets of the eight data4 bytes, skipping the dash at 24.
  const size_t at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, at[i], 2, &v)) return false;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  *out = g;
  return true;
}

HResult CoInitializeEx(void*, uint32_t model) {
  if (model != kApartmentThreaded && model != kMultiThreaded) return kInvalidArg;
  if (t_apartment.depth > 0) {
    // A second initialisation with the other model is refused and leaves the depth unchanged; the
    // same model deepens it and answers kFalse.
    if (t_apartment.model != model) return kChangedMode;
    ++t_apartment.depth;
    return kFalse;
  }
  t_apartment.depth = 1;
  t_apartment.model = model;
  return kOk;
}

HResult CoInitialize(void* reserved) { return CoInitializeEx(reserved, kApartmentThreaded); }

void CoUninitialize() {
  // Extra calls at depth 0 are ignored, so the depth never goes negative.
  if (t_apartment.depth > 0) --t_apartment.depth;
}

uint32_t CoRegisterClassObject(const Guid& clsid, ClassFactory factory) {
  if (factory == nullptr) return 0;
  std::lock_guard<std::mutex> hold(gClassLock);
  for (const ServedClass& c : gClasses)
    if (c.clsid == clsid) return 0;
  // gNextCookie starts at 1, so 0 is never issued and can mean refusal.
  gClasses.push_back({clsid, factory, gNextCookie});
  return gNextCookie++;
}

HResult CoRevokeClassObject(uint32_t cookie) {
  std::lock_guard<std::mutex> hold(gClassLock);
  for (auto it = gClasses.begin(); it != gClasses.end(); ++it) {
    if (it->cookie == cookie) {
      gClasses.erase(it);
      return kOk;
    }
  }
  return kInvalidArg;
}

HResult CoCreateInstance(const Guid& clsid, Unknown* outer, uint32_t, const Guid& iid, void** out) {
  if (outer != nullptr) {
    if (out != nullptr) *out = nullptr;
    return MakeHResult(0x80040110);  // aggregation is not offered
  }
  // Not elevated, and with no owner window.
  return Create(clsid, false, 0, iid, out);
}

HResult CoGetObject(const char16_t* name, BindOptions3* options, const Guid& iid, void** out) {
  if (out == nullptr) return kPointer;
  *out = nullptr;
  if (name == nullptr) return kInvalidArg;
  static const std::u16string kElevation = u"Elevation:Administrator!new:";
  const std::u16string text(name);
  Guid clsid{};
  // Any failure of the version, the prefix or the class id text answers kMonikerSyntax; after the
  // prefix, the rest must be exactly the 38-character braced id.
  if (!MajorVersionAtLeastSix() || text.compare(0, kElevation.size(), kElevation) != 0 ||
      !GuidFromString(text.substr(kElevation.size()), &clsid))
    return kMonikerSyntax;
  // The elevated object lives in a server of its own: only the local-server context reaches it.
  if (options == nullptr || options->size != sizeof(BindOptions3) ||
      (options->classContext & kContextLocalServer) == 0)
    return kInvalidArg;
  // The owner window from the bind options reaches the factory together with the elevated flag.
  return Create(clsid, true, options->owner, iid, out);
}

namespace test {
int ApartmentDepth() { return t_apartment.depth; }
uint32_t ApartmentModel() { return t_apartment.model; }
}  // namespace test

}  // namespace objects
