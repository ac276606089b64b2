#!/bin/bash
# Replications with the second key file, after run-all.sh.
set -u
cd /work/wt/i25
while pgrep -f "run-all.s[h]" > /dev/null; do sleep 10; done
E=/tmp/i25-study/vornesk-46d218a
KB=/tmp/i25-study/bits-B/random.tab
S=tools/vornesk-study
POS=$(ls games/positions/*.game)
GAMES=$(ls games/*.game | grep -v example)
ALL=new,old,deep,big1,bigAll,depthAge,twoTier,depthAgeBound
run() { echo "== $(date +%T) start $1"; shift; "$S" run --engine $E -j 6 "$@" 2>&1 | tail -2; echo "== $(date +%T) done"; }
run S5a --design positions --games $POS --depth 6 --schemes $ALL --levels 1,2 --tt-bits 12 --random-tab $KB --out /tmp/i25-study/entries-B
run S5b --design positions --games $POS --depth 6 --schemes $ALL --levels none --buckets 4 --tt-bits 10 --random-tab $KB --out /tmp/i25-study/entries-B
run S6 --games $GAMES --colors both --from 1 --depth 5 --schemes $ALL --levels 1,2 --buckets 3,4 --tt-mib 1 --random-tab $KB --out /tmp/i25-study/games-memory-B
echo "== all done $(date +%T)"
