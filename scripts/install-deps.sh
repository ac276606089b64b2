#!/bin/sh
# Installs the Debian packages that building and testing Vornesk needs on a
# fresh machine. Safe to run again: when everything is present it prints
# nothing and exits 0. Must run as root (or through sudo).
set -eu

# Build and unit tests; the GUI games (xboard under a virtual X server,
# fairymax as the opponent, stockfish as the referee of legal moves); the
# study plots (matplotlib for Debian's own python3); the fuzz targets
# (clang++ with libFuzzer and the sanitizer runtimes); the layout check
# (clang-format); polyglot, which puts the engine's UCI mode under xboard;
# node and npm for the UCI client library test (its npm packages are
# installed below, from the lock file); the study's cluster tests (a
# single-node Slurm with munge, an sshd on a loopback port and GNU parallel,
# all started and stopped by the tests themselves); scid-data, whose opening
# classification the broad position suite is played out from.
PACKAGES="
cmake
g++
libgtest-dev
libgmock-dev
python3
python3-matplotlib
xboard
xvfb
fairymax
stockfish
clang
libclang-rt-14-dev
clang-format
polyglot
slurm-wlm
munge
openssh-server
openssh-client
parallel
scid-data
"

here=$(cd "$(dirname "$0")" && pwd)
uci_node="$here/../tests/uci-node"

# The npm packages of the UCI client test, exactly as locked; nothing to do
# when they are in place. Node and npm themselves come with the machine.
npm_packages() {
    if [ -d "$uci_node/node_modules/node-uci" ] && [ -d "$uci_node/node_modules/chess.js" ] &&
        [ "$uci_node/node_modules/.package-lock.json" -nt "$uci_node/package-lock.json" ]; then
        return 0
    fi
    if ! command -v npm >/dev/null 2>&1; then
        echo "install-deps.sh: npm not found (needed for tests/uci-node)" >&2
        return 1
    fi
    echo "install-deps.sh: installing the npm packages of tests/uci-node"
    (cd "$uci_node" && npm ci --no-audit --no-fund --silent) \
        || { echo "install-deps.sh: npm ci in tests/uci-node failed" >&2; return 1; }
}

missing=""
for p in $PACKAGES; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    case "$status" in
        ii*) ;;
        *) missing="$missing $p" ;;
    esac
done

if [ -z "$missing" ]; then
    npm_packages
    exit $?
fi

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        exec sudo -E "$0" "$@"
    fi
    echo "install-deps.sh: must run as root to install:$missing" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps.sh: installing$missing"
# The package lists may be stale or absent on a fresh machine: refresh them
# once, then install.
apt-get update -q || { echo "install-deps.sh: apt-get update failed" >&2; exit 1; }
# The daemons among these (sshd, munged, slurmctld, slurmd) are for the
# tests, which start their own; keep the packages from starting them at
# install time, unless the machine already has a policy of its own.
policy=""
if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    printf '#!/bin/sh\nexit 101\n' > "$policy"
    chmod 755 "$policy"
fi
# shellcheck disable=SC2086
if apt-get install -y -q --no-install-recommends $missing; then status=0; else status=$?; fi
[ -n "$policy" ] && rm -f "$policy"
[ "$status" -eq 0 ] || { echo "install-deps.sh: apt-get install failed" >&2; exit 1; }

# Check that the programs the tests call are really there now.
for prog in /usr/games/xboard /usr/bin/Xvfb /usr/games/fairymax /usr/games/stockfish /usr/bin/python3 /usr/bin/clang++ \
        /usr/bin/clang-format /usr/games/polyglot /usr/sbin/slurmctld /usr/sbin/slurmd /usr/bin/sbatch /usr/sbin/munged \
        /usr/sbin/sshd /usr/bin/parallel; do
    if [ ! -x "$prog" ]; then
        echo "install-deps.sh: $prog still missing after install" >&2
        exit 1
    fi
done
[ -f /usr/share/scid/data/scid.eco ] \
    || { echo "install-deps.sh: /usr/share/scid/data/scid.eco still missing after install" >&2; exit 1; }
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null \
    || { echo "install-deps.sh: matplotlib not importable by /usr/bin/python3" >&2; exit 1; }
npm_packages || exit 1
echo "install-deps.sh: done"
