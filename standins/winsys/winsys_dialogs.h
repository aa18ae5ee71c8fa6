// The system's common dialogs (open, save, font, colour), screen fonts and cursors.
//
// The dialogs are real modal dialogs on the calling thread: what the thread's queue holds
// (relayed requests, timers) keeps running while they are shown. Their user is the test
// API (SetDialogAnswerer in winsys_test.h acts on the dialog, with the helpers below), or
// an answer queued for the process on the desktop (brevdesk answer-file, answer-font,
// answer-colour). When nobody answers, the user closes the dialog (Cancel).
//
// File names are UTF-16 in the records; the name field of a file dialog holds UTF-8. The
// screen has 96 dots per inch. Any thread; a dialog belongs to the thread that shows it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "standins/standin_export.h"
#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_types.h"

namespace winsys {

// ---- file dialogs ----
inline constexpr uint32_t OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4,
                          OFN_ENABLEHOOK = 0x20, OFN_PATHMUSTEXIST = 0x800,
                          OFN_FILEMUSTEXIST = 0x1000, OFN_CREATEPROMPT = 0x2000,
                          OFN_EXPLORER = 0x80000, OFN_DONTADDTORECENT = 0x02000000;

struct OpenFileName {
  uint32_t structSize = sizeof(OpenFileName);
  Window owner = 0;
  Instance instance = nullptr;
  // Pairs of description and pattern ("Texte (*.txt)", "*.txt"), each ending with a zero,
  // the list ending with a second zero.
  const char16_t* filter = nullptr;
  uint32_t filterIndex = 0;  // 1-based; in: the type shown first, out: the type chosen
  char16_t* file = nullptr;  // in: the proposed name; out: the chosen full path
  uint32_t maxFile = 0;      // units of `file`
  const char16_t* initialDir = nullptr;
  const char16_t* title = nullptr;
  uint32_t flags = 0;
  uint16_t fileOffset = 0;     // out: where the last component starts in `file`
  uint16_t fileExtension = 0;  // out: where its extension starts (0: none)
  const char16_t* defExt = nullptr;
  LParam custData = 0;
  // With OFN_ENABLEHOOK: called for the dialog window itself with WM_INITDIALOG (lParam this
  // record) and WM_NOTIFY (lParam a FileDialogNotify), before the dialog's own handling.
  DialogProc hook = nullptr;
};

// WM_NOTIFY to a file dialog's hook.
struct NotifyHeader {
  Window from = 0;
  uintptr_t idFrom = 0;
  uint32_t code = 0;
};
struct FileDialogNotify {
  NotifyHeader hdr;
  OpenFileName* ofn = nullptr;
  char16_t* file = nullptr;
};
inline constexpr uint32_t CDN_INITDONE = static_cast<uint32_t>(-601),
                          CDN_TYPECHANGE = static_cast<uint32_t>(-607);

// Messages a hook sends to the dialog: the name field's text (wParam buffer units, lParam a
// char16_t buffer; answers the units needed, zero included) and a control's text (wParam the
// control id, lParam zero-terminated UTF-16).
inline constexpr uint32_t CDM_GETSPEC = WM_USER + 100, CDM_SETCONTROLTEXT = WM_USER + 104;
// Controls of a file dialog: the name field and the type list.
inline constexpr int kFileNameField = 0x480, kFileTypeList = 0x470;
// The type list's messages and notification.
inline constexpr uint32_t CB_ADDSTRING = 0x0143, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147,
                          CB_SETCURSEL = 0x014E;
inline constexpr uint32_t CBN_SELCHANGE = 1;
inline constexpr LResult CB_ERR = -1;

// true when the user chose a name (filled into ofn). false when cancelled or failed:
// CommDlgExtendedError tells which (0 cancelled).
STANDIN_API bool GetOpenFileName(OpenFileName* ofn);
STANDIN_API bool GetSaveFileName(OpenFileName* ofn);

// ---- fonts ----
inline constexpr int kLogFontFaceSize = 32;
struct LogFont {
  int32_t height = 0;  // pixels; negative: the character height without internal leading
  int32_t width = 0;
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;  // 400 normal, 700 bold
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  char16_t faceName[kLogFontFaceSize] = {};
};
inline constexpr int OBJ_FONT = 6;
inline constexpr int LOGPIXELSX = 88, LOGPIXELSY = 90;
inline constexpr int kScreenDpi = 96;
// A font object (deleted with DeleteObject; GetObject gives its LogFont back).
STANDIN_API GdiObject CreateFontIndirect(const LogFont* font);
// LOGPIXELSX/Y: 96 for any DC (0 for a null one); 0 for other indexes.
STANDIN_API int GetDeviceCaps(Dc dc, int index);
// The faces the screen knows (what a dialog asking for an existing font accepts).
STANDIN_API std::vector<std::u16string> ScreenFontFaces();

inline constexpr uint32_t CF_SCREENFONTS = 0x1, CF_INITTOLOGFONTSTRUCT = 0x40, CF_EFFECTS = 0x100,
                          CF_FORCEFONTEXIST = 0x10000, CF_NOFACESEL = 0x80000,
                          CF_NOSIZESEL = 0x200000;
struct ChooseFontInfo {
  uint32_t structSize = sizeof(ChooseFontInfo);
  Window owner = 0;
  Dc dc = 0;
  LogFont* logFont = nullptr;  // in (CF_INITTOLOGFONTSTRUCT) and out
  int32_t pointSize = 0;       // out: tenths of a point
  uint32_t flags = 0;
  uint32_t colors = 0;  // with CF_EFFECTS
  LParam custData = 0;
  DialogProc hook = nullptr;
};
// Controls of the font dialog: face and size fields (size in points, "10.5" allowed), and
// the check boxes.
inline constexpr int kFontFaceField = 0x470, kFontSizeField = 0x472, kFontBoldBox = 0x401,
                     kFontItalicBox = 0x402, kFontStrikeBox = 0x410, kFontUnderlineBox = 0x411;
STANDIN_API bool ChooseFont(ChooseFontInfo* cf);

// ---- colours ----
inline constexpr uint32_t CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2;
struct ChooseColorInfo {
  uint32_t structSize = sizeof(ChooseColorInfo);
  Window owner = 0;
  Instance instance = nullptr;
  uint32_t result = 0;               // 0x00BBGGRR, in with CC_RGBINIT, out
  uint32_t* customColors = nullptr;  // 16 colours, kept by the caller
  uint32_t flags = 0;
  LParam custData = 0;
  DialogProc hook = nullptr;
};
// Red, green and blue fields (0-255), and the button that stores the colour in the next
// custom colour.
inline constexpr int kColorRedField = 0x2C2, kColorGreenField = 0x2C3, kColorBlueField = 0x2C4,
                     kColorAddCustom = 0x2C8;
STANDIN_API bool ChooseColor(ChooseColorInfo* cc);

// Why the last common dialog of the thread answered false: 0 cancelled by the user.
inline constexpr uint32_t CDERR_STRUCTSIZE = 0x0001, CDERR_INITIALIZATION = 0x0002,
                          CDERR_DIALOGFAILURE = 0xFFFF, FNERR_INVALIDFILENAME = 0x3002,
                          FNERR_BUFFERTOOSMALL = 0x3003;
STANDIN_API uint32_t CommDlgExtendedError();

// ---- cursors ----
inline constexpr uint32_t IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514;
using Cursor = uintptr_t;  // 0: none
// The system cursors (module null); 0 for anything else.
STANDIN_API Cursor LoadCursor(Instance module, uint32_t id);
// The process's cursor; answers the previous one.
STANDIN_API Cursor SetCursor(Cursor cursor);
STANDIN_API Cursor GetCursor();

namespace test {
// The user picks a type in a file dialog's list (1-based): the list changes and tells the
// dialog, as a click would.
STANDIN_API void ChooseFileType(Window dialog, uint32_t index);
// The user types a name (UTF-8) into a file dialog's name field.
STANDIN_API void TypeFileName(Window dialog, const std::string& utf8);
// The text of a dialog's field (UTF-8 for a file dialog's name).
STANDIN_API std::string FieldText(Window dialog, int id);
// Every cursor set so far, in order.
STANDIN_API std::vector<Cursor> CursorHistory();
}  // namespace test

}  // namespace winsys
