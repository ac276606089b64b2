#!/bin/bash
# Search speed of Vornesk against Debian's fairymax, side by side: the same
# seven positions as the search signature and bench/search_bench.cpp, on
# the same machine, in the same run, one engine right after the other for
# every position so that a change in machine load hits both alike.
#
#   tools/search-ratio.sh [ENGINE] [RUNS]
#     ENGINE  the vornesk binary (default: build/vornesk beside this script)
#     RUNS    how many times the whole comparison runs (default 3)
#
# How the two are compared:
#   - Each engine's nodes per second is its own figure: nodes as that
#     engine counts them, divided by the search time it reports.
#   - Vornesk runs in test mode (-file NAME -depth D -color C) at the default
#     settings; per position its statistics line gives nodes and n/s, and
#     nodes / (n/s) the seconds up to the last separator line.
#   - fairymax is driven over xboard ("xboard", "protover 2", "new",
#     "force", "post", the position, "st 1000", "sd N", "go"); per position
#     its last thinking line "depth score time(cs) nodes pv" gives nodes and
#     time. Positions are set up with "edit" (White to move) or by playing
#     the moves that lead to them (Black to move, and the en-passant case).
#   - Fixed depths, chosen per engine so that each search takes from about
#     half a second to a few seconds (depths mean different things to the
#     two engines); a ply deeper, Vornesk's rate stays about the same.
#   - The rate of a run is the sum of nodes over the sum of seconds of its
#     seven searches; the ratio is Vornesk's rate over fairymax's.
set -u

here=$(cd "$(dirname "$0")" && pwd)
engine=${1:-$here/../build/vornesk}
runs=${2:-3}
fairymax=/usr/games/fairymax

if [[ ! -x $engine ]]; then
    echo "search-ratio: no engine binary at $engine" >&2
    exit 1
fi
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
if [[ ! -x $fairymax ]]; then
    echo "search-ratio: installing fairymax" >&2
    apt-get install -y fairymax >/dev/null || { apt-get update >/dev/null && apt-get install -y fairymax >/dev/null; } ||
        { echo "search-ratio: cannot install fairymax" >&2; exit 1; }
fi

# name | game file text | colour | Vornesk depth | fairymax moves (empty: edit) | fairymax depth
names=(ruy-lopez kiwipete rook-ending promotions pawn-on-d7 symmetric-middlegame en-passant)
declare -A game colour depth fmMoves fmDepth
game[ruy-lopez]=$'1.e2e4 e7e5 2.g1f3 b8c6 3.f1b5\n'
colour[ruy-lopez]=black; depth[ruy-lopez]=8; fmMoves[ruy-lopez]="e2e4 e7e5 g1f3 b8c6 f1b5"; fmDepth[ruy-lopez]=8
game[kiwipete]=$'Ke1 Qf3 Ra1 Rh1 Bd2 Be2 Ne5 Nc3 d5 e4 a2 b2 c2 f2 g2 h2\nKe8 Qe7 Ra8 Rh8 Bg7 Ba6 Nb6 Nf6 a7 c7 d7 f7 e6 g6 b4 h3\nWTM ws wl bs bl\n'
colour[kiwipete]=white; depth[kiwipete]=7; fmMoves[kiwipete]=""; fmDepth[kiwipete]=9
game[rook-ending]=$'Ka5 Rb4 b5 e2 g2\nKh4 Rh5 c7 d6 f4\nWTM\n'
colour[rook-ending]=white; depth[rook-ending]=11; fmMoves[rook-ending]=""; fmDepth[rook-ending]=16
game[promotions]=$'Kg1 Qd1 Ra1 Rf1 Ba4 Bb4 Nh6 Nf3 a7 b5 c4 e4 a2 d2 g2 h2\nKe8 Qa3 Ra8 Rh8 Bb6 Bg6 Nf6 Na5 b7 c7 d7 f7 g7 h7 b2\nWTM bs bl\n'
colour[promotions]=white; depth[promotions]=9; fmMoves[promotions]=""; fmDepth[promotions]=10
game[pawn-on-d7]=$'Ke1 Qd1 Ra1 Rh1 Bc4 Bc1 Ne2 Nb1 d7 a2 b2 c2 g2 h2\nKf8 Qd8 Ra8 Rh8 Bc8 Be7 Nb8 Nf2 a7 b7 f7 g7 h7 c6\nWTM ws wl\n'
colour[pawn-on-d7]=white; depth[pawn-on-d7]=8; fmMoves[pawn-on-d7]=""; fmDepth[pawn-on-d7]=10
game[symmetric-middlegame]=$'Kg1 Qe2 Ra1 Rf1 Bg5 Bc4 Nc3 Nf3 e4 a3 d3 b2 c2 f2 g2 h2\nKg8 Qe7 Ra8 Rf8 Bc5 Bg4 Nc6 Nf6 b7 c7 f7 g7 h7 a6 d6 e5\nWTM\n'
colour[symmetric-middlegame]=white; depth[symmetric-middlegame]=7; fmMoves[symmetric-middlegame]=""; fmDepth[symmetric-middlegame]=7
game[en-passant]=$'Ke1 Qd1 Ra1 Rh1 Bc1 Bf1 Nf3 Nb1 d4 e4 a2 b2 c2 f2 g2 h2\nKe8 Qd8 Ra8 Rh8 Bc8 Bf8 Nb8 Ng8 a7 b7 d7 e7 f7 g7 h7 c4\nBTM d3 ws wl bs bl\n'
colour[en-passant]=black; depth[en-passant]=8; fmMoves[en-passant]="e2e4 c7c5 g1f3 c5c4 d2d4"; fmDepth[en-passant]=9

