/*
 * Carries the engine's calls into the adapter. Focus notices become framework requests, eXRp
 * drives a small show/hide state for one floating window, eReg keeps the current document and
 * frame up to date, and ifDL forwards module-information queries to the adapter side's
 * infosModule, adding framework behaviour for four selectors. State is kept between calls in three
 * globals: the floating window, its shown state, and the document last announced by selector 14.
 * eReg reads that document when a frame registers. ADAPT_ResetExports clears all three.
 */
#include "adapters/framework/adapter_exports.h"

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/private_message.h"
#include "adapters/framework/relays.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// User-interface thread only.
Window g_floating = 0;
// Hide acts only from 1 and ShowAgain only from -1, so a window whose state is still 0 (unknown)
// is never shown or hidden by those codes.
int32_t g_floatingState = 0;  // 1 shown, -1 hidden by us, 0 unknown
// Written only after the adapter side has answered the switch query, so it holds the new document
// once ifDL returns.
int32_t g_announced = 0;      // the document last announced by ifDL selector 14

// Compared against the menu-mode bits of the options: any mode at or above this value makes
// kInfoEngineMenu answer 1 even when no menu handle came with the query.
inline constexpr uint32_t kMenuModeFromWhichAlwaysShown = 0x500;

// Answers 0 when the adapter side has no infosModule, and the callers below treat 0 as "not
// answered".
int32_t InfosModule(int16_t selector, intptr_t data, intptr_t out) {
  const AdapterInfosModuleFn infos = ADAPT_Side().infosModule;
  return infos != nullptr ? infos(selector, data, out) : 0;
}

// Answers 0 when the product-menu hooks have no engine-command runner, and eXRp turns that into 0.
int32_t RunCommand(int32_t command) {
  const auto run = ADAPT_PrivateMenuHooks().runEngineCommand;
  return run != nullptr ? run(command, -1) : 0;
}

// Without the engine's gdsw, the document number is taken as the window handle unchanged.
Window MapDocument(int32_t document) {
  return FW().gdsw != nullptr ? FW().gdsw(document) : static_cast<Window>(document);
}

}  // namespace

void ADAPT_KeepExports() {}

int32_t ADAPT_FloatingState() { return g_floatingState; }

// Clears all three globals, so a later open starts with no floating window, an unknown state and
// no announced document.
void ADAPT_ResetExports() {
  g_floating = 0;
  g_floatingState = 0;
  g_announced = 0;
}

// Only the low 16 bits of flag count. For example, 0x10000 has a low word of 0 and asks for an
// unfocus. The answer is 0 in every case.
BREV_EXPORT int32_t FocusDoc0(Window window, int32_t flag) {
  // The framework's own announcements to the engine come back here: ignore them.
  if (ADAPT_ActivationCount() != 0) return 0;
  ADAPT_Request((flag & 0xFFFF) != 0 ? kReqFocusDocument : kReqUnfocusDocument,
                static_cast<intptr_t>(window));
  return 0;
}

// For the two command codes, the window argument carries the engine command number rather than a
// window. Unknown codes answer 0.
BREV_EXPORT int32_t eXRp(int32_t code, intptr_t window, intptr_t unused) {
  (void)unused;
  switch (code) {
    // Remembering leaves the state as it was, so a newly remembered window stays unknown until
    // kFloatShown marks it.
    case kFloatRemember: g_floating = static_cast<Window>(window); return 0;
    case kFloatForget:
      g_floating = 0;
      g_floatingState = 0;
      return 0;
    case kFloatHide:
      if (g_floatingState > 0) {
        ShowWindow(g_floating, SW_HIDE);
        g_floatingState = -1;
      }
      return 0;
    case kFloatShowAgain:
      if (g_floatingState < 0) {
        ShowWindow(g_floating, SW_SHOWNA);
        g_floatingState = 1;
      }
      return 0;
    case kFloatShown: g_floatingState = 1; return 0;
    // A window we hid is shown again and answers 1 without running anything. In any other state
    // the command runs, and the answer is 1 only when the runner answered nonzero.
    case kFloatToggleOrCommand:
      if (g_floatingState < 0) {
        ShowWindow(g_floating, SW_SHOWNA);
        g_floatingState = 1;
        return 1;
      }
      return RunCommand(static_cast<int32_t>(window)) != 0 ? 1 : 0;
    case kFloatCommand: return RunCommand(static_cast<int32_t>(window)) != 0 ? 1 : 0;
    default: return 0;
  }
}

