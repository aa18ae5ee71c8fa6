// The message box that tells the user why an adapter could not start. Texts are numbered
// and read, in the user-interface language, from the installation's "BootErrors.INI" (a
// profile file: a section per language, "title" and the numbers as keys; "^0" stands for
// the product name, '|' for a line break). They work before the engine runs and use nothing
// of it. The set-up runs at module entry; everything on the user-interface thread.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

struct EngineRecord;

// Message numbers the framework shows.
enum BootErrorNumber : int32_t {
  kBootNoEngine = 1,
  kBootEngineNotLoadable = 2,
  kBootOutOfMemory = 4,
  kBootWindowsOrHooks = 5,
  kBootNoMenuBar = 7,
  kBootEngineStartFailed = 8,
  kBootUpdateFailed = 13,
  kBootEngineRefused = 14,
  kBootEngineTooOld = 15,
};

inline constexpr char kBootErrorsFileName[] = "BootErrors.INI";
inline constexpr char kFatalErrorCaption[] = "Fatal Error !";
inline constexpr char kNotInitializedText[] = "Death library hasn't been initialized.";
inline constexpr char kCannotLoadFormat[] = "Cannot load %s (error %d raised).";
// Texts of the box are cut to this many bytes (with their zero).
inline constexpr int32_t kBootTextLimit = 256;

// One argument of a message: the text fields (%s, %d, %u) take them in order.
struct BootErrorArg {
  enum Kind : int32_t { kText, kSigned, kUnsigned } kind;
  const char* text;
  int64_t number;
};

// Sets up the message source from the EngineRecord (or only marks it set up for NULL).
void ADAPT_InitErrorMessages(const EngineRecord* record);
// Forgets the set-up (for a module that is unloaded; tests).
void ADAPT_ResetErrorMessages();
// The two-letter section of the user-interface language and a zero byte.
void ADAPT_GetUILanguageCode(char* buffer);
// The message text with "^0" replaced and '|' turned into line feeds, cut to size - 1 bytes
// (and to kBootTextLimit). Non-zero when the message exists.
int32_t ADAPT_GetErrorText(int32_t number, char* buffer, int32_t size);
// Fills the message's text fields with the arguments: only %s, %d and %u, each with the
// next argument of its kind while arguments are left; every other '%' form is copied as it
// stands ("%%" gives '%'). The result is cut to size - 1 bytes.
void ADAPT_FormatBootText(const char* text, const BootErrorArg* args, int32_t count, char* buffer,
                          int32_t size);
// Shows the message box (owner: the window given, else the active window); answers the
// button the user pressed.
int32_t ADAPT_ErrorBox(winsys::Window owner, int32_t number, const BootErrorArg* args,
                       int32_t count);
