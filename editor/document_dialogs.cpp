// Dialogs, default font and wait cursor of document windows (see document_dialogs.h).
#include "editor/document_dialogs.h"

#include <algorithm>
#include <vector>

#include "editor/document_files.h"
#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "platform/text/text_convert.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"
#include "standins/winsys/winsys_dialogs.h"

using namespace winsys;

namespace {

// Size in UTF-16 units, terminator included, of every file-name buffer here: CopyName keeps at
// most 1023 units, and the hook leaves the name field alone when the dialog says it needs more
// than this.
constexpr int32_t kNameUnits = 1024;
constexpr int32_t kDefaultPoints = 12;
constexpr char16_t kDefaultFace[] = u"Times New Roman";

// Zero until ED_CreateDefaultFont makes the font, and zero again after ED_ReleaseDefaultFont;
// CreateEditor gives the font to each new editor only when it is nonzero.
GdiObject g_defaultFont = 0;
// The colour dialog's sixteen custom colours, kept between calls so colours the user defined in
// one dialog are offered again in the next.
uint32_t g_customColours[16] = {};

// A UTF-8 byte never gives more than one UTF-16 unit, so size plus one for the terminator always
// fits; the result ends at the first zero unit.
std::u16string Utf16(const std::string& utf8) {
  std::vector<char16_t> out(utf8.size() + 1);
  TXT_Utf8ToUtf16Z(utf8.c_str(), out.data(), static_cast<int32_t>(out.size()));
  return out.data();
}

// A null text gives an empty string. Three bytes per unit always fits: a unit below 0x800 needs at
// most two, any other unit three, and a surrogate pair needs four bytes for its two units.
std::string Utf8(const char16_t* text) {
  std::u16string s = text ? text : u"";
  std::vector<char> out(s.size() * 3 + 1);
  TXT_Utf16ToUtf8Z(s.c_str(), out.data(), static_cast<int32_t>(out.size()));
  return out.data();
}

// The character format of the editor's selection.
richedit::CharFormat2W SelectionFormat(Window editor) {
  richedit::CharFormat2W format;
  // The control fills the structure for the current selection; both the font dialog and the colour
  // dialog start from this copy.
  SendMessage(editor, richedit::EM_GETCHARFORMAT, richedit::SCF_SELECTION,
              reinterpret_cast<LParam>(&format));
  return format;
}

// String 8 holds the pairs separated by zeros; the list ends with two.
std::u16string FilterList() {
  // Trailing zeros of the resource are dropped and exactly two are put back, so "Rich
  // text\0*.rtf\0\0\0" and "Rich text\0*.rtf" both end as the pair followed by two zero units.
  std::string raw = ED_LoadString(kStrFilters);
  while (!raw.empty() && raw.back() == '\0') raw.pop_back();
  std::u16string list = Cp1252ToUtf16(raw);
  list.push_back(u'\0');
  list.push_back(u'\0');
  return list;
}

// out must hold kNameUnits units; a 2000-unit name keeps its first 1023 units and is always
// terminated.
void CopyName(const std::u16string& name, char16_t* out) {
  size_t n = std::min<size_t>(name.size(), kNameUnits - 1);
  std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
}

// Keeps the dialog's size, and leaves it where it is when either rectangle cannot be read. A
// 600-pixel-wide dialog on a desktop running from 0 to 1920 gets its left edge at (1920 - 600) / 2
// = 660.
void CentreOnDesktop(Window dialog) {
  Rect desk, r;
  if (!GetWindowRect(GetDesktopWindow(), &desk) || !GetWindowRect(dialog, &r)) return;
  int32_t cx = r.right - r.left, cy = r.bottom - r.top;
  MoveWindow(dialog, desk.left + (desk.right - desk.left - cx) / 2,
             desk.top + (desk.bottom - desk.top - cy) / 2, cx, cy, true);
}

}  // namespace

intptr_t ED_FileDialogHook(Window dialog, uint32_t msg, WParam, LParam lp) {
  if (msg == WM_INITDIALOG) {
    CentreOnDesktop(dialog);
    return 0;
  }
  // Only a change of type in the save dialog does anything; custData tells it apart from the open
  // dialog, which uses the same hook.
  if (msg != WM_NOTIFY || lp == 0) return 0;
  const auto* n = reinterpret_cast<const FileDialogNotify*>(lp);
  if (n->hdr.code != CDN_TYPECHANGE || n->ofn == nullptr || n->ofn->custData != kSaveDialogData)
    return 0;
  char16_t spec[kNameUnits] = {};
  LResult need = SendMessage(dialog, CDM_GETSPEC, kNameUnits, reinterpret_cast<LParam>(spec));
  // CDM_GETSPEC answers the number of units the name needs; an answer that is not positive or does
  // not fit the buffer leaves the field as typed.
  if (need <= 0 || need > kNameUnits) return 0;
  std::string name = Utf8(spec);
  // The new type's extension goes on the name: with "notes.txt" typed and the first type chosen,
  // the field becomes "notes.rtf". A blank name or an unknown index leaves the field untouched.
  if (!ED_ApplyExtension(&name, static_cast<int32_t>(n->ofn->filterIndex))) return 0;
  std::u16string wide = Utf16(name);
  SendMessage(dialog, CDM_SETCONTROLTEXT, kFileNameField, reinterpret_cast<LParam>(wide.c_str()));
  return 0;
}