// Every registration is first passed to the adapter side's externalRegister, with code and flag
// cut to 16 bits. Only kRegisterFrame is then handled here, and any other code is answered back
// unchanged.
BREV_EXPORT int32_t eReg(Window window, int32_t code, int32_t flag) {
  if (const AdapterExternalRegisterFn reg = ADAPT_Side().externalRegister; reg != nullptr) {
    reg(static_cast<int32_t>(window), static_cast<int16_t>(code), static_cast<int16_t>(flag));
  }
  if (code != kRegisterFrame) return code;
  if (flag != 0) {
    // A frame that registers becomes the current frame for the document that selector 14 last
    // announced (0 if none was).
    ADAPT_SetCurrentDocument(g_announced, window);
    return 0;
  }
  // On unregistering, the frame's iconic relay is reset first and its answer is returned after the
  // current document, window and frame are cleared.
  const int32_t restored = ADAPT_RelayFrameIconic(0);
  FW().currentDocument = 0;
  FW().currentDocWindow = 0;
  FW().currentFrame = 0;
  return restored;
}

BREV_EXPORT int32_t ifDL(int16_t selector, intptr_t data, intptr_t out) {
  switch (selector) {
    case kInfoModuleData: {
      int32_t answer = InfosModule(selector, data, out);
      // The framework request is a fallback used only when the adapter side answered 0 and the
      // framework has no main window.
      if (answer == 0 && FW().mainWindow == 0) {
        answer = static_cast<int32_t>(ADAPT_Request(kReqModuleInfo, data));
      }
      return answer;
    }
    case kInfoDocumentSwitch: {
      // data points at the next document's number; a null data means document 0.
      const int32_t next = data != 0 ? *reinterpret_cast<const int32_t*>(data) : 0;
      // The current frame is carried over to the new document. This happens only when a document
      // is already current, and before the adapter side hears of the switch.
      if (FW().currentDocument != 0) {
        const Window frame = FW().currentFrame;
        ADAPT_RelayFrameIconic(0);
        ADAPT_SetCurrentDocument(next, frame);
      }
      const int32_t answer = InfosModule(selector, data, out);
      g_announced = next;
      return answer;
    }
    case kInfoEngineMenu: {
      const int32_t answer = InfosModule(selector, data, out);
      // For this selector, out carries the engine's menu handle, which is copied through the
      // product-menu hook when both exist.
      const auto menu = static_cast<Menu>(out);
      if (menu != 0 && ADAPT_PrivateMenuHooks().copyEngineMenu != nullptr) {
        ADAPT_PrivateMenuHooks().copyEngineMenu(menu);
      }
      if (menu != 0 || (FW().options & kOptMenuModeMask) >= kMenuModeFromWhichAlwaysShown) {
        return 1;
      }
      // Answers 1 when a menu was given or the mode is high enough. Otherwise an odd answer from
      // the adapter side passes through and an even one becomes 3: for example 5 stays 5, while 2
      // or 0 become 3.
      return (answer & 1) != 0 ? answer : 3;
    }
    case kInfoDocumentSelector: {
      const int32_t answer = InfosModule(selector, data, out);
      if (answer != 0) return answer;
      // Reached only when the adapter side answered 0. The document's window is found in the
      // table, and the private message goes to its focus child when it has one, answering 1 if the
      // post succeeded.
      const Window window = MapDocument(static_cast<int32_t>(data));
      DocWindowEntry* entry = ADAPT_FindDocWindow(window, kFindDocument);
      if (entry == nullptr) return answer;
      const Window target = entry->focusChild != 0 ? entry->focusChild : entry->window;
      return PostMessage(target, ADAPT_PrivateMessage(), kPrivDocumentSelector, data) ? 1 : 0;
    }
    default: return InfosModule(selector, data, out);
  }
}
