// Document files (see document_files.h).
#include "editor/document_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/document_dialogs.h"
#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "platform/system/sys_path_native.h"
#include "platform/system/sys_random.h"
#include "standins/richedit/richedit.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_codepage.h"

using namespace winsys;

std::string NbspFilter::Block(const std::string& in) {
  std::string out;
  out.reserve(in.size() + 1);
  size_t i = 0;
  if (pendingBackslash_) {
    pendingBackslash_ = false;
    if (in.empty()) {
      pendingBackslash_ = true;
      return out;
    }
    if (in[0] == '~') {
      out.push_back(static_cast<char>(0xA0));
      i = 1;
    } else if (in[0] == '\\') {
      out += "\\\\";
      i = 1;
    } else {
      out.push_back('\\');
    }
  }
  for (; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i + 1 == in.size()) {
      pendingBackslash_ = true;
      break;
    }
    char next = in[i + 1];
    if (next == '~') {
      out.push_back(static_cast<char>(0xA0));
    } else {
      // A pair of backslashes is one escaped backslash: its partner is not an escape.
      out.push_back('\\');
      out.push_back(next);
    }
    ++i;
  }
  return out;
}

std::string NbspFilter::Finish() {
  if (!pendingBackslash_) return "";
  pendingBackslash_ = false;
  return "\\";
}

namespace {

struct InSource {
  int fd = -1;
  const std::string* memory = nullptr;
  size_t memoryPos = 0;
  bool rtf = false;
  NbspFilter filter;
  std::string queue;
  bool ended = false;
  bool failed = false;
};

uint32_t ReadSource(uintptr_t cookie, uint8_t* buf, int32_t cb, int32_t* pcb) {
  auto* s = reinterpret_cast<InSource*>(cookie);
  *pcb = 0;
  while (s->queue.size() < static_cast<size_t>(cb) && !s->ended) {
    std::string raw;
    if (s->memory) {
      size_t n = std::min<size_t>(static_cast<size_t>(cb), s->memory->size() - s->memoryPos);
      raw = s->memory->substr(s->memoryPos, n);
      s->memoryPos += n;
    } else {
      raw.resize(static_cast<size_t>(cb));
      ssize_t n = read(s->fd, raw.data(), raw.size());
      if (n < 0) {
        s->failed = true;
        return 1;
      }
      raw.resize(static_cast<size_t>(n));
    }
    if (raw.empty()) {
      s->ended = true;
      if (s->rtf) s->queue += s->filter.Finish();
      break;
    }
    s->queue += s->rtf ? s->filter.Block(raw) : raw;
  }
  size_t n = std::min(s->queue.size(), static_cast<size_t>(cb));
  std::memcpy(buf, s->queue.data(), n);
  s->queue.erase(0, n);
  *pcb = static_cast<int32_t>(n);
  return 0;
}

bool ValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    int n = b < 0x80             ? 0
            : (b & 0xE0) == 0xC0 ? 1
            : (b & 0xF0) == 0xE0 ? 2
            : (b & 0xF8) == 0xF0 ? 3
                                 : -1;
    if (n < 0) return false;
    for (int k = 1; k <= n; ++k)
      if (i + static_cast<size_t>(k) >= s.size() ||
          (static_cast<uint8_t>(s[i + static_cast<size_t>(k)]) & 0xC0) != 0x80)
        return false;
    i += static_cast<size_t>(n) + 1;
  }
  return true;
}

bool EndsWithRtf(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "rtf";
}

// A new file beside target for its replacement (PATH_CreateReplacementNative), under a name
// nobody holds: "<target>.brevtmp-" and eight random hexadecimal digits.
bool MakeReplacement(const std::string& target, std::string* temp, int* fd) {
  return SYS_CreateUniqueName(
             target + ".brevtmp-", "",
             [&](const std::string& name) {
               return PATH_CreateReplacementNative(name, target, fd);
             },
             temp) == kSysOk;
}

struct OutSink {
  int fd = -1;
  bool failed = false;
};

