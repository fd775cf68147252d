#!/usr/bin/env bash
# Installs the Debian packages this project builds and tests with (LAPACK, GeographicLib and cs2cs
# only as test oracles), the python3 of the example scripts, and the comma-decimal locale the number
# tests run under. Quiet and quick when all is present; runs apt-get update only when something is
# missing. Works the same run as root and as a user with sudo (sudo drops the environment, so
# apt-get's settings go on its command line).
#
# SUITE_BENCH_EXTRAS=1 also installs the peer solver library of bench/peer (a benchmark extra;
# nothing that `make test` builds or runs needs it).
set -euo pipefail

packages=(
  build-essential cmake make pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  liblua5.2-dev
  libproj-dev proj-data proj-bin
  libpcre2-dev
  libshp-dev
  liblapack-dev
  libgeographiclib-dev
  locales
  python3
  gawk time
)
test_locale=de_DE.UTF-8
if [ "${SUITE_BENCH_EXTRAS:-0}" = 1 ]; then
  packages+=(libceres-dev)
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  as_root=(none)
fi

run_as_root() {
  if [ "${as_root[*]}" = none ]; then
    echo "install-deps: $1 and not running as root (no sudo either)" >&2
    exit 1
  fi
  shift
  "${as_root[@]}" "$@"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  run_as_root "missing packages (${missing[*]})" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  run_as_root "missing packages (${missing[*]})" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The number reader is tested under a comma-decimal locale (locale -a spells it de_DE.utf8); without
# it those tests are skipped, so a locale that cannot be made is a warning, not a failure.
has_test_locale() { locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; }
if ! has_test_locale; then
  if [ "${as_root[*]}" != none ]; then
    "${as_root[@]}" localedef -i de_DE -f UTF-8 "$test_locale" >/dev/null 2>&1 || true
  fi
  if ! has_test_locale; then
    echo "install-deps: could not make the locale $test_locale; the comma-decimal tests will be skipped" >&2
  fi
fi
