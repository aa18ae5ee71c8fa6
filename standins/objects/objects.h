// The component-object services of a process: per-thread initialisation into an apartment,
// HRESULT results, interface ids, reference-counted objects, classes served in the process
// and object creation by class id or by a display name (the elevation moniker
// "Elevation:Administrator!new:{class id}"). One instance per process (a shared library, file
// "ole32.dll"); every function may be called from any thread.
//
// Apartments: a thread is initialised by CoInitializeEx (single-threaded or multi-threaded)
// and stays so until as many CoUninitialize calls as successful initialisations. Creating an
// object needs an initialised thread (kCoNotInitialized otherwise).
//
// Classes: a library that serves a class registers it with CoRegisterClassObject while it is
// loaded; creation finds it there (kClassNotRegistered otherwise).
//
// The elevation moniker: on a system of major version 6 or later (the kernel's version
// record) it creates the class's object for the local-server context as an elevated object;
// what elevation means is the class's affair (it may ask the user). On older systems the
// name is not understood (kMonikerSyntax).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "standins/standin_export.h"

namespace objects {

using HResult = int32_t;

constexpr HResult MakeHResult(uint32_t value) { return static_cast<HResult>(value); }
constexpr bool Failed(HResult r) { return r < 0; }
constexpr bool Succeeded(HResult r) { return r >= 0; }
// A platform error number as a failure of the Win32 facility.
constexpr HResult HResultFromWin32(uint32_t error) {
  return error == 0 ? 0 : MakeHResult((error & 0xFFFF) | 0x80070000u);
}

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNotImplemented = MakeHResult(0x80004001);
inline constexpr HResult kNoInterface = MakeHResult(0x80004002);
inline constexpr HResult kPointer = MakeHResult(0x80004003);
inline constexpr HResult kFail = MakeHResult(0x80004005);
inline constexpr HResult kUnexpected = MakeHResult(0x8000FFFF);
inline constexpr HResult kOutOfMemory = MakeHResult(0x8007000E);
inline constexpr HResult kInvalidArg = MakeHResult(0x80070057);
inline constexpr HResult kChangedMode = MakeHResult(0x80010106);
inline constexpr HResult kCoNotInitialized = MakeHResult(0x800401F0);
inline constexpr HResult kMonikerSyntax = MakeHResult(0x800401E4);
inline constexpr HResult kClassNotRegistered = MakeHResult(0x80040154);

// CoInitializeEx models.
inline constexpr uint32_t kApartmentThreaded = 0x2;
inline constexpr uint32_t kMultiThreaded = 0x0;
// Class contexts.
inline constexpr uint32_t kContextInprocServer = 0x1;
inline constexpr uint32_t kContextLocalServer = 0x4;

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
STANDIN_API bool operator==(const Guid& a, const Guid& b);
inline constexpr Guid kIidUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex) into a buffer of at least 39
// units; answers the units written with the terminator, 0 when the buffer is too small.
STANDIN_API int StringFromGuid2(const Guid& guid, char16_t* buffer, int size);
// The braced form back (either case); false when the text is not one.
STANDIN_API bool GuidFromString(const std::u16string& text, Guid* out);

// The base of every object: reference counted, asked for interfaces by id.
class Unknown {
 public:
  virtual HResult QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~Unknown() = default;
};

// Every object of a stand-in counts itself while it lives (RefCounted does so itself); the
// count is objects::test::LiveObjects (objects_values.h).
STANDIN_API void ObjectMade();
STANDIN_API void ObjectGone();

// The reference counting and interface lookup of an object `Derived` that serves one
// interface `Interface` (id `kIid`) besides Unknown; the object starts with one reference
// and is deleted at its last Release. Any thread.
template <class Derived, class Interface, const Guid& kIid>
class RefCounted : public Interface {
 public:
  RefCounted() { ObjectMade(); }
  ~RefCounted() { ObjectGone(); }
  HResult QueryInterface(const Guid& iid, void** out) override {
    if (out == nullptr) return kPointer;
    *out = nullptr;
    if (!(iid == kIidUnknown) && !(iid == kIid)) return kNoInterface;
    AddRef();
    *out = static_cast<Interface*>(this);
    return kOk;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  std::atomic<uint32_t> refs_{1};
};

// Creates a new object of a served class; `elevated` when made through the elevation moniker,
// `owner` the window given for what the creation shows (0 for none).
using ClassFactory = HResult (*)(bool elevated, uintptr_t owner, const Guid& iid, void** out);

STANDIN_API HResult CoInitializeEx(void* reserved, uint32_t model);
STANDIN_API HResult CoInitialize(void* reserved);
STANDIN_API void CoUninitialize();
// Answers a registration cookie (non-zero), 0 when the class is served already.
STANDIN_API uint32_t CoRegisterClassObject(const Guid& clsid, ClassFactory factory);
STANDIN_API HResult CoRevokeClassObject(uint32_t cookie);
STANDIN_API HResult CoCreateInstance(const Guid& clsid, Unknown* outer, uint32_t context,
                                     const Guid& iid, void** out);

struct BindOptions3 {
  uint32_t size;  // sizeof(BindOptions3)
  uint32_t flags;
  uint32_t mode;
  uint32_t deadline;
  uint32_t trackFlags;
  uint32_t classContext;
  uint32_t locale;
  void* serverInfo;
  uintptr_t owner;  // the window that owns what the binding shows
};
STANDIN_API HResult CoGetObject(const char16_t* name, BindOptions3* options, const Guid& iid,
                                void** out);

namespace test {
// How deep the calling thread is initialised (0 when not) and its model.
STANDIN_API int ApartmentDepth();
STANDIN_API uint32_t ApartmentModel();
}  // namespace test

}  // namespace objects
