// The exception module stand-in's address finder: what its ExIN answers when the script says
// nothing. A language module's text check calls ExIN at a '.', ':' or '@' inside a token; the
// finder answers the end of the web or mail address that the token begins with and that holds
// that character, so that the check leaves the address alone instead of checking it as words.
//
// Addresses it knows, the token being the address's start:
//   scheme://host[:port][/path?query#fragment]  any scheme, any host (http://localhost/x)
//   mailto:name@domain
//   name@domain                                  the domain's last label alphabetic
//   domain[:port][/path...]                      bare or www.: the last label a top-level domain
// A bare domain whose last label is also a common English word ("it", "me", "now") is taken only
// when "www.", a public suffix of two labels ("example.co.in"), a port or a path shows it: else
// a misspelt word or a missing space after a full stop would pass as one ("recieve.it"). The
// generic domains of the first registry (com, net, org, edu, gov, mil, int) are no such words.
// A domain is labels of letters (the text's, Windows-1252), digits and hyphens joined by full
// stops (at most 63 characters a label, 253 in all); its top-level domains are the public suffix
// list's ASCII ones, which the build takes from the system, and the common words among them are
// SCOWL's words up to size 35 (abbreviations such as "cc" are none: "action.cc" stays a name). Punctuation that closes a sentence or a
// bracket is left out of a path's end ("see example.org/a." ends before the full stop; a ")" stays
// when the path opened one).
//
// Bounded work: the finder reads the token from its start to the position, and after the
// position at most kAddressReach characters and never at or past the text's end, stopping at the
// first that no address holds. A token that begins further than kAddressReach before the
// position holds no address, a domain ends within 253 characters, and a path that runs on past
// the reach ends there: a long run of full stops, asked at each, costs each question a bounded
// amount, never the rest of the run. Any thread; no state.
#pragma once
#include <cstddef>
#include <string_view>

namespace engine_standin {

// How far past the position the finder reads at most.
inline constexpr size_t kAddressReach = 2048;

// position: the '.', ':' or '@' that made the check suspect an address; tokenStart: the
// token's first character, at or before position; textEnd: the end of the text under check, or
// null when the text ends in a zero within the reach. The end of the address (its first
// character after), or null when the token begins with none that holds the position.
const char* FindAddressEnd(const char* position, const char* tokenStart, const char* textEnd);

// Whether label (ASCII, any case) is a top-level domain of the public suffix list.
bool IsTopLevelDomain(std::string_view label);

}  // namespace engine_standin