work=$(mktemp -d /tmp/search-ratio-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/games"
for n in "${names[@]}"; do printf '%s' "${game[$n]}" > "$work/games/$n"; done

# fairymax's setup commands for a position: its moves, or an edit block
# built from the first two lines of the game file (a bare square is a pawn).
fairymaxSetup() {
    local n=$1
    if [[ -n ${fmMoves[$n]} ]]; then
        tr ' ' '\n' <<< "${fmMoves[$n]}"
        return
    fi
    local white black
    white=$(sed -n 1p <<< "${game[$n]}")
    black=$(sed -n 2p <<< "${game[$n]}")
    echo edit
    echo "#"
    for w in $white; do [[ ${#w} == 2 ]] && w="P$w"; echo "$w"; done
    echo c
    for w in $black; do [[ ${#w} == 2 ]] && w="P$w"; echo "$w"; done
    echo .
}

# Prints "nodes seconds" of Vornesk's search of position $1.
vorneskSearch() {
    local n=$1 out
    out=$(cd "$work" && "$engine" -file "$n" -depth "${depth[$n]}" -color "${colour[$n]}")
    awk '/^[0-9]+ nodes \(int:[0-9]+, leaf:[0-9]+, quies:[0-9]+\), [0-9]+ n\/s$/ {
             nodes = $1; rate = $(NF - 1)
         }
         END {
             if (nodes == "" || rate == 0) { print "0 0"; exit }
             printf "%d %.4f\n", nodes, nodes / rate
         }' <<< "$out"
}

# Prints "nodes seconds" of fairymax's last thinking line for position $1.
fairymaxSearch() {
    local n=$1 line last=""
    coproc FM { exec "$fairymax" 2>&1; }
    {
        printf 'xboard\nprotover 2\nnew\nforce\npost\n'
        fairymaxSetup "$n"
        printf 'st 1000\nsd %s\ngo\n' "${fmDepth[$n]}"
    } >&"${FM[1]}"
    while IFS= read -r -t 600 line <&"${FM[0]}"; do
        [[ $line == move* ]] && break
        if [[ $line =~ ^\ *[0-9]+\ +-?[0-9]+\ +([0-9]+)\ +([0-9]+)\  ]]; then
            last="${BASH_REMATCH[2]} ${BASH_REMATCH[1]}"
        fi
    done
    echo quit >&"${FM[1]}"
    wait "$FM_PID" 2>/dev/null
    if [[ -z $last ]]; then echo "0 0"; return; fi
    awk '{ printf "%d %.4f\n", $1, $2 / 100 }' <<< "$last"
}

rate() { awk -v n="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.0f", n / s; else print 0 }'; }

echo "search-ratio: $(basename "$engine") against fairymax ($(dpkg-query -W -f='${Version}' fairymax 2>/dev/null))"
echo "machine: $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
ratios=()
for ((run = 1; run <= runs; run++)); do
    echo
    echo "run $run"
    printf '  %-22s %6s %10s %8s %10s   %6s %10s %8s %10s\n' position depth nodes seconds "n/s" depth nodes seconds "n/s"
    vn=0 vs=0 fn=0 fs=0
    for n in "${names[@]}"; do
        read -r a b < <(vorneskSearch "$n")
        read -r c d < <(fairymaxSearch "$n")
        printf '  %-22s %6s %10s %8s %10s   %6s %10s %8s %10s\n' "$n" "${depth[$n]}" "$a" "$b" "$(rate "$a" "$b")" \
            "${fmDepth[$n]}" "$c" "$d" "$(rate "$c" "$d")"
        vn=$((vn + a)); fn=$((fn + c))
        vs=$(awk -v x="$vs" -v y="$b" 'BEGIN { print x + y }')
        fs=$(awk -v x="$fs" -v y="$d" 'BEGIN { print x + y }')
    done
    vr=$(rate "$vn" "$vs"); fr=$(rate "$fn" "$fs")
    ratio=$(awk -v a="$vr" -v b="$fr" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
    printf '  %-22s %6s %10s %8.2f %10s   %6s %10s %8.2f %10s\n' total "" "$vn" "$vs" "$vr" "" "$fn" "$fs" "$fr"
    echo "  ratio (vornesk n/s / fairymax n/s): $ratio"
    ratios+=("$ratio")
done
echo
echo "ratios: ${ratios[*]} (target: at least 3)"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
