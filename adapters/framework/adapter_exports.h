// Exports of every adapter module that links the framework, called by the engine: the focus
// notice of a document (_FocusDoc0@8, exported as FocusDoc0), the floating window's showing
// and hiding (eXRp), the engine's registration of its document frames (eReg) and the
// module-information entry (ifDL). They run on the user-interface thread. The module entry
// keeps them (ADAPT_KeepExports), so the linker never drops them from the static library.
#pragma once
#include <cstdint>

#include "platform/system/export.h"
#include "standins/winsys/winsys_types.h"

// eXRp codes.
enum FloatingWindowCode : int32_t {
  kFloatToggleOrCommand = 1,
  kFloatShown = 2,
  kFloatRemember = 4,
  kFloatForget = 5,
  kFloatCommand = 6,
  kFloatHide = 8,
  kFloatShowAgain = 9,
};

// ifDL selectors the framework looks at.
enum ModuleInfoSelector : int16_t {
  kInfoDocumentSelector = -21,
  kInfoDocumentSwitch = 14,
  kInfoModuleData = 34,
  kInfoEngineMenu = 65,
};

inline constexpr int32_t kRegisterFrame = 1;

BREV_EXPORT int32_t FocusDoc0(winsys::Window window, int32_t flag);
BREV_EXPORT int32_t eXRp(int32_t code, intptr_t window, intptr_t unused);
BREV_EXPORT int32_t eReg(winsys::Window window, int32_t code, int32_t flag);
BREV_EXPORT int32_t ifDL(int16_t selector, intptr_t data, intptr_t out);

// Referenced by the module entry so that the exports stay in every adapter module.
void ADAPT_KeepExports();
// The floating window's state (tests).
int32_t ADAPT_FloatingState();
void ADAPT_ResetExports();