std::string ED_AskOpenFile() {
  std::u16string filters = FilterList();
  std::u16string title = Cp1252ToUtf16(ED_LoadString(kStrOpenTitle));
  char16_t name[kNameUnits] = {};
  OpenFileName ofn;
  ofn.filter = filters.c_str();
  ofn.filterIndex = 1;
  ofn.file = name;
  ofn.maxFile = kNameUnits;
  ofn.title = title.c_str();
  ofn.flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK;
  ofn.hook = ED_FileDialogHook;
  ofn.custData = kOpenDialogData;
  if (!GetOpenFileName(&ofn)) return "";
  return Utf8(name);
}

int32_t ED_SaveDocumentAs(Window w) {
  AppDocument* d = ED_Document(w);
  if (!d) return kSaveFailed;
  std::u16string filters = FilterList();
  char16_t name[kNameUnits] = {};
  // An unnamed document is offered its window title with ".rtf", whatever its format.
  if (!d->path.empty()) {
    CopyName(Utf16(d->path), name);
  } else {
    std::string title = WindowTextOf(w);
    ED_ApplyExtension(&title, 1);
    CopyName(Cp1252ToUtf16(title), name);
  }
  OpenFileName ofn;
  ofn.owner = w;
  ofn.filter = filters.c_str();
  ofn.filterIndex = d->format == kFormatText ? 2 : 1;
  ofn.file = name;
  ofn.maxFile = kNameUnits;
  ofn.flags =
      OFN_OVERWRITEPROMPT | OFN_CREATEPROMPT | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_DONTADDTORECENT;
  ofn.hook = ED_FileDialogHook;
  ofn.custData = kSaveDialogData;
  // Failed until the write succeeds, so each early exit below reports failure unless the user
  // cancelled.
  d->saveStatus = kSaveFailed;
  const bool chosen = GetSaveFileName(&ofn);
  // A false result with no extended error means the user dismissed the dialog; any other false
  // result is a failure of the dialog.
  const bool cancelled = !chosen && CommDlgExtendedError() == 0;
  // Relayed requests run inside the dialog: the window may have gone meanwhile.
  if (ED_Document(w) != d) return cancelled ? kSaveCancelled : kSaveFailed;
  if (!chosen) {
    if (cancelled) d->saveStatus = kSaveCancelled;
    return d->saveStatus;
  }
  std::string path = Utf8(name);
  const int32_t index = static_cast<int32_t>(ofn.filterIndex);
  // The extension is applied again after the dialog so the path agrees with the chosen type; type
  // 1 writes RTF, any other type plain text.
  ED_ApplyExtension(&path, index);
  const DocumentWriteResult r =
      ED_WriteDocumentFile(w, path, index == 1 ? kFormatRtf : kFormatText, false);
  if (ED_Written(r)) {
    // The modified flag is cleared only after a successful write, so after a failed save the close
    // prompt still asks.
    SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 0, 0);
    SetWindowText(w, ED_TitleForPath(path).c_str());
    d->saveStatus = kSaveDone;
    if (r == kWriteDoneWithoutAcl) ED_ReportSavedWithoutAcl(path);
  }
  return d->saveStatus;
}

