#!/usr/bin/env python3
"""Writes the sources of the proper-name ('Xprs') word list of the sample installation.

From the Debian packages that scripts/setup.sh installs:
  calendar (BSD): calendar.birthday, .music and .history name real persons
      ("Isaac Asimov born in ...", "Wolfgang Amadeus Mozart is born in ..."): surname and
      first names; fr_FR/calendar.fetes: French first names;
  python3-fake-factory (Expat): fr_FR first names, surnames and particles.

Output folder (argument 1), texts in Windows-1252, sorted, so that two runs give the same
bytes:
  names.txt       "surname_first names<TAB>kind": the press list's entries, folded to lower
                  case as the check looks them up; kind "2" (a real person's full name)
  associations.txt "first name|surname_first names": a first name's associations
  firstnames.txt  French first names, one a line, as written
  surnames.txt    French surnames, one a line, as written
  particles.txt   the particles of generated names
  lexicon/        the sources of the 'Xprs' lexicon that build_xprs_lexicon compiles (the
                  English builder's files, code bytes in hexadecimal): main.lex holds the
                  surnames as written and folded, as proper names (code 04, its extra byte
                  the proper-name bit 0x40 the press check reads, flag 0x40), reference.lex the
                  "surname_first names" entries (code 04, kind in the second byte, one extra
                  byte), phrases.lex the first names and their associations
                  (".first name_surname_first names", code 01), alphabet.txt the characters
                  they use; the other lists are empty
"""
import argparse
import os
import re
import sys

CALENDAR = "/usr/share/calendar"
PERSON_FILES = ["calendar.birthday", "calendar.music", "calendar.history"]
FETES = os.path.join(CALENDAR, "fr_FR", "calendar.fetes")
FAKER = "/usr/lib/python3/dist-packages/faker/providers/person/fr_FR/__init__.py"

# "MM/DD<TAB>First [Middle] Surname [is] born|dies|died ..."
PERSON = re.compile(
    r"^\d\d/\d\d\*?\t((?:[A-Z][a-z]+\.? ){1,2}[A-Z][a-z]+(?:-[A-Z][a-z]+)?) (?:is )?(?:born|dies|died)\b")
FETE = re.compile(r"(?:N'oubliez pas les|Bonne f\u00eate aux|c'est la St\(e\)) ([A-Z\u00c0-\u00dd][^ !.]+)")
KIND_FULL_NAME = "2"

# Code bytes of the lexicon: a proper name's class and bit, a full name's reference code.
SURNAME_CODE = "04 40 40"
REFERENCE_CODE = "04 4%s 4%s"
FIRST_NAME_CODE = "02 00"
ASSOCIATION_CODE = "01 00"
# A lexicon's alphabet holds at most 63 characters: these first, then the other letters the
# names use (the surnames' capitals among them), most frequent first; a name with a character
# left out is not compiled.
BASE_ALPHABET = " '-._()" + "abcdefghijklmnopqrstuvwxyz"
ALPHABET_SIZE = 63


def folded(text):
    return text.lower()


def persons():
    found = set()
    for name in PERSON_FILES:
        path = os.path.join(CALENDAR, name)
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                m = PERSON.match(line)
                if not m:
                    continue
                words = m.group(1).split(" ")
                if any(w.endswith(".") for w in words[1:]):
                    continue
                found.add((words[-1], " ".join(words[:-1])))
    return sorted(found)


def fetes():
    names = set()
    with open(FETES, encoding="utf-8") as f:
        for line in f:
            for m in FETE.finditer(line):
                names.add(m.group(1))
    return names


def faker_tuple(text, name):
    m = re.search(name + r" = \((.*?)\)", text, re.S)
    return re.findall(r"'([^']+)'", m.group(1)) if m else []


def encodable(word):
    try:
        word.encode("cp1252")
        return True
    except UnicodeEncodeError:
        return False


def write(folder, name, lines):
    with open(os.path.join(folder, name), "w", encoding="cp1252", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


def alphabet(words):
    counts = {}
    for w in words:
        for c in w:
            if c not in BASE_ALPHABET:
                counts[c] = counts.get(c, 0) + 1
    extra = sorted(counts, key=lambda c: (-counts[c], c))
    return BASE_ALPHABET + "".join(extra[:ALPHABET_SIZE - len(BASE_ALPHABET)])


def write_lexicon(folder, people):
    """The lexicon sources: the builder's files, the unused lists empty."""
    os.makedirs(folder, exist_ok=True)
    entries = ["%s_%s" % (folded(s), folded(v)) for s, v in people]
    letters = alphabet(entries + [s for s, _ in people])
    entries = sorted(set(e for e in entries if all(c in letters for c in e)))
    known = set(e.split("_")[0] for e in entries)
    # A surname as written in a text ("Asimov") and folded ("asimov"): the walk is exact.
    surnames = sorted(known | set(s for s, _ in people
                                  if folded(s) in known and all(c in letters for c in s)))
    write(folder, "alphabet.txt", [letters])
    write(folder, "main.lex", ["BUILD:1"] + ["%s\t/%s" % (n, SURNAME_CODE) for n in surnames])
    write(folder, "reference.lex",
          ["%s\t/%s" % (e, REFERENCE_CODE % (KIND_FULL_NAME, KIND_FULL_NAME)) for e in entries])
    # The phrase list: each first name (as written and folded) and its associations
    # ".first name_surname_first names" (code 01: the associations the press check reads).
    phrases = set()
    known = set(entries)
    for s, v in people:
        key = "%s_%s" % (folded(s), folded(v))
        if key not in known:
            continue
        first = v.split(" ")[0]
        for written in (first, folded(first)):
            if all(c in letters for c in written):
                phrases.add("%s\t/%s" % (written, FIRST_NAME_CODE))
                phrases.add(".%s_%s\t/%s" % (written, key, ASSOCIATION_CODE))
    write(folder, "phrases.lex", sorted(phrases))
    for name in ("codeflags.txt", "endings.term", "termination.lex", "ending.lex",
                 "variant.lex", "case.txt"):
        write(folder, name, [])


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", help="the output folder (made when missing)")
    folder = parser.parse_args().folder
    os.makedirs(folder, exist_ok=True)
    with open(FAKER, encoding="utf-8") as f:
        faker = f.read()
    first = sorted(w for w in fetes() | set(faker_tuple(faker, "first_names_male")) |
                   set(faker_tuple(faker, "first_names_female")) if encodable(w))
    last = sorted(w for w in set(faker_tuple(faker, "last_names")) if encodable(w))
    particles = sorted(set(faker_tuple(faker, "prefixes")))
    people = [(s, v) for s, v in persons() if encodable(s + v)]
    write(folder, "names.txt",
          sorted("%s_%s\t%s" % (folded(s), folded(v), KIND_FULL_NAME) for s, v in people))
    write(folder, "associations.txt",
          sorted("%s|%s_%s" % (folded(v.split(" ")[0]), folded(s), folded(v)) for s, v in people))
    write(folder, "firstnames.txt", first)
    write(folder, "surnames.txt", last)
    write(folder, "particles.txt", particles)
    write_lexicon(os.path.join(folder, "lexicon"), people)


if __name__ == "__main__":
    main()
