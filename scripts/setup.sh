#!/usr/bin/env bash
# Installs the Debian packages that building, testing, fuzzing and benchmarking need, or with
# --main only those the menu host's run (scripts/run.sh) builds and runs with. Does nothing when
# they are all there; a user who may not install them is told what is missing and how to get it.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bash scripts/setup.sh [--main] [--help]
Installs with apt-get (through sudo when not root) every Debian package that building, testing,
fuzzing and benchmarking need; does nothing when they are all there.
  --main   only those that configuring the build, the sample installation and run.sh need
           (not the tests' and benchmarks' own)
  --help   print this and end
Ends with 0 when every package is there, 1 when some are missing and this user cannot install
them (it says which, and how to get them), 2 for a usage error, or apt-get's status.
EOF
}

. "$(dirname "${BASH_SOURCE[0]}")/lib/terminal.sh"

main_only=0
# The arguments first: a mistyped option must not reach apt-get.
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --main) main_only=1 ;;
    *) echo "setup.sh: unknown argument \"$(brev_escaped "$1")\"" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

# What configuring needs (every find_package, find_file and list checked at configure time is
# required, the benchmarks' library too, as they are configured by default), what the sample
# installation is built from (its English, game and proper-name lexicons: without these
# packages the build leaves them out, and stays configured so), and the folder rule's ACL reader.
main_packages=(
  cmake ninja-build g++ pkg-config lld
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev libxslt1-dev libicu-dev libhyphen-dev
  python3 publicsuffix scowl
  wamerican wbritish wamerican-small wbritish-small wamerican-large wbritish-large
  wamerican-huge wbritish-huge hunspell-en-us hunspell-en-gb wordnet-base
  wfrench calendar python3-fake-factory
  acl
)
# What only the tests, the fuzzing and the benchmarks use.
test_packages=(
  clang libclang-rt-14-dev
  unicode-data hyphen-en-us
  libhunspell-dev hunspell libre2-dev
  an codespell unrtf
  bible-kjv bible-kjv-text r-cran-janeaustenr dict-devil
  chromium-headless-shell
)
packages=("${main_packages[@]}")
[ "$main_only" = 1 ] || packages+=("${test_packages[@]}")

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

# Says why the packages cannot be installed here and how to get them, and ends.
cannot_install() {
  local again="bash scripts/setup.sh"
  [ "$main_only" = 0 ] || again+=" --main"
  cat >&2 <<EOF
setup.sh: these packages are missing: ${missing[*]}
They cannot be installed here: $*. An administrator can install them with
  sudo $again
or
  sudo apt-get install ${missing[*]}
EOF
  exit 1
}

if ! command -v apt-get > /dev/null; then
  cannot_install "apt-get, which installs them, is missing" \
    "(this set-up knows Debian's packages only)"
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    cannot_install "installing needs root, and sudo is not installed"
  fi
  # A user sudo lets in without asking goes on; one it asks for a password is asked, at a
  # terminal only; a user it refuses is told here, not by apt-get's failure.
  if ! sudo -n true 2> /dev/null; then
    if [ ! -t 0 ] || [ ! -t 2 ]; then
      cannot_install "installing needs root, and sudo lets this user in only with a password" \
        "(which only a terminal could give) or not at all"
    fi
    echo "setup: installing ${missing[*]} needs root: sudo asks for your password" >&2
    if ! sudo -v; then
      cannot_install "installing needs root, and sudo did not let this user in"
    fi
  fi
  sudo=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
