#!/usr/bin/env bash
# cmake --install into a fresh prefix, then the installed programs are run from there as an
# operator would run them: every program answers --version, has its manual page and its bash
# completion; the installed sample decodes, and the installed sparkwheel-key finds the
# installed kyrolink (nothing beside it in bin: its run path) to key the simulated keyer.
#   install_run.sh BUILD_DIR VERSION PROGRAM...
set -euo pipefail
build=$1 version=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/sw-install-XXXXXX")
keyer_pid=""
cleanup() {
  if [ -n "$keyer_pid" ]; then
    kill "$keyer_pid" 2>/dev/null || true
    wait "$keyer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "install_run: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install failed"
}
export PATH="$prefix/bin:/usr/bin:/bin"

for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || fail "not installed: bin/$program"
  [ -f "$prefix/share/man/man1/$program.1" ] || fail "no manual page: share/man/man1/$program.1"
  [ -f "$prefix/share/bash-completion/completions/$program" ] ||
    fail "no bash completion: share/bash-completion/completions/$program"
  if [ "$program" != sparkwheel ]; then # the console's version line is its About box's
    got=$("$program" --version) || fail "$program --version failed"
    [ "$got" = "$program (Sparkwheel) $version" ] || fail "$program --version said: $got"
  fi
  "$program" --help >/dev/null || fail "$program --help failed"
  if command -v man >/dev/null; then
    MANPATH=$prefix/share/man man -l "$prefix/share/man/man1/$program.1" 2>&1 >/dev/null |
      grep . && fail "the page of $program has troff errors"
  fi
done
[ -f "$prefix/lib/sparkwheel/libkyrolink.so" ] || fail "not installed: lib/sparkwheel/libkyrolink.so"
[ ! -e "$prefix/bin/libkyrolink.so" ] || fail "kyrolink must not sit in bin"
for doc in README.md settings-file.md kyrolink.md serial-ports.md window-messages.md; do
  [ -f "$prefix/share/doc/sparkwheel/$doc" ] || fail "not installed: share/doc/sparkwheel/$doc"
done

# The completion, loaded as bash-completion loads it, completes from the installed program.
replies=$(bash -c '
  source "$1/share/bash-completion/completions/sparkwheel-log"
  COMP_WORDS=(sparkwheel-log hamlog qso --no); COMP_CWORD=3; _sparkwheel; echo "${COMPREPLY[*]}"
' _ "$prefix")
[ "$replies" = "--no-time" ] || fail "completion of sparkwheel-log hamlog qso --no gave: $replies"

cd "$work"
sparkwheel-sample contact.wav >/dev/null
text=$(sparkwheel-decode contact.wav)
case $text in
  "CQ CQ DE JA1ABC JA1ABC K"*) ;;
  *) fail "the installed decoder read: $text" ;;
esac

keyer-sim --socket "$work/keyer.sock" >"$work/keyer.out" 2>"$work/keyer.err" &
keyer_pid=$!
for _ in $(seq 1 300); do
  grep -q listening "$work/keyer.err" 2>/dev/null && break
  sleep 0.1
done
grep -q listening "$work/keyer.err" || fail "keyer-sim did not start: $(cat "$work/keyer.err")"
KYROLINK_SIMULATOR=$work/keyer.sock sparkwheel-key --keyer --trace E >"$work/key.out" 2>&1 ||
  fail "the installed sparkwheel-key could not key the keyer: $(cat "$work/key.out")"
grep -q "KEY down" "$work/key.out" || fail "no key edge: $(cat "$work/key.out")"
echo "installed and ran: $*"
