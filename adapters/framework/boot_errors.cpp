/*
 * Shows why an adapter could not start, using texts read from a profile file.
 * ADAPT_InitErrorMessages fills one module-global source from the EngineRecord: the profile path,
 * the product name and the installation kind. Each message number is then read as a key from the
 * section for the user-interface language. In that text "^0" becomes the product name and '|'
 * becomes a line feed, and its %s, %d and %u fields are filled from the arguments. If no text is
 * found, a fixed caption and a built-in sentence are used instead.
 */
#include "adapters/framework/boot_errors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "interfaces/engine_records.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "standins/kernel/kernel.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"

namespace {

constexpr int32_t kPathLimit = 260;
constexpr int32_t kProductNameLimit = 64;
constexpr uint16_t kLanguageNeutralUi = 5120;
constexpr uint16_t kEnglishUs = 1033;

// kind stays -1 until a record of version 4 or above is seen. An empty path makes every lookup
// answer "".
struct BootErrorSource {
  bool initialised = false;
  std::string path;     // Windows-1252, empty when none
  std::string product;  // Windows-1252
  int32_t kind = -1;
};

BootErrorSource g_source;

// A NULL text gives "". Longer text is cut to limit bytes, so the product name keeps at most 63
// bytes.
std::string Cut(const char* text, size_t limit) {
  std::string s = text != nullptr ? text : "";
  if (s.size() > limit) s.resize(limit);
  return s;
}

// Reads a value of the language section ("" when the file, section or key is missing).
std::string ReadValue(const char* key) {
  // The path is stored in Windows-1252, so it goes through UTF-8 to the native form. Any failed
  // step answers "" rather than reading a wrong file.
  if (g_source.path.empty()) return std::string();
  char utf8[kPathLimit * 3 + 1];
  if (TXT_Cp1252ToUtf8(g_source.path.c_str(), utf8, sizeof utf8) != 0) return std::string();
  std::string native;
  if (PATH_NativeFromUtf8(utf8, &native) != kSysOk) return std::string();
  // Three bytes hold the two letters and the zero byte that ADAPT_GetUILanguageCode writes.
  char section[3];
  ADAPT_GetUILanguageCode(section);
  char value[kBootTextLimit];
  kernel::GetPrivateProfileString(section, key, "", value, sizeof value, native.c_str());
  return value;
}

// "^0" becomes the product name; every other '^' stays.
std::string ReplaceProduct(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '^' at the end, or one not followed by '0', is copied as it is. With product "Viewer", "^0
    // failed" becomes "Viewer failed".
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] == '0') {
      out += g_source.product;
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void CopyOut(const std::string& text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  // One byte is kept for the zero. A size of 1 gives "".
  size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

void ADAPT_ResetErrorMessages() { g_source = BootErrorSource(); }

void ADAPT_InitErrorMessages(const EngineRecord* record) {
  const bool first = !g_source.initialised;
  // A later call changes only the kind and the product. The path block needs first, so the file
  // found by the first call stays.
  if (!first) {
    // Only a newer record for another installation kind changes anything: the product.
    if (record == nullptr || record->version < 4 || record->selectedKind == g_source.kind) {
      return;
    }
  } else {
    g_source.path.clear();
    g_source.product.clear();
  }
  // A NULL record, or one of version 3 or below, leaves the source marked set up with an empty
  // path. Every text then reads as missing.
  if (record != nullptr && record->version > 3) {
    g_source.kind = record->selectedKind;
    if (record->installations != nullptr && record->selectedIndex < record->installCount) {
      g_source.product =
          Cut(record->installations[record->selectedIndex].productName, kProductNameLimit - 1);
    }
    const IntegratorRecord* integrator = record->integrator;
    if (first && integrator != nullptr) {
      char path[kPathLimit] = {};
      // The integrator's default file is used when it answers 0 with a non-empty path. Otherwise
      // the configPath folder is taken up to its last backslash: "C:\App\cfg.ini" gives
      // "C:\App\BootErrors.INI". It is used only if it fits in kPathLimit with its zero.
      int32_t answer = integrator->request != nullptr
                           ? integrator->request(-1, kGetSpecialBrevFileDefault, path, kPathLimit)
                           : -1;
      path[kPathLimit - 1] = 0;
      if (answer == 0 && path[0] != 0) {
        g_source.path = path;
      } else if (integrator->configPath != nullptr) {
        std::string folder = integrator->configPath;
        size_t slash = folder.rfind('\\');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
        if (folder.size() + sizeof kBootErrorsFileName <= static_cast<size_t>(kPathLimit)) {
          g_source.path = folder + kBootErrorsFileName;
        }
      }
    }
  }
  g_source.initialised = true;
}

void ADAPT_GetUILanguageCode(char* buffer) {
  uint16_t language = kernel::GetUserDefaultUILanguage();
  if (language == kLanguageNeutralUi) language = kEnglishUs;
  const char* code = "UK";
  // Only the low ten bits, the primary language, are compared. Every language not listed here
  // reads the "UK" section.
  switch (language & 0x3FF) {
    case 7: code = "DE"; break;
    case 10: code = "ES"; break;
    case 12: code = "FR"; break;
    case 16: code = "IT"; break;
  }
  buffer[0] = code[0];
  buffer[1] = code[1];
  buffer[2] = 0;
}

int32_t ADAPT_GetErrorText(int32_t number, char* buffer, int32_t size) {
  if (!g_source.initialised) {
    CopyOut(kNotInitializedText, buffer, size);
    return 0;
  }
  // The buffer is cleared first. This lets ADAPT_ErrorBox tell "set up, but no text" (empty) from
  // "not set up".
  CopyOut("", buffer, size);
  if (g_source.path.empty()) return 0;
  char key[16];
  std::snprintf(key, sizeof key, "%d", static_cast<int>(number));
  std::string value = ReadValue(key);
  if (value.empty()) return 0;
  std::string text = ReplaceProduct(value);
  for (char& c : text) {
    if (c == '|') c = '\n';
  }
  // The text is cut to kBootTextLimit - 1 bytes even when the caller's buffer is larger.
  if (text.size() >= static_cast<size_t>(kBootTextLimit)) text.resize(kBootTextLimit - 1);
  CopyOut(text, buffer, size);
  return 1;
}

void ADAPT_FormatBootText(const char* text, const BootErrorArg* args, int32_t count, char* buffer,
                          int32_t size) {
  std::string out;
  int32_t next = 0;
  for (const char* p = text != nullptr ? text : ""; *p != 0; ++p) {
    if (p[0] != '%') {
      out.push_back(*p);
      continue;
    }
    if (p[1] == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    const char conversion = p[1];
    const bool wantsText = conversion == 's';
    const bool wantsNumber = conversion == 'd' || conversion == 'u';
    // A field is filled only when the next argument's kind matches it. With a text argument, "%d"
    // stays "%d": the '%' is copied here, the 'd' on the next pass, and the argument is not used
    // up.
    if ((wantsText || wantsNumber) && args != nullptr && next < count) {
      const BootErrorArg& arg = args[next];
      const bool isText = arg.kind == BootErrorArg::kText;
      if (wantsText == isText) {
        ++next;
        ++p;
        if (isText) {
          out += arg.text != nullptr ? arg.text : "";
        } else {
          char number[32];
          if (conversion == 'u' || arg.kind == BootErrorArg::kUnsigned) {
            std::snprintf(number, sizeof number, conversion == 'u' ? "%llu" : "%lld",
                          static_cast<unsigned long long>(arg.number));
          } else {
            std::snprintf(number, sizeof number, "%lld", static_cast<long long>(arg.number));
          }
          out += number;
        }
        continue;
      }
    }
    // Not one we fill: copied as it stands.
    out.push_back('%');
  }
  CopyOut(out, buffer, size);
}

int32_t ADAPT_ErrorBox(winsys::Window owner, int32_t number, const BootErrorArg* args,
                       int32_t count) {
  char message[kBootTextLimit];
  std::string caption;
  char text[kBootTextLimit];
  // Three cases. A found text takes its caption from the "title" key. A missing text uses the
  // built-in sentence. When not set up, the not-initialised text is shown under
  // kFatalErrorCaption.
  if (ADAPT_GetErrorText(number, message, sizeof message) != 0) {
    caption = ReplaceProduct(ReadValue("title"));
    ADAPT_FormatBootText(message, args, count, text, sizeof text);
  } else {
    caption = kFatalErrorCaption;
    if (message[0] != 0) {
      CopyOut(message, text, sizeof text);
    } else {
      // Fills kCannotLoadFormat: %s takes the product name and %d the message number.
      const BootErrorArg fill[] = {{BootErrorArg::kText, g_source.product.c_str(), 0},
                                   {BootErrorArg::kSigned, nullptr, number}};
      ADAPT_FormatBootText(kCannotLoadFormat, fill, 2, text, sizeof text);
    }
  }
  if (caption.size() >= static_cast<size_t>(kBootTextLimit)) caption.resize(kBootTextLimit - 1);
  // An owner of 0 is replaced by the active window.
  if (owner == 0) owner = winsys::GetActiveWindow();
  return winsys::MessageBox(owner, text, caption.c_str(),
                            winsys::MB_TOPMOST | winsys::MB_TASKMODAL | winsys::MB_ICONERROR);
}
