// The common dialogs (see winsys_dialogs.h): file, font and colour dialogs built from the
// window system's own controls, run as modal dialogs, answered by tests or the desktop.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "standins/winsys/desktop_user.h"
#include "standins/winsys/font_objects.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_codepage.h"
#include "standins/winsys/winsys_dialogs.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace {

// Per-thread error that CommDlgExtendedError reports. TakeRequest clears it at the start of each
// request, so a request that succeeds leaves 0.
thread_local uint32_t t_lastError = 0;

constexpr char kTypeListClass[] = "ComboBox";

// A high surrogate followed by a low one joins into one code point, and a lone surrogate becomes
// U+FFFD. For example, D83D DE00 gives 0x1F600, which is written as F0 9F 98 80.
std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string ToUtf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    // n is the number of continuation bytes the lead byte announces. A stray continuation byte, or
    // a byte of 0xF8 or above, gives -1.
    int n = b < 0x80             ? 0
            : (b & 0xE0) == 0xC0 ? 1
            : (b & 0xF0) == 0xE0 ? 2
            : (b & 0xF8) == 0xF0 ? 3
                                 : -1;
    // The whole sequence must lie inside the string before its continuation bytes are read.
    bool ok = n >= 0 && i + static_cast<size_t>(n) < s.size();
    // 0x3F >> n keeps only the payload bits of the lead byte: 0x1F for n=1, 0x0F for n=2, 0x07 for
    // n=3.
    uint32_t c = n <= 0 ? b : (b & (0x3F >> n));
    for (int k = 1; ok && k <= n; ++k) {
      uint8_t t = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    // A bad sequence yields one U+FFFD and skips only the lead byte, so the bytes after it are
    // read again as leads of their own.
    if (!ok) {
      out.push_back(u'\xFFFD');
      ++i;
      continue;
    }
    i += static_cast<size_t>(n) + 1;
    // Code points above U+FFFF are split into a surrogate pair, for example 0x1F600 gives D83D
    // DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// A null pointer gives an empty string rather than being dereferenced.
std::u16string Units(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// lo fills the low 16 bits and hi the bits above, the way WM_COMMAND carries a control id and a
// notification code.
WParam MakeWParam(uint32_t lo, uint32_t hi) {
  return static_cast<WParam>((lo & 0xFFFF) | (hi << 16));
}

// ---- the type list: items and a selection per window ----
struct TypeList {
  std::vector<std::u16string> items;
  // -1 means no item is selected.
  int selected = -1;
};
std::mutex g_listsMu;
// The map is allocated once and never deleted, so it stays usable however late windows are
// destroyed.
std::map<Window, TypeList>& Lists() {
  static auto* lists = new std::map<Window, TypeList>;
  return *lists;
}

// Every message locks the map. operator[] creates an entry the first time a window is touched, and
// WM_DESTROY removes it before the default handling runs.
LResult TypeListProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  std::lock_guard<std::mutex> hold(g_listsMu);
  switch (msg) {
    case CB_ADDSTRING: {
      auto& l = Lists()[w];
      l.items.push_back(Units(reinterpret_cast<const char16_t*>(lp)));
      // The answer is the zero-based index of the added item.
      return static_cast<LResult>(l.items.size() - 1);
    }
    case CB_GETCOUNT: return static_cast<LResult>(Lists()[w].items.size());
    case CB_GETCURSEL: return Lists()[w].selected;
    case CB_SETCURSEL: {
      auto& l = Lists()[w];
      // An index that is negative as a signed value, or past the last item, clears the selection
      // and answers CB_ERR. ChooseFileType depends on that CB_ERR to skip the change notification.
      if (static_cast<intptr_t>(wp) < 0 || wp >= l.items.size()) {
        l.selected = -1;
        return CB_ERR;
      }
      l.selected = static_cast<int>(wp);
      return l.selected;
    }
    case WM_DESTROY: Lists().erase(w); break;
    default: break;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// RunFileDialog calls this before building its template. Registration happens once per process,
// and CS_GLOBALCLASS lets the dialog's "ComboBox" control find the class.
void RegisterTypeList() {
  static std::once_flag once;
  std::call_once(once, [] {
    WndClass wc;
    wc.style = CS_GLOBALCLASS;
    wc.proc = TypeListProc;
    wc.className = kTypeListClass;
    RegisterClass(wc);
  });
}

// Every control sits at x=10 and is 200 wide and 14 high, so only y and the style differ. An id of
// -1 becomes 0xFFFFFFFF after the cast.
DialogControl Control(const char* cls, const std::string& text, int id, int16_t y,
                      uint32_t style = WS_TABSTOP) {
  DialogControl c;
  c.className = cls;
  c.text = text;
  c.id = static_cast<uint32_t>(id);
  c.style = style;
  c.x = 10;
  c.y = y;
  c.cx = 200;
  c.cy = 14;
  return c;
}

// OK at x=10 and Cancel at x=70, each 50 wide, share one row.
void AddOkCancel(DialogTemplate* tpl, int16_t y) {
  DialogControl ok = Control("Button", "OK", IDOK, y);
  DialogControl cancel = Control("Button", "Annuler", IDCANCEL, y);
  ok.cx = cancel.cx = 50;
  cancel.x = 70;
  tpl->controls.push_back(ok);
  tpl->controls.push_back(cancel);
}

// Clears the last error and refuses (CDERR_STRUCTSIZE) a request that does not name its own
// size.
template <class Info>
bool TakeRequest(const Info* info) {
  t_lastError = 0;
  // The caller must set structSize to exactly sizeof the request type; a null request fails the
  // same way.
  if (info != nullptr && info->structSize == sizeof(Info)) return true;
  t_lastError = CDERR_STRUCTSIZE;
  return false;
}

// A common dialog's frame: a captioned pop-up 220 units wide.
DialogTemplate DialogFrame(std::string caption, int16_t cy) {
  DialogTemplate tpl;
  tpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  tpl.caption = std::move(caption);
  tpl.cx = 220;
  tpl.cy = cy;
  return tpl;
}

// Runs a common dialog: the test's answerer, else one queued answer of the kind applied by
// `apply` (false: the answer could not be used), else the user closes it.
intptr_t RunCommonDialog(const DialogTemplate& tpl, Window owner, DialogProc proc, LParam param,
                         desk::AnswerKind kind,
                         const std::function<void(Window, const std::string&)>& apply) {
  // tried lets each dialog run take at most one queued answer; any later call of the answerer
  // cancels.
  bool tried = false;
  return detail::RunSystemDialog(nullptr, tpl, owner, proc, param, [&](Window d) -> bool {
    std::string answer;
    // When a queued answer is empty, or there is none, the dialog is closed through Cancel, as if
    // the user had closed it.
    if (!tried && desktop::TakeAnswer(kind, &answer) && !answer.empty()) {
      tried = true;
      desktop::Screen("dialog answered: " + tpl.caption);
      apply(d, answer);
      return true;
    }
    tried = true;
    // Cancel goes through the dialog procedure as a BN_CLICKED WM_COMMAND from the Cancel button,
    // the same way a real click arrives.
    SendMessage(d, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
                static_cast<LParam>(GetDlgItem(d, IDCANCEL)));
    return true;
  });
}

bool Ask(Window dialog, const std::string& text) {
  // True only when the user answers Yes.
  return MessageBox(dialog, text.c_str(), "Confirmer", MB_YESNO | MB_ICONWARNING) == IDYES;
}

void Tell(Window dialog, const std::string& text) {
  MessageBox(dialog, text.c_str(), "Erreur", MB_OK | MB_ICONWARNING);
}

// ---- file dialogs ----
struct FileDialog {
  // The caller's request; the dialog reads its flags and fills in its file buffer.
  OpenFileName* ofn = nullptr;
  bool save = false;
  // Filter patterns in list order, so index i matches filterIndex i+1.
  std::vector<std::u16string> patterns;
};

// Null until WM_INITDIALOG stores the state under DWLP_USER.
FileDialog* FileState(Window d) {
  return reinterpret_cast<FileDialog*>(GetWindowLongPtr(d, DWLP_USER));
}

void Notify(Window d, FileDialog* f, uint32_t code) {
  // Only a hook enabled by OFN_ENABLEHOOK hears notifications. The notification lives on the stack
  // and is only valid during the call.
  if (!(f->ofn->flags & OFN_ENABLEHOOK) || f->ofn->hook == nullptr) return;
  FileDialogNotify n;
  n.hdr = NotifyHeader{d, 0, code};
  n.ofn = f->ofn;
  n.file = f->ofn->file;
  f->ofn->hook(d, WM_NOTIFY, 0, reinterpret_cast<LParam>(&n));
}

bool Exists(const std::string& path, bool* isDir) {
  struct stat st;
  // isDir is optional and is written only when stat succeeds.
  if (stat(path.c_str(), &st) != 0) return false;
  if (isDir) *isDir = S_ISDIR(st.st_mode);
  return true;
}

// The chosen name as a full path; empty when the field holds none.
std::string FullPath(const FileDialog& f, std::string name) {
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  // The loop above has already trimmed trailing whitespace; here only leading spaces and tabs are
  // dropped, and a field that is all blank gives "".
  size_t lead = name.find_first_not_of(" \t");
  if (lead == std::string::npos) return "";
  name.erase(0, lead);
  // A relative name is joined to initialDir, or else to the current directory, or else to "/". For
  // example, "a" with initialDir "/tmp" gives "/tmp/a".
  if (name[0] != '/') {
    std::string dir = ToUtf8(Units(f.ofn->initialDir));
    if (dir.empty()) {
      char cwd[PATH_MAX];
      dir = getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    if (dir.back() != '/') dir += '/';
    name = dir + name;
  }
  // The path now starts with '/', so a slash is always found.
  size_t slash = name.rfind('/');
  // defExt is added only when there is no dot after the last slash. "/tmp/a" with "txt" becomes
  // "/tmp/a.txt", while "/tmp/a.b" stays as it is. A dot in a folder name does not count.
  if (f.ofn->defExt && f.ofn->defExt[0] && name.find('.', slash) == std::string::npos)
    name += "." + ToUtf8(f.ofn->defExt);
  return name;
}

// OK: checks the name as the flags ask; answers whether the dialog may end with it.
bool AcceptName(Window d, FileDialog* f) {
  std::string path = FullPath(*f, WindowTextOf(GetDlgItem(d, kFileNameField)));
  // An empty name or a trailing slash keeps the dialog open without any message.
  if (path.empty() || path.back() == '/') return false;
  const std::string shown = path.substr(path.rfind('/') + 1);
  bool isDir = false;
  const bool exists = Exists(path, &isDir);
  if (exists && isDir) {
    Tell(d, shown + "\nCe nom d\xE9signe un dossier.");
    return false;
  }
  // The folder keeps its trailing slash, for example "/tmp/" for "/tmp/a.txt".
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  if ((f->ofn->flags & OFN_PATHMUSTEXIST) && !Exists(folder, nullptr)) {
    Tell(d, shown + "\nLe chemin n'existe pas.");
    return false;
  }
  // The must-exist check applies only to Open.
  if (!f->save && (f->ofn->flags & OFN_FILEMUSTEXIST) && !exists) {
    Tell(d, shown + "\nFichier introuvable.");
    return false;
  }
  // In Save, answering No to the overwrite prompt keeps the dialog open.
  if (f->save && exists && (f->ofn->flags & OFN_OVERWRITEPROMPT) &&
      !Ask(d, shown + " existe d\xE9j\xE0.\nVoulez-vous le remplacer ?"))
    return false;
  // The create prompt applies to both Open and Save whenever the file is missing.
  if (!exists && (f->ofn->flags & OFN_CREATEPROMPT) &&
      !Ask(d, shown + "\nCe fichier n'existe pas.\nVoulez-vous le cr\xE9\x65r ?"))
    return false;
  std::u16string wide = ToUtf16(path);
  OpenFileName* ofn = f->ofn;
  // The buffer needs room for the terminator too. A 300-unit path with maxFile 260 writes 301 into
  // file[0] and 0 into file[1].
  if (ofn->file == nullptr || wide.size() + 1 > ofn->maxFile) {
    // As the platform does: the units needed in the first two units of the buffer.
    if (ofn->file && ofn->maxFile >= 2) {
      ofn->file[0] = static_cast<char16_t>((wide.size() + 1) & 0xFFFF);
      ofn->file[1] = static_cast<char16_t>((wide.size() + 1) >> 16);
    }
    t_lastError = FNERR_BUFFERTOOSMALL;
    // The dialog ends as Cancel, so RunFileDialog returns false and FNERR_BUFFERTOOSMALL stays as
    // the last error.
    EndDialog(d, IDCANCEL);
    return false;
  }
  std::copy(wide.begin(), wide.end(), ofn->file);
  ofn->file[wide.size()] = 0;
  size_t slash = wide.rfind(u'/');
  // For "/tmp/a.txt", fileOffset is 5 and fileExtension is 7. A name with no dot after the last
  // slash gets 0.
  ofn->fileOffset = static_cast<uint16_t>(slash + 1);
  size_t dot = wide.rfind(u'.');
  ofn->fileExtension =
      dot != std::u16string::npos && dot > slash ? static_cast<uint16_t>(dot + 1) : 0;
  return true;
}

// WM_INITDIALOG receives the FileDialog through lp and stores it; every later message reads it
// back through FileState.
intptr_t FileDialogProc(Window d, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_INITDIALOG) {
    auto* f = reinterpret_cast<FileDialog*>(lp);
    SetWindowLongPtr(d, DWLP_USER, lp);
    const char16_t* p = f->ofn->filter;
    // The filter is a run of description/pattern string pairs ending with an empty string.
    // u"Text\0*.txt\0\0" gives one list item, "Text", and one pattern, "*.txt".
    while (p && *p) {
      std::u16string description = p;
      p += description.size() + 1;
      std::u16string pattern = p;
      p += pattern.size() + 1;
      SendDlgItemMessage(d, kFileTypeList, CB_ADDSTRING, 0,
                         reinterpret_cast<LParam>(description.c_str()));
      f->patterns.push_back(pattern);
    }
    if (!f->patterns.empty()) {
      // filterIndex is clamped to 1..count and written back, so 0 becomes 1. The list selection is
      // zero-based, hence index - 1.
      uint32_t index =
          std::clamp<uint32_t>(f->ofn->filterIndex, 1, static_cast<uint32_t>(f->patterns.size()));
      f->ofn->filterIndex = index;
      SendDlgItemMessage(d, kFileTypeList, CB_SETCURSEL, index - 1, 0);
    }
    // The caller's file buffer supplies the initial name.
    SetDlgItemText(d, kFileNameField, ToUtf8(Units(f->ofn->file)).c_str());
    // The hook first gets WM_INITDIALOG with the request, then CDN_INITDONE through Notify.
    if ((f->ofn->flags & OFN_ENABLEHOOK) && f->ofn->hook)
      f->ofn->hook(d, WM_INITDIALOG, 0, reinterpret_cast<LParam>(f->ofn));
    Notify(d, f, CDN_INITDONE);
    return 1;
  }
  FileDialog* f = FileState(d);
  // Messages that arrive before WM_INITDIALOG are left to default handling.
  if (f == nullptr) return 0;
  switch (msg) {
    case WM_COMMAND: {
      const int id = static_cast<int>(wp & 0xFFFF);
      const uint32_t code = static_cast<uint32_t>(wp >> 16);
      if (id == kFileTypeList && code == CBN_SELCHANGE) {
        LResult sel = SendDlgItemMessage(d, kFileTypeList, CB_GETCURSEL, 0, 0);
        // The one-based filterIndex is kept in step with the selection before the hook hears
        // CDN_TYPECHANGE.
        if (sel >= 0) f->ofn->filterIndex = static_cast<uint32_t>(sel) + 1;
        Notify(d, f, CDN_TYPECHANGE);
        return 1;
      }
      if (id == IDOK) {
        // If AcceptName refuses, the dialog stays open, unless AcceptName has already ended it
        // because the buffer was too small.
        if (AcceptName(d, f)) EndDialog(d, IDOK);
        return 1;
      }
      if (id == IDCANCEL) {
        EndDialog(d, IDCANCEL);
        return 1;
      }
      return 0;
    }
    // The field is copied into lp only when wp units can hold it and its terminator. The result is
    // always the needed size, for example 6 for "a.txt".
    case CDM_GETSPEC: {
      std::u16string spec = ToUtf16(WindowTextOf(GetDlgItem(d, kFileNameField)));
      auto* out = reinterpret_cast<char16_t*>(lp);
      if (out && wp >= spec.size() + 1) {
        std::copy(spec.begin(), spec.end(), out);
        out[spec.size()] = 0;
      }
      SetWindowLongPtr(d, DWLP_MSGRESULT, static_cast<intptr_t>(spec.size() + 1));
      return 1;
    }
    case CDM_SETCONTROLTEXT:
      SetDlgItemText(d, static_cast<int>(wp),
                     ToUtf8(Units(reinterpret_cast<const char16_t*>(lp))).c_str());
      SetWindowLongPtr(d, DWLP_MSGRESULT, 1);
      return 1;
    default: return 0;
  }
}

bool RunFileDialog(OpenFileName* ofn, bool save) {
  if (!TakeRequest(ofn)) return false;
  // A missing or zero-length file buffer is refused before any dialog is built.
  if (ofn->file == nullptr || ofn->maxFile == 0) {
    t_lastError = FNERR_INVALIDFILENAME;
    return false;
  }
  RegisterTypeList();
  // A caller's title is converted to Windows-1252; without one the caption depends on Open or
  // Save.
  DialogTemplate tpl = DialogFrame(ofn->title ? Utf16ToCp1252(ofn->title)
                                   : save     ? "Enregistrer sous"
                                              : "Ouvrir",
                                   90);
  tpl.controls.push_back(Control("Static", "Nom du fichier :", -1, 10, 0));
  tpl.controls.push_back(Control("Edit", "", kFileNameField, 24));
  tpl.controls.push_back(Control(kTypeListClass, "", kFileTypeList, 42));
  AddOkCancel(&tpl, 64);
  // f lives for the whole modal run; the dialog procedure reaches it through DWLP_USER.
  FileDialog f;
  f.ofn = ofn;
  f.save = save;
  intptr_t r = RunCommonDialog(
      tpl, ofn->owner, FileDialogProc, reinterpret_cast<LParam>(&f), desk::AnswerKind::kFile,
      [](Window d, const std::string& answer) {
        // "<type index>:<path>"
        size_t colon = answer.find(':');
        // atoi reads the leading digits, so "2:/tmp/a" picks the second type. A type of 0, or no
        // colon at all, leaves the type as it is and uses the whole answer as the path.
        uint32_t type =
            colon == std::string::npos ? 0 : static_cast<uint32_t>(std::atoi(answer.c_str()));
        if (type != 0) test::ChooseFileType(d, type);
        test::TypeFileName(d, colon == std::string::npos ? answer : answer.substr(colon + 1));
        test::ClickButton(d, IDOK);
      });
  // A dialog that could not be run is reported as CDERR_DIALOGFAILURE; any other result other than
  // IDOK gives false.
  if (r == kDialogFailed) {
    t_lastError = CDERR_DIALOGFAILURE;
    return false;
  }
  return r == IDOK;
}

// ---- fonts ----
constexpr const char16_t* kScreenFaces[] = {
    u"Arial",    u"Calibri", u"Courier New", u"Georgia",         u"MS Sans Serif",
    u"Segoe UI", u"Symbol",  u"Tahoma",      u"Times New Roman", u"Verdana"};

// ASCII letters compare without case, and all other units compare exactly, so "arial" matches
// "Arial".
bool SameFace(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] < 128 ? static_cast<char16_t>(std::tolower(a[i])) : a[i];
    char16_t y = b[i] < 128 ? static_cast<char16_t>(std::tolower(b[i])) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Created fonts by handle. Handles count up from kFontHandleBase and are not reused after
// deletion.
struct FontTable {
  std::mutex mu;
  std::map<GdiObject, LogFont> fonts;
  GdiObject next = detail::kFontHandleBase;
};
FontTable& Fonts() {
  static auto* t = new FontTable;
  return *t;
}

intptr_t FontDialogProc(Window d, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_INITDIALOG) {
    auto* cf = reinterpret_cast<ChooseFontInfo*>(lp);
    SetWindowLongPtr(d, DWLP_USER, lp);
    // The fields are filled in only when CF_INITTOLOGFONTSTRUCT is set and a LogFont is given.
    if ((cf->flags & CF_INITTOLOGFONTSTRUCT) && cf->logFont) {
      const LogFont& lf = *cf->logFont;
      if (!(cf->flags & CF_NOFACESEL))
        SetDlgItemText(d, kFontFaceField, Utf16ToCp1252(lf.faceName).c_str());
      if (!(cf->flags & CF_NOSIZESEL) && lf.height != 0) {
        // Pixels are turned into rounded tenths of a point at 72 points per inch. At 96 dpi, for
        // instance, a height of -16 gives (11520+48)/96 = 120.
        int tenths = (std::abs(lf.height) * 720 + kScreenDpi / 2) / kScreenDpi;
        char size[16];
        // Whole points show no decimal, and 105 tenths shows as "10.5".
        std::snprintf(size, sizeof size, tenths % 10 ? "%d.%d" : "%d", tenths / 10, tenths % 10);
        SetDlgItemText(d, kFontSizeField, size);
      }
      SendDlgItemMessage(d, kFontBoldBox, BM_SETCHECK, lf.weight >= 700, 0);
      SendDlgItemMessage(d, kFontItalicBox, BM_SETCHECK, lf.italic != 0, 0);
      SendDlgItemMessage(d, kFontUnderlineBox, BM_SETCHECK, lf.underline != 0, 0);
      SendDlgItemMessage(d, kFontStrikeBox, BM_SETCHECK, lf.strikeOut != 0, 0);
    }
    // Unlike the file dialog, the hook is called whenever it is set, whatever the flags.
    if (cf->hook) cf->hook(d, WM_INITDIALOG, 0, lp);
    return 1;
  }
  auto* cf = reinterpret_cast<ChooseFontInfo*>(GetWindowLongPtr(d, DWLP_USER));
  if (cf == nullptr || msg != WM_COMMAND) return 0;
  const int id = static_cast<int>(wp & 0xFFFF);
  if (id == IDCANCEL) {
    EndDialog(d, IDCANCEL);
    return 1;
  }
  if (id != IDOK) return 0;
  // The dialog starts from the caller's LogFont, so fields it does not show are kept, and an empty
  // face keeps the old face name.
  LogFont lf = cf->logFont ? *cf->logFont : LogFont{};
  std::u16string face = Cp1252ToUtf16(WindowTextOf(GetDlgItem(d, kFontFaceField)));
  if (!face.empty()) {
    const char16_t* known = nullptr;
    // A known face, matched without case, is replaced by its own spelling.
    for (const char16_t* k : kScreenFaces)
      if (SameFace(face, k)) known = k;
    if (known) face = known;
    // An unknown face is refused only under CF_FORCEFONTEXIST; otherwise it is kept as typed.
    if (!known && (cf->flags & CF_FORCEFONTEXIST)) {
      Tell(d, "Aucune police de ce nom n'existe.");
      return 1;
    }
    // The face is cut to leave room for the terminator, and the buffer is zeroed first so no old
    // characters remain.
    face.resize(std::min<size_t>(face.size(), kLogFontFaceSize - 1));
    std::fill(std::begin(lf.faceName), std::end(lf.faceName), u'\0');
    std::copy(face.begin(), face.end(), lf.faceName);
  }
  std::string size = WindowTextOf(GetDlgItem(d, kFontSizeField));
  int tenths = 0;
  if (!size.empty()) {
    char* end = nullptr;
    double points = std::strtod(size.c_str(), &end);
    // The whole text must parse. The negated range test also rejects NaN.
    if (end == size.c_str() || *end != '\0' || !(points >= 1 && points <= 1638)) {
      Tell(d, "La taille doit \xEAtre comprise entre 1 et 1638.");
      return 1;
    }
    // 12 points at 96 dpi gives 120 tenths and then (11520+360)/720 = 16, so the height is -16.
    tenths = static_cast<int>(points * 10 + 0.5);
    lf.height = -((tenths * kScreenDpi + 360) / 720);
  } else if (lf.height != 0) {
    tenths = (std::abs(lf.height) * 720 + kScreenDpi / 2) / kScreenDpi;
  }
  // A checked box gives weight 700 and an unchecked one 400, replacing any other weight.
  lf.weight = SendDlgItemMessage(d, kFontBoldBox, BM_GETCHECK, 0, 0) ? 700 : 400;
  lf.italic = SendDlgItemMessage(d, kFontItalicBox, BM_GETCHECK, 0, 0) ? 1 : 0;
  lf.underline = SendDlgItemMessage(d, kFontUnderlineBox, BM_GETCHECK, 0, 0) ? 1 : 0;
  lf.strikeOut = SendDlgItemMessage(d, kFontStrikeBox, BM_GETCHECK, 0, 0) ? 1 : 0;
  // The caller's LogFont is written only on OK. pointSize is in tenths and is 0 when there is no
  // size.
  if (cf->logFont) *cf->logFont = lf;
  cf->pointSize = tenths;
  EndDialog(d, IDOK);
  return 1;
}

// "<face>,<points>[,bold][,italic][,underline][,strike]"
void ApplyFontAnswer(Window d, const std::string& answer) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    // The answer is split at every comma, so parts[0] always exists, even for "".
    size_t comma = answer.find(',', start);
    parts.push_back(answer.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The face goes through UTF-16 to Windows-1252, and characters with no byte become '?'.
  SetDlgItemText(d, kFontFaceField, Utf16ToCp1252(ToUtf16(parts[0])).c_str());
  if (parts.size() > 1) SetDlgItemText(d, kFontSizeField, parts[1].c_str());
  const std::pair<const char*, int> boxes[] = {{"bold", kFontBoldBox},
                                               {"italic", kFontItalicBox},
                                               {"underline", kFontUnderlineBox},
                                               {"strike", kFontStrikeBox}};
  // A box is checked only when its word appears after the face, in any order, for example
  // "Arial,12,bold,italic".
  for (const auto& [name, id] : boxes)
    SendDlgItemMessage(d, id, BM_SETCHECK,
                       std::find(parts.begin() + 1, parts.end(), name) != parts.end(), 0);
  test::ClickButton(d, IDOK);
}

// ---- colours ----
struct ColourDialog {
  ChooseColorInfo* cc = nullptr;
  // The next slot in the caller's 16-entry custom colour array; it wraps after 15.
  int nextCustom = 0;
};

bool ReadColour(Window d, uint32_t* out) {
  uint32_t parts[3];
  const int ids[3] = {kColorRedField, kColorGreenField, kColorBlueField};
  for (int i = 0; i < 3; ++i) {
    std::string t = WindowTextOf(GetDlgItem(d, ids[i]));
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    // Each field must be decimal 0..255 with nothing after it. Red goes into the low byte, so
    // 255,128,0 gives 0x0080FF.
    if (t.empty() || *end != '\0' || v < 0 || v > 255) return false;
    parts[i] = static_cast<uint32_t>(v);
  }
  *out = parts[0] | (parts[1] << 8) | (parts[2] << 16);
  return true;
}

void ShowColour(Window d, uint32_t rgb) {
  const int ids[3] = {kColorRedField, kColorGreenField, kColorBlueField};
  for (int i = 0; i < 3; ++i)
    SetDlgItemText(d, ids[i], std::to_string((rgb >> (8 * i)) & 0xFF).c_str());
}

intptr_t ColourDialogProc(Window d, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_INITDIALOG) {
    auto* c = reinterpret_cast<ColourDialog*>(lp);
    SetWindowLongPtr(d, DWLP_USER, lp);
    // The initial colour comes from result only under CC_RGBINIT; otherwise it is black.
    ShowColour(d, (c->cc->flags & CC_RGBINIT) ? c->cc->result & 0xFFFFFF : 0);
    if (c->cc->hook) c->cc->hook(d, WM_INITDIALOG, 0, reinterpret_cast<LParam>(c->cc));
    return 1;
  }
  auto* c = reinterpret_cast<ColourDialog*>(GetWindowLongPtr(d, DWLP_USER));
  if (c == nullptr || msg != WM_COMMAND) return 0;
  const int id = static_cast<int>(wp & 0xFFFF);
  uint32_t rgb = 0;
  switch (id) {
    case IDCANCEL: EndDialog(d, IDCANCEL); return 1;
    case kColorAddCustom:
      if (ReadColour(d, &rgb) && c->cc->customColors) {
        // Each press overwrites the next slot in turn, so the 17th press overwrites slot 0.
        c->cc->customColors[c->nextCustom] = rgb;
        c->nextCustom = (c->nextCustom + 1) % 16;
      }
      return 1;
    case IDOK:
      // Invalid values keep the dialog open and leave result as it was.
      if (!ReadColour(d, &rgb)) {
        Tell(d, "Chaque valeur doit \xEAtre comprise entre 0 et 255.");
        return 1;
      }
      c->cc->result = rgb;
      EndDialog(d, IDOK);
      return 1;
    default: return 0;
  }
}

}  // namespace

