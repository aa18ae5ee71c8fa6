// Private to the system layer: UTF-8 <-> UTF-16 for path texts, and the case map that
// name comparisons use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace sys_path_text {

// Converts n bytes of UTF-8 into at most room units (no terminator written). False for
// ill-formed input or when the result does not fit.
bool Utf8ToUnits(const char* text, size_t n, char16_t* out, int32_t room, int32_t* written);
// Converts n units into a string. False for unpaired surrogates.
bool UnitsToUtf8(const char16_t* units, int32_t n, std::string* out);
// The unit mapped to upper case, as file systems that ignore case compare names.
char16_t FoldUnit(char16_t unit);
// The Windows-model text of a POSIX path: /home/a becomes Z:\home\a, a relative path keeps
// its form with backslashes; "//" is one separator. False when a name holds a backslash: a
// POSIX name may, and the model would read it as a separator, naming another file; unless
// backslashSeparates, for a text that is a POSIX folder with model names appended.
bool NativeToModelText(const char* nativePath, std::string* text, bool backslashSeparates);

}  // namespace sys_path_text
