#!/usr/bin/env bash
# Installs every Debian package that building, testing, fuzzing and benchmarking need.
# Does nothing when they are all there.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash scripts/setup.sh [--help]
Installs with apt-get (through sudo when not root) every Debian package that building, testing,
fuzzing and benchmarking need; does nothing when they are all there.
  --help   print this and end
EOF
}

. "$(dirname "${BASH_SOURCE[0]}")/lib/terminal.sh"

# The arguments first: a mistyped option must not reach apt-get.
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    *) echo "setup.sh: unknown argument \"$(brev_escaped "$1")\"" >&2; usage >&2; exit 2 ;;
  esac
done

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev libxslt1-dev libicu-dev
  clang libclang-rt-14-dev lld
  wamerican wfrench unicode-data
  calendar python3-fake-factory
  python3 libhunspell-dev hunspell-en-us wordnet-base wbritish
  hyphen-en-us libhyphen-dev
  libre2-dev
  an
  codespell
  unrtf
  bible-kjv bible-kjv-text hunspell hunspell-en-gb r-cran-janeaustenr dict-devil
  wamerican-small wbritish-small wamerican-large wbritish-large wamerican-huge wbritish-huge
  scowl
  chromium-headless-shell
  publicsuffix
)

# One query for all of them: a second run of the scripts checks in a fraction of a second.
installed=" $(dpkg-query -W -f='${Status} ${Package}\n' "${packages[@]}" 2>/dev/null |
  sed -n 's/^install ok installed //p' | tr '\n' ' ' || true) "
missing=()
for p in "${packages[@]}"; do
  case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
