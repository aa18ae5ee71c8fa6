# Text for the terminal (source it): brev_escaped TEXT prints TEXT by the suite's one rule for
# outside text in messages, written out in interfaces/terminal_text.h, byte for byte as the
# programs show it: a backslash is doubled; C0 controls, DEL and bytes that do not begin a
# well-formed UTF-8 character are \xHH (ESC is \x1b); C1 controls, the line and paragraph
# separators, format characters (bidirectional controls, zero-width characters, the soft hyphen,
# ...) and the other default-ignorable characters are \u{h...}, their code point in hexadecimal;
# everything else is as it is. So what a user typed is shown, never acted on by the terminal,
# and one name never reads as another.

# The code points shown as \u{h...}: first and last of each range, in order (the programs'
# table in interfaces/terminal_text.h).
_brev_hidden=(
  0x0080 0x009F 0x00AD 0x00AD 0x034F 0x034F 0x0600 0x0605 0x061C 0x061C 0x06DD 0x06DD
  0x070F 0x070F 0x0890 0x0891 0x08E2 0x08E2 0x115F 0x1160 0x17B4 0x17B5 0x180B 0x180F
  0x200B 0x200F 0x2028 0x202E 0x2060 0x206F 0x3164 0x3164 0xFE00 0xFE0F 0xFEFF 0xFEFF
  0xFFA0 0xFFA0 0xFFF0 0xFFFB 0x110BD 0x110BD 0x110CD 0x110CD 0x13430 0x1343F
  0x1BCA0 0x1BCA3 0x1D173 0x1D17A 0xE0000 0xE0FFF
)

# Adds the bytes of PIECE to brev_escaped's char and byte from i on (its locals, in the C locale).
_brev_take_bytes() {
  local piece=$1 j m=${#1}
  for ((j = 0; j < m; j++, i++)); do
    c=${piece:j:1}
    char[i]=$c
    printf -v b '%d' "'$c"
    if ((b < 0)); then b=$((b + 256)); fi
    byte[i]=$b
  done
}

brev_escaped() {
  local LC_ALL=C
  local s=$1 c shown i n b k len code least next hidden
  local -a char=() byte=() out=()
  # Printable ASCII without a backslash, as most names are, is shown as it is.
  if [[ $s != *[![:print:]]* && $s != *\\* ]]; then
    printf '%s' "$s"
    return
  fi
  n=${#s}
  # Each byte is taken once, in order, from pieces of 256 bytes, and what is shown is gathered
  # as a list: taking each byte from the whole text (${s:i:1} measures and copies it), or adding
  # to one growing string, makes the time grow with the square of the text's length. A short
  # text is cut into its pieces here, without a process; cutting copies the text once per piece,
  # so a longer one is read in pieces from a pipe.
  local piece
  i=0
  if ((n <= 4096)); then
    for ((k = 0; k < n; k += 256)); do _brev_take_bytes "${s:k:256}"; done
  else
    while IFS= read -r -d '' -N 256 piece || [ -n "$piece" ]; do
      _brev_take_bytes "$piece"
    done < <(printf '%s' "$s")
  fi
  i=0
  while ((i < n)); do
    b=${byte[i]}
    if ((b == 0x5C)); then
      out+=('\\')
      i=$((i + 1))
      continue
    fi
    if ((b < 0x20 || b == 0x7F)); then
      printf -v shown '\\x%02x' "$b"
      out+=("$shown")
      i=$((i + 1))
      continue
    fi
    if ((b < 0x80)); then
      out+=("${char[i]}")
      i=$((i + 1))
      continue
    fi
    # A well-formed UTF-8 character of len bytes, or len 0.
    len=0
    if ((b >= 0xC0 && b < 0xE0)); then
      len=2 code=$((b & 0x1F)) least=0x80
    elif ((b >= 0xE0 && b < 0xF0)); then
      len=3 code=$((b & 0x0F)) least=0x800
    elif ((b >= 0xF0 && b < 0xF8)); then
      len=4 code=$((b & 0x07)) least=0x10000
    fi
    if ((i + len > n)); then len=0; fi
    for ((k = 1; k < len; k++)); do
      next=${byte[i + k]}
      if (((next & 0xC0) != 0x80)); then
        len=0
        break
      fi
      code=$((code << 6 | (next & 0x3F)))
    done
    if ((len > 0 && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))); then
      len=0
    fi
    if ((len == 0)); then
      printf -v shown '\\x%02x' "$b"
      out+=("$shown")
      i=$((i + 1))
      continue
    fi
    hidden=0
    for ((k = 0; k < ${#_brev_hidden[@]}; k += 2)); do
      if ((code < _brev_hidden[k])); then break; fi
      if ((code <= _brev_hidden[k + 1])); then
        hidden=1
        break
      fi
    done
    if ((hidden)); then
      printf -v shown '\\u{%x}' "$code"
      out+=("$shown")
    else
      for ((k = 0; k < len; k++)); do out+=("${char[i + k]}"); done
    fi
    i=$((i + len))
  done
  printf '%s' "${out[@]}"
}
