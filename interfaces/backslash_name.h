// A POSIX name may hold a backslash, which the system's Windows-style paths read as a separator:
// /tmp/v\x would become Z:\tmp\v\x, which is /tmp/v/x, maybe another user's folder. A POSIX path
// a user gives with such a name has no Windows-style form; the platform library and the
// stand-ins that hand a user's path to the system refuse it in these words, never split it.
// Header-only; any thread.
#pragma once
#include <string>

namespace backslash_name {

// The start of a POSIX path up to the end of its first name holding a backslash ("/tmp/v\x" for
// "/tmp/v\x/sample"): the folder or file that keeps the path out of the Windows model. Empty
// when no name holds one.
inline std::string FirstNamed(const std::string& posix) {
  const size_t at = posix.find('\\');
  if (at == std::string::npos) return std::string();
  return posix.substr(0, posix.find('/', at));
}

// Why a POSIX path has no Windows-style form, as a phrase that follows "is refused: ": "its name
// holds a backslash", or "the name of /tmp/v\x on its way holds a backslash"; empty when it has
// one.
inline std::string Refusal(const std::string& posix) {
  const std::string named = FirstNamed(posix);
  if (named.empty()) return std::string();
  // Only separators after it: the path's own last name.
  if (posix.find_first_not_of('/', named.size()) == std::string::npos)
    return "its name holds a backslash";
  return "the name of " + named + " on its way holds a backslash";
}

}  // namespace backslash_name