namespace detail {

// Any value at or above the base counts as a font handle, including one that has been deleted.
bool IsFontObject(GdiObject object) { return object >= kFontHandleBase; }

bool DeleteFontObject(GdiObject object) {
  FontTable& t = Fonts();
  std::lock_guard<std::mutex> hold(t.mu);
  return t.fonts.erase(object) != 0;
}

// An unknown handle gives 0. A null out gives the size needed, and a buffer that is too small
// gives 0 without copying.
int GetFontObject(GdiObject object, int size, void* out) {
  FontTable& t = Fonts();
  std::lock_guard<std::mutex> hold(t.mu);
  auto it = t.fonts.find(object);
  if (it == t.fonts.end()) return 0;
  if (out == nullptr) return static_cast<int>(sizeof(LogFont));
  if (size < static_cast<int>(sizeof(LogFont))) return 0;
  std::memcpy(out, &it->second, sizeof(LogFont));
  return static_cast<int>(sizeof(LogFont));
}

}  // namespace detail

bool GetOpenFileName(OpenFileName* ofn) { return RunFileDialog(ofn, false); }
bool GetSaveFileName(OpenFileName* ofn) { return RunFileDialog(ofn, true); }

GdiObject CreateFontIndirect(const LogFont* font) {
  if (font == nullptr) return 0;
  FontTable& t = Fonts();
  std::lock_guard<std::mutex> hold(t.mu);
  // Each call gets a new handle. The copy's face name is always terminated, even when the caller's
  // is not.
  GdiObject h = t.next++;
  LogFont copy = *font;
  copy.faceName[kLogFontFaceSize - 1] = 0;
  t.fonts[h] = copy;
  return h;
}

