// Rich edit controls: the window classes "RichEdit20W" (text in UTF-16) and "RichEdit20A"
// (text in Windows-1252), registered for every thread of the process when this library is
// loaded (RegisterRichEditClasses registers them again after they were unregistered).
//
// A control holds UTF-16 text in which a paragraph ends with one CR (one position), and a
// character format per position: face, size, bold, italic, underline, strike-out,
// protection, link, colour (or automatic colour), character set, pitch and family, vertical
// offset and weight. Positions count UTF-16 units. Messages: WM_SETTEXT, WM_GETTEXT and
// WM_GETTEXTLENGTH (CR LF paragraph ends, as the platform's control gives them), the
// selection (EM_GETSEL, EM_SETSEL, EM_EXGETSEL, EM_EXSETSEL), EM_REPLACESEL, EM_SETTEXTEX,
// EM_GETTEXTEX, EM_GETTEXTRANGE, EM_GETTEXTLENGTHEX, EM_GETMODIFY and EM_SETMODIFY, the text
// limit (32767 units until EM_EXLIMITTEXT; longer insertions are cut), char formats
// (EM_GETCHARFORMAT, EM_SETCHARFORMAT), EM_STREAMIN and EM_STREAMOUT (plain text in Windows-
// 1252, UTF-8 or UTF-16, or RTF; whole text or selection; through the caller's callback in
// blocks), WM_CUT, WM_COPY ("Rich Text Format", CF_UNICODETEXT, CF_TEXT), WM_PASTE (the first
// of "Rich Text Format", CF_UNICODETEXT, CF_TEXT), WM_CLEAR, WM_SETREDRAW, and the keys a user
// types (characters, Backspace, Delete, Ctrl+A/C/X/V). Plain text streamed in reads CR LF,
// LF and CR as paragraph ends; streamed out, a paragraph ends with CR LF.
// A control is used on the thread that created it.
#pragma once
#include <cstdint>

#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace richedit {

inline constexpr char kClassW[] = "RichEdit20W";
inline constexpr char kClassA[] = "RichEdit20A";
// Answers whether both classes are registered.
STANDIN_API bool RegisterRichEditClasses();

// ---- messages ----
inline constexpr uint32_t EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETMODIFY = 0x00B8,
                          EM_SETMODIFY = 0x00B9, EM_REPLACESEL = 0x00C2, EM_LIMITTEXT = 0x00C5,
                          EM_EXGETSEL = 0x0434, EM_EXLIMITTEXT = 0x0435, EM_EXSETSEL = 0x0437,
                          EM_GETCHARFORMAT = 0x043A, EM_GETEVENTMASK = 0x043B,
                          EM_HIDESELECTION = 0x043F, EM_SETCHARFORMAT = 0x0444,
                          EM_SETEVENTMASK = 0x0445, EM_SETTARGETDEVICE = 0x0448,
                          EM_STREAMIN = 0x0449, EM_STREAMOUT = 0x044A, EM_GETTEXTRANGE = 0x044B,
                          EM_GETTEXTEX = 0x045E, EM_GETTEXTLENGTHEX = 0x045F, EM_SETTEXTEX = 0x0461;

// ---- styles ----
inline constexpr uint32_t ES_LEFT = 0x0, ES_MULTILINE = 0x4, ES_AUTOVSCROLL = 0x40,
                          ES_AUTOHSCROLL = 0x80, ES_NOHIDESEL = 0x100, ES_READONLY = 0x800,
                          ES_WANTRETURN = 0x1000;

// ---- char formats ----
inline constexpr uint32_t CFM_BOLD = 0x1, CFM_ITALIC = 0x2, CFM_UNDERLINE = 0x4,
                          CFM_STRIKEOUT = 0x8, CFM_PROTECTED = 0x10, CFM_LINK = 0x20,
                          CFM_WEIGHT = 0x00400000, CFM_CHARSET = 0x08000000,
                          CFM_OFFSET = 0x10000000, CFM_FACE = 0x20000000, CFM_COLOR = 0x40000000,
                          CFM_SIZE = 0x80000000;
inline constexpr uint32_t CFE_BOLD = 0x1, CFE_ITALIC = 0x2, CFE_UNDERLINE = 0x4,
                          CFE_STRIKEOUT = 0x8, CFE_PROTECTED = 0x10, CFE_LINK = 0x20,
                          CFE_AUTOCOLOR = 0x40000000;
