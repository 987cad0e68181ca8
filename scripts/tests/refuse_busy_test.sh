#!/bin/sh
# scripts/refuse-busy: fails while a program runs from the directory or holds a file in it
# open, also one whose files were deleted under it; passes once it has ended.
set -u
script="$1/scripts/refuse-busy"
dir=$(mktemp -d)
trap 'kill $runner $holder 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cp /bin/sleep "$dir/TAVENL"
"$dir/TAVENL" 30 & runner=$!
sleep 30 3<"$dir/TAVENL" & holder=$!   # a program elsewhere holding a file there open
sleep 0.3
"$script" "$dir" 2>"$dir.out" && fail "passed while programs run there"
grep -q "process $runner" "$dir.out" || fail "did not name the program running there"
grep -q "process $holder" "$dir.out" || fail "did not name the program holding a file"
kill $holder; wait $holder 2>/dev/null
rm "$dir/TAVENL"
"$script" "$dir" 2>/dev/null && fail "passed while a program runs on a deleted file there"
kill $runner; wait $runner 2>/dev/null
"$script" "$dir" || fail "refused a directory nothing uses"
"$script" "$dir/missing" || fail "refused a directory that is not there"
rm -f "$dir.out"
echo "ok"
