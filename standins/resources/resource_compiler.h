// Compiles a resource description (a small text file beside a deliverable's sources) into the
// resource image of resource_format.h, and writes that image as a source file that places it
// in the ELF section the reader looks for.
//
// Description syntax. '#' starts a comment up to the line end. Numbers are decimal or 0x
// hexadecimal. Strings are double-quoted, with the escapes \\ \" \n \r \t \0 and \xHH (one
// byte; use it for Windows-1252 letters); strings written one after the other are joined.
//
//   version {
//     fileversion 5.3.4.0          # one to four numbers up to 65535
//     productversion 1.0.0.1
//     filetype dll                 # dll or app
//     translation 0x040C 0x04E4    # language, code page; repeat for more
//     strings "040C04E4" {         # key: language and code page, eight hex digits
//       InternalName "BrevMoteur"
//       ProductName "Scribane"
//     }
//   }
//   string 100 "Nouveau document"             # string table entry
//   icon 20001 "icons/main.ico"               # file bytes, path relative to the description
//   bitmap 1 "title.bmp"
//   resource AdaptRegInfo 1 "Standard32=*" "0"   # each string stored with its zero byte
//   resource 240 7 file "data.bin"            # type by number or name, file bytes
//   menu DocumentMenu {                       # id by number or name
//     popup "Fichier" {
//       item "Nouveau\tCtrl+N" 1               # text, command id, optionally grayed
//       separator
//     }
//   }
//   accelerators DocumentAccelerators {
//     key N 1 virtkey control                  # a character or a number, the command, flags
//   }
//
// Type names STRING, ICON, BITMAP, MENU, DIALOG and VERSION stand for their numbers; any
// other name makes a named type.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace resources {

struct CompileResult {
  bool ok = false;
  std::string error;                // "file:line: message" when not ok, words and paths escaped
  std::vector<uint8_t> image;       // the resource image
  std::vector<std::string> inputs;  // files read besides the description
};

// Compiles description text. baseDir resolves file names; name is used in messages.
CompileResult CompileDescription(const std::string& text, const std::string& baseDir,
                                 const std::string& name);

// The make-style depfile of a compiled description: the output depends on the description and
// on every file it read. Never empty of inputs, so a build tool always finds the rule.
std::string DepfileText(const std::string& output, const std::string& description,
                        const std::vector<std::string>& inputs);

// A C++ source that puts image into the resource section of the object it is compiled into
// (a section that is not loaded at run time).
std::string ImageToSource(const std::vector<uint8_t>& image);

}  // namespace resources
