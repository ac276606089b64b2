#!/bin/bash
# The bucket/keep-rule study, in priority order; -j 6 on a shared machine.
set -u
cd /work/wt/i25
E=/tmp/i25-study/vornesk-46d218a
KA=/work/wt/i25/docs/study/random.tab
S=tools/vornesk-study
POS=$(ls games/positions/*.game)
GAMES=$(ls games/*.game | grep -v example)
ALL=new,old,deep,big1,bigAll,depthAge,twoTier,depthAgeBound
run() { echo "== $(date +%T) start $1"; shift; "$S" run --engine $E -j 6 "$@" 2>&1 | tail -2; echo "== $(date +%T) done"; }
# Equal entries (4096), fresh table per position.
run S1a --design positions --games $POS --depth 6 --schemes $ALL --levels 1,2 --tt-bits 12 --random-tab $KA --out /tmp/i25-study/entries
run S1b --design positions --games $POS --depth 6 --schemes $ALL --levels none --buckets 4 --tt-bits 10 --random-tab $KA --out /tmp/i25-study/entries
# Equal memory (1 MiB), fresh table per position.
run S2 --design positions --games $POS --depth 6 --schemes $ALL --levels 1,2 --buckets 3,4 --tt-mib 1 --random-tab $KA --out /tmp/i25-study/memory
# Table carried through games, 1 MiB and 4096 entries.
run S3a --games $GAMES --colors both --from 1 --depth 5 --schemes $ALL --levels 1,2 --buckets 3,4 --tt-mib 1 --random-tab $KA --out /tmp/i25-study/games-memory
run S3b --games $GAMES --colors both --from 1 --depth 5 --schemes $ALL --levels 1,2 --tt-bits 12 --random-tab $KA --out /tmp/i25-study/games-entries
run S3c --games $GAMES --colors both --from 1 --depth 5 --schemes $ALL --levels none --buckets 4 --tt-bits 10 --random-tab $KA --out /tmp/i25-study/games-entries
# Signature bits, two key files.
for K in A B; do
  if [ $K = A ]; then TAB="--random-tab $KA"; else TAB=""; fi
  run S4$K-L2 --design positions --games $POS --depth 6 --schemes new --levels 2 --tt-bits 16 --check-bits 0,4,8,12,16,20,24,64 $TAB --out /tmp/i25-study/bits-$K
  if [ $K = B ]; then TAB="--random-tab /tmp/i25-study/bits-B/random.tab"; fi
  run S4$K-B4 --design positions --games $POS --depth 6 --schemes depthAge --levels none --buckets 4 --tt-bits 14 --check-bits 0,4,8,12,16,20,24,64 $TAB --out /tmp/i25-study/bits-$K
done
echo "== all done $(date +%T)"
