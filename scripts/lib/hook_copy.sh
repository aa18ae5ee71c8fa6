# run.sh's check that the menu host leaves no copy of its hook library (source it), apart so that
# its tests can run it on a folder of their own. Where the copy lies is asked of the menu host
# ("getHookPath"), never assumed:
#
#   brev_native_path SHOWN       prints the POSIX path of a Windows path as the suite's tools
#                                show it (Z:\\a\\b, backslashes doubled: /a/b); fails for one it
#                                cannot give back whole (not on Z:, or with an escaped byte)
#   brev_hook_copies_left DIR    prints the names of the hook library copies (_BM_Hook_*) in
#                                DIR, one a line; succeeds when there is one

brev_native_path() {
  local shown=$1
  case "$shown" in 'Z:\\'*) ;; *) return 1 ;; esac
  shown=${shown#Z:}
  shown=${shown//\\\\//}
  # Any backslash left began an escape (\xHH, \u{...}): the bytes it stands for are not known.
  case "$shown" in *\\*) return 1 ;; esac
  printf '%s\n' "$shown"
}

brev_hook_copies_left() {
  local folder=$1 copy found=1
  for copy in "$folder"/_BM_Hook_*; do
    [ -e "$copy" ] || [ -L "$copy" ] || continue
    printf '%s\n' "${copy##*/}"
    found=0
  done
  return "$found"
}
