// The dictionary module's four character tables over Windows-1252 bytes: classes, lower
// case, upper case and lower case without accents. Fixed data; any thread.
#pragma once
#include <cstdint>

namespace verbomage {

enum CharClass : int8_t {
  kClassOther = 0,
  kClassLower = 1,
  kClassUpper = 2,
  kClassApostrophe = 3,
  kClassHyphen = 4,
  kClassLoneAccent = 5,
  kClassDigit = 6,
  kClassBlank = -1,
  kClassTab = -2,
  kClassFullStop = -3,
  kClassEndMark = -4,  // ! ? and the ellipsis
  kClassLineEnd = -5,
};

CharClass DICO_CharClass(unsigned char byte);
// Letters, apostrophes and hyphens (classes 1 to 4).
bool DICO_IsWordChar(unsigned char byte);
unsigned char DICO_ToLower(unsigned char byte);
unsigned char DICO_ToUpper(unsigned char byte);
unsigned char DICO_Fold(unsigned char byte);

}  // namespace verbomage
