# Text for the terminal (source it): brev_escaped TEXT prints TEXT with its control characters
# (C0, DEL and, in UTF-8, C1) as \xHH or \u00HH and its backslashes doubled, so that what a
# user typed is shown, never acted on by the terminal.
brev_escaped() {
  local LC_ALL=C
  local s=$1 out='' c n i next
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    printf -v n '%d' "'$c"
    ((n < 0)) && n=$((n + 256))
    if ((n < 32 || n == 127)); then
      printf -v c '\\x%02x' "$n"
    elif [ "$c" = '\' ]; then
      c='\\'
    elif ((n == 0xC2 && i + 1 < ${#s})); then
      next=${s:i+1:1}
      printf -v n '%d' "'$next"
      ((n < 0)) && n=$((n + 256))
      if ((n >= 0x80 && n <= 0x9F)); then
        printf -v c '\\u%04x' "$n"
        i=$((i + 1))
      fi
    fi
    out+=$c
  done
  printf '%s' "$out"
}
