// The engine stand-in's document side for an in-process adapter: once the adapter's pDLL ran,
// the engine hands the adapter its menu (the adapter's ifDL, selector 65) with two commands,
// "Vérifier" and "Appliquer"; ifXR 44 maps those commands to engine codes and ifXR 43 maps F7
// to "Vérifier"; meXR runs them. "Vérifier" reads the current document through the adapter's
// document exports (ifDL 14, eCtC, egTR) and works out the corrections from the script's
// table; "Appliquer" finds each word again (eFiT, flags 0x1 | 0x2), replaces it (eChT, flag
// 0x4) and ends the sequence (eCaT). One caller at a time, on its user-interface thread.
//
// Script (standin_script.h): the section "[doc table]" holds "<wrong> <right>" lines
// (Windows-1252 words); without the section the engine gives no menu and the commands are not
// known (ifXR 44/43 are then answered from the script as any selector). The log gets
// "ifDL 65 <answer>", "check <document> found=<n>" and "apply <document> replaced=<n>".
#pragma once

namespace engine_doc {

// From the session open, after the caller's pDLL: hands the caller its menu.
void CallerReady(void* callerModule);
// From FTPC: forgets the caller, its corrections, and destroys the menu.
void CallerGone();

}  // namespace engine_doc

// The engine's menu commands and their codes (the low 16 bits of what ifXR 44 answers).
inline constexpr int kEngineDocCheckCommand = 0x7101;
inline constexpr int kEngineDocApplyCommand = 0x7102;