int GetDeviceCaps(Dc dc, int index) {
  if (dc == 0) return 0;
  // Only LOGPIXELSX and LOGPIXELSY of a nonzero dc have a value.
  return index == LOGPIXELSX || index == LOGPIXELSY ? kScreenDpi : 0;
}

std::vector<std::u16string> ScreenFontFaces() {
  return std::vector<std::u16string>(std::begin(kScreenFaces), std::end(kScreenFaces));
}

bool ChooseFont(ChooseFontInfo* cf) {
  if (!TakeRequest(cf)) return false;
  DialogTemplate tpl = DialogFrame("Police", 140);
  tpl.controls.push_back(Control("Edit", "", kFontFaceField, 10));
  tpl.controls.push_back(Control("Edit", "", kFontSizeField, 28));
  tpl.controls.push_back(Control("Button", "Gras", kFontBoldBox, 46));
  tpl.controls.push_back(Control("Button", "Italique", kFontItalicBox, 60));
  tpl.controls.push_back(Control("Button", "Soulign\xE9", kFontUnderlineBox, 74));
  tpl.controls.push_back(Control("Button", "Barr\xE9", kFontStrikeBox, 88));
  AddOkCancel(&tpl, 110);
  intptr_t r = RunCommonDialog(tpl, cf->owner, FontDialogProc, reinterpret_cast<LParam>(cf),
                               desk::AnswerKind::kFont, ApplyFontAnswer);
  if (r == kDialogFailed) t_lastError = CDERR_DIALOGFAILURE;
  return r == IDOK;
}