void ED_ChooseSelectionFont(Window w) {
  AppDocument* d = ED_Document(w);
  if (!d) return;
  const Window editor = d->visibleEditor;
  const richedit::CharFormat2W now = SelectionFormat(editor);
  LogFont lf;
  std::copy(std::begin(now.szFaceName), std::end(now.szFaceName) - 1, lf.faceName);
  // Twips to pixels at the screen's resolution.
  lf.height = -(now.yHeight * kScreenDpi / 1440);
  lf.weight = (now.dwEffects & richedit::CFE_BOLD) ? 700 : 400;
  lf.italic = (now.dwEffects & richedit::CFE_ITALIC) ? 1 : 0;
  lf.underline = (now.dwEffects & richedit::CFE_UNDERLINE) ? 1 : 0;
  lf.strikeOut = (now.dwEffects & richedit::CFE_STRIKEOUT) ? 1 : 0;
  lf.charSet = now.bCharSet;
  lf.pitchAndFamily = now.bPitchAndFamily;
  ChooseFontInfo cf;
  cf.owner = w;
  cf.logFont = &lf;
  cf.flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_FORCEFONTEXIST;
  // An empty face name or a zero height leaves that part of the dialog with nothing preselected.
  if (now.szFaceName[0] == 0) cf.flags |= CF_NOFACESEL;
  if (now.yHeight == 0) cf.flags |= CF_NOSIZESEL;
  const bool chosen = ChooseFont(&cf);
  // The window may have gone while the dialog was open; then the editor is not touched.
  if (ED_Document(w) != d) return;
  if (chosen) {
    richedit::CharFormat2W f;
    // Offset, protected and link are in the mask while yOffset is 0 and their effect bits are
    // clear, so applying a chosen font also clears those attributes on the selection.
    f.dwMask = richedit::CFM_FACE | richedit::CFM_SIZE | richedit::CFM_BOLD | richedit::CFM_ITALIC |
               richedit::CFM_UNDERLINE | richedit::CFM_STRIKEOUT | richedit::CFM_CHARSET |
               richedit::CFM_OFFSET | richedit::CFM_PROTECTED | richedit::CFM_LINK;
    std::copy(std::begin(lf.faceName), std::end(lf.faceName), f.szFaceName);
    f.szFaceName[richedit::kLfFaceSize - 1] = 0;
    f.yHeight = cf.pointSize * 2;  // tenths of a point to twips
    f.dwEffects =
        (lf.weight > 699 ? richedit::CFE_BOLD : 0) | (lf.italic ? richedit::CFE_ITALIC : 0) |
        (lf.underline ? richedit::CFE_UNDERLINE : 0) | (lf.strikeOut ? richedit::CFE_STRIKEOUT : 0);
    f.bCharSet = lf.charSet;
    f.bPitchAndFamily = lf.pitchAndFamily;
    f.yOffset = 0;
    SendMessage(editor, richedit::EM_SETCHARFORMAT, richedit::SCF_SELECTION,
                reinterpret_cast<LParam>(&f));
  }
  SetFocus(editor);
}

void ED_ChooseSelectionColour(Window w) {
  AppDocument* d = ED_Document(w);
  if (!d) return;
  const Window editor = d->visibleEditor;
  const richedit::CharFormat2W now = SelectionFormat(editor);
  ChooseColorInfo cc;
  cc.owner = w;
  // CC_RGBINIT makes the dialog open on the selection's current colour.
  cc.result = now.crTextColor;
  cc.customColors = g_customColours;
  cc.flags = CC_RGBINIT | CC_FULLOPEN;
  const bool chosen = ChooseColor(&cc);
  if (ED_Document(w) != d) return;
  if (chosen) {
    richedit::CharFormat2W f;
    // Only the colour is in the mask, so the selection keeps all its other attributes.
    f.dwMask = richedit::CFM_COLOR;
    f.crTextColor = cc.result;
    SendMessage(editor, richedit::EM_SETCHARFORMAT, richedit::SCF_SELECTION,
                reinterpret_cast<LParam>(&f));
  }
  SetFocus(editor);
}

GdiObject ED_CreateDefaultFont() {
  // The font is made only once: later calls return the same handle until ED_ReleaseDefaultFont.
  if (g_defaultFont) return g_defaultFont;
  LogFont lf;
  Dc screen = GetDC(0);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(0, screen);
  // A failed query falls back on kScreenDpi. 12 points at 96 pixels per inch gives -(12 * 96 / 72)
  // = -16; at 120 it gives -20.
  if (dpi <= 0) dpi = kScreenDpi;
  lf.height = -(kDefaultPoints * dpi / 72);
  std::copy(std::begin(kDefaultFace), std::end(kDefaultFace), lf.faceName);
  g_defaultFont = CreateFontIndirect(&lf);
  return g_defaultFont;
}

GdiObject ED_DefaultFont() { return g_defaultFont; }

void ED_ReleaseDefaultFont() {
  if (g_defaultFont) DeleteObject(g_defaultFont);
  // Reset to zero so ED_DefaultFont never returns the deleted handle and a later create makes a
  // new font.
  g_defaultFont = 0;
}

WaitCursor::WaitCursor(Window w) : shown_(IsWindowVisible(w)) {
  // previous_ holds the cursor that SetCursor replaced; a window hidden at construction gets no
  // wait cursor, and nothing is restored afterwards.
  if (shown_) previous_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

WaitCursor::~WaitCursor() {
  if (shown_) SetCursor(previous_);
}
