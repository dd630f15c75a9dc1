#!/usr/bin/env bash
# make-sample-data against a folder that already holds files: it writes its
# own files when missing or still as it wrote them, keeps a file of the set
# the user changed, never touches other files, and fails on a folder it
# cannot use. Usage: make_sample_data_test.sh <make-sample-data>
set -u
tool=${1:?make-sample-data}
work=$(mktemp -d /tmp/make-sample-data-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
sums() { (cd "$1" && find . -type f ! -name .make-sample-data -print0 | sort -z | xargs -0 sha256sum); }
# Whether the file holds what the first run wrote there.
as_first() { [ "$(sha256sum <"$d/$1" | cut -d' ' -f1)" = "$(grep " ./$1\$" "$work/first" | cut -d' ' -f1)" ]; }

d=$work/data
# A fresh folder: every file of the manifest written.
"$tool" "$d" >"$work/out" 2>&1 || fail "fresh folder: exit $?"
count=$(wc -l <"$d/.make-sample-data")
[ "$count" -gt 0 ] || fail "empty manifest"
while read -r hash path; do
  [ -s "$d/$path" ] || fail "missing $path"
done <"$d/.make-sample-data"
[ "$(find "$d" -type f ! -name .make-sample-data | wc -l)" -eq "$count" ] || fail "files outside the manifest"
sums "$d" >"$work/first"

# Run again: the same bytes, nothing written.
"$tool" "$d" >"$work/out" 2>&1 || fail "second run: exit $?"
grep -q ": 0 written, $count up to date, 0 kept" "$work/out" || fail "second run: $(cat "$work/out")"
sums "$d" | cmp -s - "$work/first" || fail "second run changed files"

# The user's own file, a changed file of the set, a deleted one, a folder
# where a file belongs.
wav=$(grep -m1 '\.wav$' "$d/.make-sample-data" | cut -d' ' -f2)
pty=$(grep -m1 '\.pty$' "$d/.make-sample-data" | cut -d' ' -f2)
ani=$(grep -m1 '\.ani$' "$d/.make-sample-data" | cut -d' ' -f2)
echo "mine" >"$d/notes.txt"
echo "my own sound" >"$d/$wav"
rm "$d/$pty"
rm "$d/$ani" && mkdir "$d/$ani"
"$tool" "$d" >"$work/out" 2>&1 || fail "third run: exit $?"
grep -q ": 1 written, $((count - 3)) up to date, 2 kept" "$work/out" || fail "third run: $(cat "$work/out")"
[ "$(cat "$d/notes.txt")" = "mine" ] || fail "the user's own file changed"
[ "$(cat "$d/$wav")" = "my own sound" ] || fail "the changed $wav was overwritten"
grep -q "keeping .*$wav" "$work/out" || fail "the kept $wav is not named"
[ -d "$d/$ani" ] || fail "the folder at $ani was replaced"
as_first "$pty" || fail "the deleted $pty was not restored"
ls "$d"/*.tmp "$d"/*/*/*.tmp >/dev/null 2>&1 && fail "temporary files left"

# A file the tool wrote earlier (its hash in the manifest) is brought up to
# date.
rmdir "$d/$ani"
"$tool" "$d" >/dev/null 2>&1
printf 'old' >>"$d/$pty"
old=$(python3 -c '
import sys
h = 0xcbf29ce484222325
for c in open(sys.argv[1], "rb").read():
    h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
print("%016x" % h)' "$d/$pty")
sed -i "s|^[0-9a-f]* $pty\$|$old $pty|" "$d/.make-sample-data"
"$tool" "$d" >"$work/out" 2>&1 || fail "fourth run: exit $?"
as_first "$pty" || fail "the tool's earlier $pty was not rewritten: $(cat "$work/out")"
# The same change without the manifest's word is the user's.
printf 'mine' >>"$d/$pty"
"$tool" "$d" >/dev/null 2>&1
as_first "$pty" && fail "a changed $pty the manifest does not know was overwritten"

# A path that is not a folder: one message, exit 1, nothing made.
touch "$work/plain"
if "$tool" "$work/plain" >"$work/out" 2>&1; then fail "a plain file as the folder succeeded"; fi
grep -q "not a folder" "$work/out" || fail "no message for a plain file: $(cat "$work/out")"
if "$tool" >/dev/null 2>&1; then fail "no argument succeeded"; fi

[ "$failures" -eq 0 ] && echo "make-sample-data: all checks passed"
exit $((failures > 0))