bool ChooseColor(ChooseColorInfo* cc) {
  if (!TakeRequest(cc)) return false;
  DialogTemplate tpl = DialogFrame("Couleur", 110);
  tpl.controls.push_back(Control("Edit", "", kColorRedField, 10));
  tpl.controls.push_back(Control("Edit", "", kColorGreenField, 28));
  tpl.controls.push_back(Control("Edit", "", kColorBlueField, 46));
  tpl.controls.push_back(
      Control("Button", "Ajouter aux couleurs personnalis\xE9\x65s", kColorAddCustom, 64));
  AddOkCancel(&tpl, 84);
  ColourDialog state;
  state.cc = cc;
  intptr_t r = RunCommonDialog(
      tpl, cc->owner, ColourDialogProc, reinterpret_cast<LParam>(&state), desk::AnswerKind::kColour,
      [](Window d, const std::string& answer) {
        char* end = nullptr;
        // The answer must be exactly six hex digits "RRGGBB", which are reordered so red is the
        // low byte: "FF8000" gives 0x0080FF. An invalid answer leaves the fields as they are, but
        // OK is still clicked.
        unsigned long v = std::strtoul(answer.c_str(), &end, 16);
        if (answer.size() == 6 && *end == '\0')
          ShowColour(d,
                     static_cast<uint32_t>(((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16)));
        test::ClickButton(d, IDOK);
      });
  if (r == kDialogFailed) t_lastError = CDERR_DIALOGFAILURE;
  return r == IDOK;
}

// Reports the calling thread's error from its last request.
uint32_t CommDlgExtendedError() { return t_lastError; }

// ---- cursors ----
namespace {
std::mutex g_cursorMu;
Cursor g_cursor = 0;
std::vector<Cursor>& CursorLog() {
  static auto* log = new std::vector<Cursor>;
  return *log;
}
}  // namespace

Cursor LoadCursor(Instance module, uint32_t id) {
  if (module != nullptr) return 0;
  // Only the three system cursors load, and only with a null module; the cursor value is the id
  // itself.
  return id == IDC_ARROW || id == IDC_IBEAM || id == IDC_WAIT ? static_cast<Cursor>(id) : 0;
}

Cursor SetCursor(Cursor cursor) {
  std::lock_guard<std::mutex> hold(g_cursorMu);
  Cursor old = g_cursor;
  g_cursor = cursor;
  // Every call is logged, even one that sets the current cursor again.
  CursorLog().push_back(cursor);
  return old;
}

Cursor GetCursor() {
  std::lock_guard<std::mutex> hold(g_cursorMu);
  return g_cursor;
}

namespace test {

// index is one-based, and 0 does nothing. An index the list refuses sends no change notification.
void ChooseFileType(Window dialog, uint32_t index) {
  if (index == 0) return;
  Window list = GetDlgItem(dialog, kFileTypeList);
  if (SendMessage(list, CB_SETCURSEL, index - 1, 0) == CB_ERR) return;
  SendMessage(dialog, WM_COMMAND, MakeWParam(kFileTypeList, CBN_SELCHANGE),
              static_cast<LParam>(list));
}

void TypeFileName(Window dialog, const std::string& utf8) {
  // This only sets the field; OK must be clicked separately.
  SetDlgItemText(dialog, kFileNameField, utf8.c_str());
}

std::string FieldText(Window dialog, int id) { return WindowTextOf(GetDlgItem(dialog, id)); }

std::vector<Cursor> CursorHistory() {
  std::lock_guard<std::mutex> hold(g_cursorMu);
  // Returns a copy taken under the lock.
  return CursorLog();
}

}  // namespace test
}  // namespace winsys
