// Converts the WordNet 3.0 database (the files of Debian's wordnet-base: index.<pos>,
// data.<pos>) into a dictionary store (dind_store_format.h), so that the dictionary module
// shows English entries through the protocol's indexes. Run at build time; its output is
// never kept in the sources. One thread.
//
// What the store gets, per lemma and part of speech (category letters n, v, a, r):
//   defs-fr   the lemma's own line ("h", second key its letter) and a record with one sense
//             per synset, in WordNet's sense order: the gloss's definition as def, its quoted
//             examples as ex, the synset's lexicographer file as the sense's field, antonyms
//             as ref; a lemma of several words also answers under each of its words ("c"),
//             which makes it a compound word of theirs;
//   syno-fr   one line and record per sense that has other words: those words, separated by
//             " / " in a what (the dictionary module splits them);
//   common    "fields" (the lexicographer files) and "registers" (none in WordNet).
// And for the sibling stand-ins:
//   orth         one spelling line per lemma and part of speech, in alphabetical order:
//                the lemma, the letter and nature ("nnoun"), the code of the part of speech
//                (0x40 noun, 0x80 verb, 0x10 adjective, 0x08 adverb) and the lemma again
//                (the key the indexes hold it under);
//   orth forms   "<form> TAB <lemma>": the inflected forms of one-word lemmas, from WordNet's
//                exception lists (<pos>.exc) and the regular suffixes (plurals; verbs' -s,
//                -ed, -ing);
//   freq         "<lemma> TAB <hundredths>": the lemma's tagged sense count, as a frequency;
//   hyphen       "patterns <file>": the libhyphen patterns the grammar stand-in uses, when
//                a pattern file is given.
// Every store begins with WordNet's licence notice, as its licence asks.
#pragma once
#include <string>

namespace wordnet_store {

// Reads the database in folder and writes the store text into *store; false with a reason
// when a file is missing or malformed.
// hyphenPatterns names a libhyphen pattern file for the store's hyphenation ("" for none).
bool Convert(const std::string& folder, std::string* store, std::string* error,
             const std::string& hyphenPatterns = "");

// The name of a lexicographer file by its number ("noun.artifact"), or "" outside the table.
std::string LexicographerFile(int number);

}  // namespace wordnet_store
