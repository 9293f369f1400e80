#!/bin/sh
# How the application ends, seen from outside: probe_ends.sh PROBE setup-fails|request-exit
probe=$1
case $2 in
  setup-fails)
    err=$(mktemp)
    "$probe" --setup-fails 2>"$err"
    code=$?
    cat "$err" >&2
    grep -qx 'Failed to setup app: no window today' "$err"
    found=$?
    rm -f "$err"
    [ "$code" -ne 0 ] && [ "$found" -eq 0 ]
    ;;
  request-exit)
    "$probe" --request-exit 7
    [ $? -eq 7 ]
    ;;
  *) exit 2 ;;
esac
