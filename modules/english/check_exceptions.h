// The text check's built-in exception test: a web or mail address met inside a token is left
// alone. `sDLL` installs CHK_DefaultExceptionTest in place of the 'MRLG' module's `ExIN` when
// that module gives none, so it keeps `ExIN`'s call form. Engine thread; reads the character
// tables only.
#pragma once
#include <cstdint>

// Kinds of CHK_UrlCharKind.
enum UrlCharKind : int16_t {
  kUrlSpecial = -1,  // one of ":@-<>?!=&"
  kUrlOther = 0,
  kUrlLetter = 1,
  kUrlDigit = 2,
  kUrlFullStop = 3,
  kUrlExtra = 4,  // a member of the extra set
};

// The part after an address's last full stop has at most this many characters.
constexpr int kUrlMaxLastPart = 3;
// The test reads at most this many characters after the position before a path begins: a mail
// address's name (64), its '@' and a domain (253), and a port. A longer run of letters and full
// stops is no address, and the check, which asks at each of its full stops, does not read it
// again to its end each time.
constexpr int kUrlMaxHostPart = 330;

// extra: a zero-terminated set of further characters (null or empty for none).
int16_t CHK_UrlCharKind(uint8_t character, const char* extra);

// position: the '.', ':' or '@' of the token that made the check suspect an address;
// tokenStart: the token's first character. The text must be zero-terminated. Answers the end
// of the address (its first character after), or null when it is none. A ':' followed by "//"
// after "http", "https" or "ftp" begins an address whose host follows the slashes.
const char* CHK_DefaultExceptionTest(const char* position, const char* tokenStart);
// The end of the text under check (null: none, the text is zero-terminated): the test reads
// no character at or after it. The check sets it around each call of the test, so that the
// test keeps ExIN's call form.
void CHK_SetExceptionTextEnd(const char* end);
