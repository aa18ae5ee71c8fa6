// The engine stand-in's side of an in-process adapter's framework: InitTB_Adapt keeps the
// caller's module, binds the caller's slots through its own binding exports and keeps the
// window class and procedure the caller named (registered when the first engine window is
// made, so that a caller that registers that class itself meets no clash before); inXR
// calls the caller's pDLL back; the engine windows and
// the adapter exports the engine calls are reachable for tests through the test API below
// (exports of the engine library, looked up by name). One caller at a time; the caller's
// user-interface thread.
//
// Script (standin_script.h): the entries answer "<entry> <answer>" lines; glXR, ifXR and
// GetBrevWndFlags are answered by "<entry>.<selector>" lines (GetBrevWndFlags of a window the
// test API did not make: selector 0). Section "[framework]" takes the free line "no pDLL":
// a session open that never calls the caller's pDLL.
#pragma once
#include <cstdint>

struct EngineInitBlock;

namespace engine_framework {

// From InitTB_Adapt, once it succeeds and before the block's instance becomes the engine's.
void KeepCaller(EngineInitBlock* block);
// From inXR, once the session opened: calls the caller's pDLL unless scripted not to.
void SessionOpened();
// From FTPC: forgets the caller and its window class.
void Stopped();

}  // namespace engine_framework

// Kinds of engine windows the test API makes, and the flags GetBrevWndFlags answers for them.
enum EngineTestWindowKind : int32_t {
  kEngineTestDocumentFrame = 0,  // 0x8001, a child of parent when one is given
  kEngineTestModal = 1,          // 0x8041, a popup owned by parent
  kEngineTestFloating = 2,       // 0x8001, a popup
  kEngineTestMain = 3,           // 0x8000: lacks bit 0, its death closes the adapter
};

// Test API, exported by the engine library:
//   uint32_t EngineTest_MakeWindow(int32_t kind, uint32_t parent)   the window, 0 on failure
//   int32_t  EngineTest_DestroyWindow(uint32_t window)               the engine destroys it; 1
//                                                                    when the engine's own code
//                                                                    was still there after
//   void*    EngineTest_CallerModule()                               the module InitTB_Adapt kept
//   intptr_t EngineTest_CallExport(const char* name, intptr_t a, intptr_t b, intptr_t c,
//                                  intptr_t d)                       calls a caller export as the
//                                                                    engine does (-1 when missing)
using EngineTestMakeWindowFn = uint32_t (*)(int32_t kind, uint32_t parent);
using EngineTestDestroyWindowFn = int32_t (*)(uint32_t window);
using EngineTestCallerModuleFn = void* (*)();
using EngineTestCallExportFn = intptr_t (*)(const char* name, intptr_t a, intptr_t b, intptr_t c,
                                            intptr_t d);
