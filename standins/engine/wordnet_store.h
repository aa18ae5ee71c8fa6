// Converts the WordNet 3.0 database (the files of Debian's wordnet-base: index.<pos>,
// data.<pos>) into a dictionary store (dind_store_format.h), so that the dictionary module
// shows English entries through the protocol's indexes. Run at build time; its output is
// never kept in the sources. One thread.
//
// What the store gets, per lemma and part of speech (category letters n, v, a, r):
//   defs-fr   the lemma's own line ("h", second key its letter) and a record with one sense
//             per synset, in WordNet's sense order: the lemma as its first sense writes it
//             (capitals kept) as what, the gloss's definition as def, its quoted examples as
//             ex, the synset's lexicographer file as the sense's field, antonyms as ref
//             kind="antonym" (a cross-reference that says what it is); a
//             lemma of several words also answers under each of its words ("c"), which makes
//             it a compound word of theirs;
//   syno-fr   one line and record per sense that has other words: those words, separated by
//             " / " in a what (the dictionary module splits them);
//   common    "fields" (the lexicographer files) and "registers" (none in WordNet).
// And for the sibling stand-ins:
//   orth         one spelling line per lemma and part of speech, in alphabetical order:
//                the lemma as written (capitals kept), the letter and nature ("nnoun"), the
//                code of the part of speech (0x40 noun, 0x80 verb, 0x10 adjective, 0x08
//                adverb) and the lemma in lower case (the key the indexes hold it under);
//   orth forms   "<form> TAB <lemma> TAB <letters>": the inflected forms of one-word lemmas,
//                from WordNet's exception lists (<pos>.exc) and the regular suffixes (plurals;
//                verbs' -s, -ed, -ing), with the letters of the parts of speech they are forms
//                of;
//   freq         "<lemma> TAB <hundredths>": the lemma's tagged sense count, as a frequency;
//   hyphen       "patterns <file>": the libhyphen patterns the grammar stand-in uses, when
//                a pattern file is given.
// Every store begins with WordNet's licence notice, as its licence asks, followed by a table
// of contents: the parts are sorted, so that a reader looks a word up without reading the
// whole store.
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
