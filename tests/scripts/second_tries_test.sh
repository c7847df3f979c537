#!/usr/bin/env bash
# scripts/second-tries against a real CTest log of a run with --repeat until-pass:2 (made from a
# small project with one test that fails once, one that fails twice and two that pass): only the
# test that passed on its second try is named; a run where every test passed at once names none.
# Usage: second_tries_test.sh SOURCE_DIR
set -euo pipefail
root="$1"
out="$("$root/scripts/second-tries" "$root/tests/scripts/second_try_sample.log")"
expected="Passed only on their second try (1): an intermittent fault to find in each:
  Suite.Flaky"
if [ "$out" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$out" >&2
  exit 1
fi
clean="$(mktemp)"
trap 'rm -f "$clean"' EXIT
grep -v -e '\*\*\*' -e 'Suite.Flaky' "$root/tests/scripts/second_try_sample.log" >"$clean"
out="$("$root/scripts/second-tries" "$clean")"
if [ -n "$out" ]; then
  printf 'a run without a second try named:\n%s\n' "$out" >&2
  exit 1
fi
echo "second-tries: ok"
