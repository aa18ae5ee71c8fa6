// Plain text from words written with the module's pseudo-characters (classes 60 to 64 of the
// class table: nothing, "fi", "fl", '-', TAB), separators collapsed, optionally mapping word
// lengths between the plain text and the input. Engine thread; reads the character tables.
#pragma once
#include <cstdint>

// Flags of PCcvt.
enum : int32_t {
  kPCOneCharacter = 0x1,
  kPCClassGiven = 0x2,      // the first argument is the class value itself; one character
  kPCCountLigatures = 0x4,  // count 2 for each "fi" and "fl"
  kPCCountWritten = 0x8,    // count every written character
  kPCFirstWord = 0x10,      // stop at the first character of class 0 or below
  kPCFillMap = 0x20,
  kPCLowerCase = 0x40000000,
};
constexpr int kPCOutputSize = 256;  // the output holds 255 characters and a zero
constexpr uint8_t kPCDropped = 0x01;

// Answers the count asked for by 0x4/0x8, or with 0x20 and a map the entries filled. The map
// holds one entry per word of the plain text and ends with an entry of 0.
int16_t PCcvt(const char* text, char* out, int32_t flags, uint8_t* map);
// The same into an output of `room` bytes (the zero included): an expansion that does not fit
// is not begun.
int16_t PC_Convert(const char* text, char* out, int32_t room, int32_t flags, uint8_t* map);
