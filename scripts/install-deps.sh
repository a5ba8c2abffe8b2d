#!/usr/bin/env bash
# Installs the Debian packages Selvane builds, runs and tests with. Safe to run
# again: it asks apt only for what is missing and says nothing when all is there.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config make git
  # libraries
  libgit2-dev qtbase5-dev libkf5syntaxhighlighting-dev libssh-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev zlib1g-dev
  # installed files: icon sizes, the manual page's check, the Debian package
  librsvg2-bin dpkg-dev desktop-file-utils appstream man-db groff-base bsdextrautils
  # fonts
  fonts-inter fonts-jetbrains-mono fonts-dejavu-core fonts-roboto-unhinted fonts-symbola fontconfig
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # real peers for tests
  openssh-server openssh-client lighttpd lighttpd-mod-openssl openssl
  # the signers git runs for commit.gpgsign (openpgp, x509; ssh is openssh-client)
  gnupg gpgsm
  xvfb xdotool libx11-dev libxtst-dev python3
  # Git LFS, whose filter process the filter-driver tests run against git
  git-lfs
  # a private session bus, and the desktop accessibility stack, for the
  # theme and screen-reader tests
  dbus dbus-bin dbus-daemon at-spi2-core python3-pyatspi
)
# `--fuzz`: clang with libFuzzer and its own C++ library, for scripts/fuzz.sh.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and no root or sudo to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