uint32_t WriteSink(uintptr_t cookie, uint8_t* buf, int32_t cb, int32_t* pcb) {
  auto* s = reinterpret_cast<OutSink*>(cookie);
  size_t done = 0;
  while (done < static_cast<size_t>(cb)) {
    ssize_t n = write(s->fd, buf + done, static_cast<size_t>(cb) - done);
    if (n <= 0) {
      s->failed = true;
      *pcb = static_cast<int32_t>(done);
      return 1;
    }
    done += static_cast<size_t>(n);
  }
  *pcb = cb;
  return 0;
}

}  // namespace

Window ED_FindDocumentForFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  for (int i = 1;; ++i) {
    Window w = ED_FindDocumentWindow(i, false);
    if (w == 0) return 0;
    AppDocument* d = ED_Document(w);
    if (d && d->kind == kKindDocument && !d->path.empty() && d->device == st.st_dev &&
        d->inode == st.st_ino)
      return w;
  }
}

std::string ED_TitleForPath(const std::string& utf8Path) {
  size_t slash = utf8Path.find_last_of("/\\");
  std::string last = slash == std::string::npos ? utf8Path : utf8Path.substr(slash + 1);
  // UTF-8 to Windows-1252, '?' for what it lacks.
  std::u16string wide;
  for (size_t i = 0; i < last.size();) {
    uint8_t b = static_cast<uint8_t>(last[i]);
    uint32_t c = b;
    int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
    if (n > 0) c = b & (0x3F >> n);
    for (int k = 1; k <= n && i + static_cast<size_t>(k) < last.size(); ++k)
      c = (c << 6) | (static_cast<uint8_t>(last[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(n) + 1;
    wide.push_back(c > 0xFFFF ? u'?' : static_cast<char16_t>(c));
  }
  return Utf16ToCp1252(wide);
}

int32_t ED_LoadFile(Window w, const std::string& path) {
  AppDocument* d = ED_Document(w);
  if (!d || d->kind != kKindDocument) return -1;
  ++d->busyCount;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    --d->busyCount;
    return 11;
  }
  struct stat st;
  fstat(fd, &st);
  InSource src;
  src.fd = fd;
  src.rtf = EndsWithRtf(path);
  WParam flags = richedit::SF_RTF;
  int32_t codepage = 0;
  if (!src.rtf) {
    // Plain text is UTF-8 when it reads as such, else Windows-1252.
    std::string all;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    lseek(fd, 0, SEEK_SET);
    codepage = ValidUtf8(all) ? 65001 : 1252;
    flags =
        richedit::SF_TEXT | (codepage == 65001 ? (richedit::SF_USECODEPAGE | (65001u << 16)) : 0);
  }
  richedit::EditStream es{reinterpret_cast<uintptr_t>(&src), 0, ReadSource};
  SendMessage(d->visibleEditor, richedit::EM_STREAMIN, flags, reinterpret_cast<LParam>(&es));
  close(fd);
  --d->busyCount;
  if (es.dwError != 0 || src.failed) return -1;
  d->path = path;
  d->device = st.st_dev;
  d->inode = st.st_ino;
  d->format = src.rtf ? kFormatRtf : kFormatText;
  d->codepage = codepage;
  return 0;
}

DocumentWriteResult ED_WriteDocumentFile(Window w, const std::string& path, int32_t format,
                                         bool sameFile) {
  AppDocument* d = ED_Document(w);
  if (!d) return kWriteFailed;
  // The real file behind links; its folder gets the temporary file.
  char resolved[PATH_MAX];
  std::string target = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  // Somebody who could put a link in the file's place (a shared folder) would have the save
  // write over the link's target: what is at the name now is looked at, never followed.
  auto isOpenedFile = [d, &target] {
    struct stat now;
    return lstat(target.c_str(), &now) == 0 && now.st_dev == d->device && now.st_ino == d->inode;
  };
  if (sameFile && !isOpenedFile()) return kWriteNotTheOpenedFile;
  // The new text goes into a file of its own beside the real one, made as every replacement
  // is: private while it is written, with the old file's owner and group where this user may
  // give them, its rights given last: the old file's access ACL, else its permissions (a
  // group it could not keep gets no more than everybody else).
  std::string temp;
  int fd = -1;
  if (!MakeReplacement(target, &temp, &fd)) return kWriteFailed;
  OutSink sink{fd, false};
  WParam flags = richedit::SF_RTF;
  if (format != kFormatRtf) {
    // Windows-1252 unless the text needs more, or it came as UTF-8.
    std::u16string text;
    int32_t n = static_cast<int32_t>(SendMessage(d->visibleEditor, WM_GETTEXTLENGTH, 0, 0));
    text.resize(static_cast<size_t>(n) + 1);
    SendMessage(d->visibleEditor, WM_GETTEXT, text.size(), reinterpret_cast<LParam>(text.data()));
    bool fits = true;
    for (char16_t u : text)
      if (u && UnicodeToCp1252(u) < 0) fits = false;
    bool utf8 = d->codepage == 65001 || !fits;
    flags = richedit::SF_TEXT | (utf8 ? (richedit::SF_USECODEPAGE | (65001u << 16)) : 0);
  }
  richedit::EditStream es{reinterpret_cast<uintptr_t>(&sink), 0, WriteSink};
  SendMessage(d->visibleEditor, richedit::EM_STREAMOUT, flags, reinterpret_cast<LParam>(&es));
  bool ok = es.dwError == 0 && !sink.failed;
  // Checked again at the last moment: the stream may have taken a while.
  DocumentWriteResult refused = kWriteFailed;
  if (ok && sameFile && !isOpenedFile()) {
    ok = false;
    refused = kWriteNotTheOpenedFile;
  }
  // The document is from now on the file written, known by its descriptor: whatever is put
  // at its name once it is there is not it.
  struct stat written;
  if (ok && fstat(fd, &written) != 0) ok = false;
  // The new file gets its rights and takes the old one's place in one step once on disk: a
  // failure (its permissions not given included) or a crash leaves the old text or the new,
  // never a cut file. An ACL it could not take is no failure: the user is told.
  int32_t notice = kSysReplacementWhole;
  if (ok) {
    ok = PATH_FinishReplacementNative(fd, temp, target, &notice) == kSysOk;
  } else {
    close(fd);
  }
  if (!ok) {
    unlink(temp.c_str());
    return refused;
  }
  d->device = written.st_dev;
  d->inode = written.st_ino;
  d->path = path;
  d->format = format;
  return notice == kSysReplacementWithoutAcl ? kWriteDoneWithoutAcl : kWriteDone;
}

void ED_ReportSavedWithoutAcl(const std::string& path) {
  char text[2048];
  std::snprintf(text, sizeof text, ED_LoadString(kStrSavedWithoutAcl).c_str(),
                ED_TitleForPath(path).c_str());
  ED_ErrorBox(text);
}

int32_t ED_SaveDocument(Window w) {
  AppDocument* d = ED_Document(w);
  if (!d) return kSaveFailed;
  d->saveStatus = kSaveOnClipboard;
  if (d->kind != kKindDocument) return d->saveStatus;
  d->saveStatus = kSaveDone;
  d->saveRefused = false;
  if (SendMessage(d->visibleEditor, richedit::EM_GETMODIFY, 0, 0) == 0) return d->saveStatus;
  // Without a file, or with one that cannot be written, the user chooses a name.
  if (d->path.empty() || access(d->path.c_str(), R_OK | W_OK) != 0) return ED_SaveDocumentAs(w);
  d->saveStatus = kSaveFailed;
  const DocumentWriteResult r = ED_WriteDocumentFile(w, d->path, d->format, true);
  if (ED_Written(r)) {
    SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 0, 0);
    d->saveStatus = kSaveDone;
    if (r == kWriteDoneWithoutAcl) ED_ReportSavedWithoutAcl(d->path);
  } else if (r == kWriteNotTheOpenedFile) {
    d->saveRefused = true;
    char text[2048];
    std::snprintf(text, sizeof text, ED_LoadString(kStrNotTheOpenedFile).c_str(),
                  ED_TitleForPath(d->path).c_str());
    ED_ErrorBox(text);
  }
  return d->saveStatus;
}

void ED_StreamInRtfMemory(Window editor, const std::string& rtf, bool selectionOnly) {
  InSource src;
  src.memory = &rtf;
  src.rtf = true;
  richedit::EditStream es{reinterpret_cast<uintptr_t>(&src), 0, ReadSource};
  SendMessage(editor, richedit::EM_STREAMIN,
              richedit::SF_RTF | (selectionOnly ? richedit::SFF_SELECTION : 0),
              reinterpret_cast<LParam>(&es));
}
