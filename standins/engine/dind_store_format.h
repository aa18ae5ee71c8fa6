// The dictionary store: the one readable text file that the sibling module stand-ins read
// (the dictionary data module 'DiNd', and the spelling, grammar and frequency stand-ins for
// their own sections), that tests write by hand and that the store builders write. Read by
// dind_store.h; this header is the format's one description. Constants only; any thread.
//
// Where a store lies
//   The dictionary module's data path (the engine's data folder, "Data", "FR", then the
//   engine's dictionary file name adapted to the dialect and followed by " 2") names the
//   store file. The engine stand-in answers its folder atom 89 with the installation folder
//   (the folder of the engine library) and the file name code kStoreNameCode with
//   kStoreBaseName, so that the path is <installation>/Data/FR/kStoreFileName. The 'DiNd'
//   stand-in, which lies in that installation folder beside the engine, opens the same file;
//   a line "store <absolute path>" in the engine script's section "[dind]" names another.
//   The spelling stand-in is handed the path itself (DiSv, selector 2).
//
// Text
//   UTF-8, lines ended by LF (a CR before it is dropped). Lines starting with '#' outside a
//   record, and empty lines outside a record, are left out. Readers turn keys and index lines
//   into Windows-1252 (characters outside it make the line unusable: it is skipped) and
//   records into UTF-16 little-endian.
//
// Sections
//   A line that starts with '[' and ends with ']' and whose first word is a section name
//   below starts a section, which runs to the next such line. Words are separated by one
//   blank. A reader skips the sections it does not know, so one store serves every stand-in.
//
//   [index <index name>]
//     One index line per line: <key> TAB <marks> TAB <column 2> TAB <column 3> TAB <column 4>
//     - key: the word (or name) the line is found under;
//     - marks: blank-separated words, possibly none: "h" (the key's own entry), "c" (an
//       entry that contains the key: compound words, locutions), "ref=<n>" (reference number
//       n), "key2=<text>" (the second key the line answers);
//     - columns 2 to 4 as the dictionary module reads them: column 2 starts with the
//       category letter, column 3 is hexadecimal flags, column 4 is the data key of the line's
//       record in the same index.
//     A lookup answers the line "<key> TAB <column 2> TAB <column 3> TAB <column 4>" (the
//     marks left out), in the order of the store. Which lines match:
//     - kind 1 (word): key equal; with a second key, a "key2=" mark equal to it; then by the
//       options: B = 1 lines marked "h"; A = 1 and B = 0 lines marked "c"; A = 0 and B = 0
//       every line of the key;
//     - kind 2 (reference): a "ref=" mark equal to the key;
//     - kind 3 (name): key equal, whatever the marks.
//     Keys compare byte for byte (the module asks in the case the store uses).
//
//   [record <index name> <data key>]
//     The XML text of one record, every line up to the next section line, joined by LF (empty
//     lines at its end left out). No byte-order mark and no XML declaration; a reader drops a
//     leading "<?xml ...?>" if one was written. The data key may hold blanks; it ends at the
//     closing ']'. A record line that would itself read as a section line is written with one
//     leading blank (XML allows it).
//
//   Sections of the other stand-ins (described by their readers' headers): "orth" (the
//   spelling module's lines), "hyphen", "freq", "games". The 'DiNd' stand-in skips them.
//
//   [contents]
//     Optional; when present, the first section of the store (only comments and empty lines
//     before it). It lets a reader go straight to what a lookup needs instead of reading the
//     whole store (the one converted from WordNet is some 70 MB). One line per part:
//       <part> TAB <offset of its first line> TAB <offset after its last line>
//     offsets in bytes from the start of the file, in decimal. The parts:
//     - "index <name>": the section of that index;
//     - "record <name>": every record section of that index, one after the other;
//     - the header text of any other section ("orth", "orth forms" ...): that section.
//     A store with contents keeps its index lines sorted by key and the records of each index
//     by data key, byte for byte in UTF-8 (lines of the same key in the store's order), and
//     readers look them up by binary search; a store without contents is read whole and may
//     hold its sections in any order.
#pragma once

namespace dind_store {

// The section names.
inline constexpr char kIndexSection[] = "index";
inline constexpr char kRecordSection[] = "record";
inline constexpr char kContentsSection[] = "contents";

// Marks of an index line.
inline constexpr char kMarkOwnEntry[] = "h";
inline constexpr char kMarkContains[] = "c";
inline constexpr char kMarkReference[] = "ref=";
inline constexpr char kMarkSecondKey[] = "key2=";

// The columns of a stored index line.
inline constexpr int kStoredColumns = 5;

// Where the store lies (see above).
inline constexpr int kStoreNameCode = 0x4040004D;
inline constexpr char kStoreBaseName[] = "Verbomage";
inline constexpr char kStoreFileName[] = "Verbomage 2";
inline constexpr char kStoreFolder[] = "Data/FR";
inline constexpr char kScriptSection[] = "dind";
inline constexpr char kScriptStoreWord[] = "store";

}  // namespace dind_store
