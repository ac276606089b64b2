#!/bin/sh
# Resident size of the engine while it waits for its first input line.
#
# usage: tools/measure-rss.sh [ENGINE [ENGINE OPTIONS...]]
#        (ENGINE defaults to build/vornesk; options such as -ttBits 20 are
#        handed on, so other table sizes can be compared)
#
# The engine runs in a fresh temporary folder (it writes random.tab there)
# with its standard input on a pipe that stays open, so it sits at the
# prompt; once the prompt is out, VmRSS and VmHWM are read from
# /proc/PID/status. Then the pipe is closed and the engine ends normally.
set -eu

engine=${1:-build/vornesk}
[ $# -gt 0 ] && shift
case $engine in
    /*) ;;
    *) engine=$(pwd)/$engine ;;
esac
if [ ! -x "$engine" ]; then
    echo "measure-rss: no engine at $engine" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vornesk-rss-XXXXXX")
pid=
cleanup() {
    exec 3>&- 2>/dev/null || true
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkfifo "$work/in"
cd "$work"
"$engine" "$@" <"$work/in" >"$work/out" &
pid=$!
exec 3>"$work/in"   # the engine's stdin stays open while we hold this end

# Wait up to 30 s for the prompt "> " that ends the start-up output.
tries=0
while [ "$(tail -c 2 "$work/out" 2>/dev/null)" != "> " ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "measure-rss: the engine ended before its prompt:" >&2
        cat "$work/out" >&2
        exit 1
    fi
    tries=$((tries + 1))
    if [ $tries -gt 300 ]; then
        echo "measure-rss: no prompt after 30 s" >&2
        exit 1
    fi
    sleep 0.1
done

rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
hwm_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
table=$(sed -n 's/^Initializing transposition table .* --> \([0-9]*\) bytes$/\1/p' "$work/out")
table=${table:-0}

exec 3>&-
wait "$pid" || true
pid=

echo "engine:            $engine $*"
echo "table:             $table bytes"
echo "VmRSS at prompt:   $rss_kb kB ($((rss_kb * 1024)) bytes)"
echo "VmHWM at prompt:   $hwm_kb kB ($((hwm_kb * 1024)) bytes)"
echo "RSS beyond table:  $((rss_kb * 1024 - table)) bytes"
