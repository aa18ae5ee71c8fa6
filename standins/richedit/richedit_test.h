// What tests read and set in rich edit controls, on the control's thread. The system's
// code never calls these.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace richedit::test {

// Bytes per callback call of EM_STREAMIN and EM_STREAMOUT (every control; 4096 at start).
STANDIN_API void SetStreamBlockSize(int32_t bytes);
// Whether the control redraws (WM_SETREDRAW), and how often it was switched.
STANDIN_API bool RedrawOn(winsys::Window control);
// The control's text (UTF-16, CR paragraph ends).
STANDIN_API std::u16string Text(winsys::Window control);
// One description per run of equal formats: "<text in UTF-8>|face,twips,BIUSPL,colour": BIUSPL
// six 0/1 digits (bold, italic, underline, strike-out, protected, link), colour "auto" or
// RRGGBB in hex.
STANDIN_API std::vector<std::string> Runs(winsys::Window control);
// Knobs: the text length asked by EM_GETTEXTLENGTHEX answers E_INVALIDARG; Ctrl+C typed
// does nothing.
STANDIN_API void SetLengthFails(winsys::Window control, bool fails);
STANDIN_API void SetIgnoresCopyKey(winsys::Window control, bool ignores);

}  // namespace richedit::test
