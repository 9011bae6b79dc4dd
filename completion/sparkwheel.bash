# bash completion for the Sparkwheel programs. Installed once under each program's name in
# share/bash-completion/completions, where bash-completion loads it on first use; it can also
# be sourced by hand. The options come from each program's own --help, so they never drift
# from the program; the commands, slot names and option values are completed below.

_sparkwheel_options() {
  "$1" --help 2>/dev/null | grep -o -- '--[a-z][a-z0-9-]*' | sort -u
}

# The slot names sparkwheel-settings knows, each with "=" to start its text.
_sparkwheel_slots() {
  "$1" show --explain 2>/dev/null | awk -F '\t' '
    /^[0-9]+(-[0-9]+)?\t/ {
      if ($2 ~ / \.\.\. /) {
        split($2, ends, " ... ")
        stem = ends[1]; sub(/[0-9]+$/, "", stem)
        first = ends[1]; sub(/^[A-Za-z]+/, "", first)
        last = ends[2]; sub(/^[A-Za-z]+/, "", last)
        for (n = first + 0; n <= last + 0; n++) print stem n "="
      } else {
        print $2 "="
      }
    }'
}

_sparkwheel() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=""
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]}
  local name=${program##*/}
  COMPREPLY=()

  case $prev in
    --channel) mapfile -t COMPREPLY < <(compgen -W "left right" -- "$cur"); return ;;
    --noise) mapfile -t COMPREPLY < <(compgen -W "off nr1 nr2" -- "$cur"); return ;;
    --aids) mapfile -t COMPREPLY < <(compgen -W "on off" -- "$cur"); return ;;
    --line) mapfile -t COMPREPLY < <(compgen -W "RTS DTR" -- "$cur"); return ;;
    --mode) mapfile -t COMPREPLY < <(compgen -W "cw a1a none" -- "$cur"); return ;;
    --ptt-lead) mapfile -t COMPREPLY < <(compgen -W "0 25 50 100 200" -- "$cur"); return ;;
    --tone | --threshold | --speed)
      mapfile -t COMPREPLY < <(compgen -W "auto" -- "$cur")
      return
      ;;
    --port)
      mapfile -t COMPREPLY < <(compgen -W "COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9 COM10 \
        COM11 COM12 COM13 COM14 COM15" -- "$cur")
      mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -f -- "${cur:-/dev/tty}")
      return
      ;;
  esac

  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_sparkwheel_options "$program")" -- "$cur")
    return
  fi

  case $name in
    sparkwheel-log)
      if [ "$COMP_CWORD" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W "hamlog logger32" -- "$cur")
      elif [ "$COMP_CWORD" -eq 2 ]; then
        local actions="qso save clear"
        [ "${COMP_WORDS[1]}" = hamlog ] && actions="$actions read"
        mapfile -t COMPREPLY < <(compgen -W "$actions" -- "$cur")
      elif [ "$COMP_CWORD" -eq 3 ] && [ "${COMP_WORDS[2]}" = read ]; then
        mapfile -t COMPREPLY < <(compgen -W "call name qth" -- "$cur")
      fi
      return
      ;;
    sparkwheel-settings)
      if [ "$COMP_CWORD" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W "show new set" -- "$cur")
        return
      fi
      # After the file, set takes slot assignments.
      local words=0 i
      for ((i = 2; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -* ]] || words=$((words + 1))
      done
      if [ "${COMP_WORDS[1]}" = set ] && [ "$words" -ge 1 ]; then
        compopt -o nospace 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -W "$(_sparkwheel_slots "$program")" -- "$cur")
        return
      fi
      mapfile -t COMPREPLY < <(compgen -f -X '!*.spwl' -- "$cur")
      mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    sparkwheel-ports)
      if [ "$COMP_CWORD" -eq 1 ]; then
        mapfile -t COMPREPLY < <(compgen -W "set unset" -- "$cur")
      elif [ "$COMP_CWORD" -eq 2 ]; then
        mapfile -t COMPREPLY < <(compgen -W "COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9 \
          COM10 COM11 COM12 COM13 COM14 COM15" -- "$cur")
      elif [ "$COMP_CWORD" -eq 3 ] && [ "${COMP_WORDS[1]}" = set ]; then
        mapfile -t COMPREPLY < <(compgen -f -- "${cur:-/dev/tty}")
      fi
      return
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -o filenames -F _sparkwheel sparkwheel sparkwheel-decode sparkwheel-key sparkwheel-keyd \
  sparkwheel-log sparkwheel-ports sparkwheel-sample sparkwheel-settings keyer-sim hamlog-sim \
  logger32-sim