inline constexpr uint32_t SCF_DEFAULT = 0x0, SCF_SELECTION = 0x1, SCF_WORD = 0x2, SCF_ALL = 0x4;
inline constexpr int kLfFaceSize = 32;

struct CharFormatW {
  uint32_t cbSize = sizeof(CharFormatW);
  uint32_t dwMask = 0;
  uint32_t dwEffects = 0;
  int32_t yHeight = 0;  // twips
  int32_t yOffset = 0;
  uint32_t crTextColor = 0;  // 0x00BBGGRR
  uint8_t bCharSet = 0;
  uint8_t bPitchAndFamily = 0;
  char16_t szFaceName[kLfFaceSize] = {};
};
struct CharFormat2W : CharFormatW {
  CharFormat2W() { cbSize = sizeof(CharFormat2W); }
  uint16_t wWeight = 0;
  int16_t sSpacing = 0;
  uint32_t crBackColor = 0;
  uint32_t lcid = 0;
  uint32_t dwCookie = 0;
  int16_t sStyle = 0;
  uint16_t wKerning = 0;
  uint8_t bUnderlineType = 0;
  uint8_t bAnimation = 0;
  uint8_t bRevAuthor = 0;
  uint8_t bUnderlineColor = 0;
};
// The A class's form: the face in Windows-1252.
struct CharFormatA {
  uint32_t cbSize = sizeof(CharFormatA);
  uint32_t dwMask = 0;
  uint32_t dwEffects = 0;
  int32_t yHeight = 0;
  int32_t yOffset = 0;
  uint32_t crTextColor = 0;
  uint8_t bCharSet = 0;
  uint8_t bPitchAndFamily = 0;
  char szFaceName[kLfFaceSize] = {};
};

// ---- ranges and text ----
struct CharRange {
  int32_t cpMin = 0;
  int32_t cpMax = 0;  // -1: the end
};
// EM_GETTEXTRANGE: the W class writes UTF-16 units, the A class Windows-1252 bytes, then a
// terminating zero; answers the count without it.
struct TextRange {
  CharRange chrg;
  void* lpstrText = nullptr;
};
inline constexpr uint32_t ST_DEFAULT = 0x0, ST_KEEPUNDO = 0x1, ST_SELECTION = 0x2;
inline constexpr uint32_t kCodePageUtf16 = 1200, kCodePage1252 = 1252, kCodePageUtf8 = 65001;
// EM_SETTEXTEX: lParam the text, in UTF-16 for code page 1200, else in the code page (0: the
// class's own).
struct SetTextEx {
  uint32_t flags = 0;
  uint32_t codepage = 0;
};
inline constexpr uint32_t GT_DEFAULT = 0x0, GT_USECRLF = 0x1, GT_SELECTION = 0x2;
struct GetTextEx {
  uint32_t cb = 0;  // bytes of the buffer
  uint32_t flags = 0;
  uint32_t codepage = 0;
  const char* lpDefaultChar = nullptr;
  int32_t* lpUsedDefChar = nullptr;
};
inline constexpr uint32_t GTL_DEFAULT = 0x0, GTL_USECRLF = 0x1, GTL_PRECISE = 0x2, GTL_CLOSE = 0x4,
                          GTL_NUMCHARS = 0x8, GTL_NUMBYTES = 0x10;
struct GetTextLengthEx {
  uint32_t flags = 0;
  uint32_t codepage = 0;
};
inline constexpr intptr_t kEInvalidArg = static_cast<int32_t>(0x80070057);

// ---- streams ----
inline constexpr uint32_t SF_TEXT = 0x1, SF_RTF = 0x2, SF_UNICODE = 0x10, SF_USECODEPAGE = 0x20,
                          SFF_PLAINRTF = 0x4000, SFF_SELECTION = 0x8000;
// The callback fills (stream-in) or takes (stream-out) up to cb bytes and reports the count
// through pcb; a non-zero answer stops the stream and lands in dwError.
using EditStreamCallback = uint32_t (*)(uintptr_t cookie, uint8_t* buffer, int32_t cb,
                                        int32_t* pcb);
struct EditStream {
  uintptr_t dwCookie = 0;
  uint32_t dwError = 0;
  EditStreamCallback pfnCallback = nullptr;
};

}  // namespace richedit
