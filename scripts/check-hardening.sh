#!/usr/bin/env bash
# The protections of the built binaries (cmake/hardening.cmake), read from the
# objects themselves with readelf and objdump, on the x86-64 release and
# default builds, the AArch64 cross-build and the MinGW-w64 build:
# - the control-flow property notes of the architecture: IBT and SHSTK on
#   x86-64, BTI and PAC on AArch64. A program whose start files carry no note
#   (Debian 12's Scrt1.o has none) cannot have one: that is reported, not failed;
# - no executable stack, no text relocation, full RELRO (BIND_NOW), the tool
#   position-independent;
# - the library needs libc alone, has no init or fini code and exports nine
#   functions, and every function of it whose address is taken (the exports,
#   the forms in the tier tables, any address formed in code) starts with a
#   landing pad: endbr64 on x86-64, bti c or paciasp on AArch64;
# - the Windows DLL and morvel.exe have DYNAMIC_BASE, HIGH_ENTROPY_VA and
#   NX_COMPAT.
# Shared objects named as arguments (a binding) are checked as well:
#   scripts/check-hardening.sh [object.so ...]
# A cross toolchain that is not installed is skipped with a message.
# Needs: binutils, and for the cross-builds g++-aarch64-linux-gnu, g++-mingw-w64-x86-64
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# A failed check is counted, and the others still run.
errors=0
fault() { echo "$morvel_script: error: $*" >&2; errors=$((errors + 1)); }

# check_elf OBJECT KIND PREFIX: KIND is library, tool or binding; PREFIX is the
# cross binutils' prefix ("" for the native ones).
check_elf() {
  local obj=$1 kind=$2 prefix=$3
  local readelf=${prefix}readelf objdump=${prefix}objdump cc=${prefix}gcc
  local checked=() dyn seg machine
  dyn=$($readelf -dW "$obj")
  seg=$($readelf -lW "$obj")
  machine=$($readelf -hW "$obj" | sed -n 's/^ *Machine: *//p')

  # The property notes, or why a program cannot have them.
  local feature want
  case $machine in
    *X86-64*) feature="x86 feature:" want="IBT SHSTK" ;;
    *AArch64*) feature="AArch64 feature:" want="BTI PAC" ;;
    *) fault "$obj: no hardening known for machine $machine"; return ;;
  esac
  local notes missing=()
  notes=$($readelf -nW "$obj" | grep -F "$feature" || true)
  for w in $want; do [[ $notes == *"$w"* ]] || missing+=("$w"); done
  if ((${#missing[@]} == 0)); then
    checked+=("${want// /+} notes")
  else
    # The linker keeps a note only when every input has it, the start files too.
    local start=(crti.o crtbeginS.o crtendS.o crtn.o) bare=()
    [[ $kind == tool ]] && start=(Scrt1.o "${start[@]}")
    for f in "${start[@]}"; do
      local path
      path=$($cc -print-file-name="$f")
      [[ -f $path ]] && ! $readelf -nW "$path" 2>/dev/null | grep -F "$feature" | grep -q "${want%% *}" &&
        bare+=("$f")
    done
    if [[ $kind != library ]] && ((${#bare[@]})); then
      checked+=("no ${missing[*]} notes: the system's start files (${bare[*]}) have none, so a $kind linked with them cannot")
    else
      fault "$obj has no ${missing[*]} in its property notes"
    fi
  fi

  local stack
  stack=$(awk '$1 == "GNU_STACK" { print $7 }' <<<"$seg")
  if [[ -z $stack ]]; then fault "$obj has no GNU_STACK header (an executable stack)"
  elif [[ $stack == *E* ]]; then fault "$obj has an executable stack ($stack)"
  else checked+=("stack $stack"); fi

  if grep -q TEXTREL <<<"$dyn"; then fault "$obj has text relocations"; else checked+=("no TEXTREL"); fi

  if grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dyn" && grep -q '^ *GNU_RELRO ' <<<"$seg"; then
    checked+=("full RELRO")
  else
    fault "$obj lacks full RELRO (GNU_RELRO and BIND_NOW)"
  fi

  if [[ $kind == tool ]]; then
    if $readelf -hW "$obj" | grep -q 'Type: *DYN' && grep -qE '\(FLAGS_1\).*PIE' <<<"$dyn"; then
      checked+=("PIE")
    else
      fault "$obj is not a position-independent executable"
    fi
  fi

  if [[ $kind == library ]]; then
    local needed exports
    needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dyn" | tr '\n' ' ')
    [[ $needed == "libc.so.6 " ]] && checked+=("needs libc.so.6 alone") || fault "$obj needs ${needed:-nothing}, not libc.so.6 alone"
    if grep -qE '\((INIT|FINI|INIT_ARRAY|FINI_ARRAY|PREINIT_ARRAY)\)' <<<"$dyn"; then
      fault "$obj has init or fini code"
    else
      checked+=("no init or fini")
    fi
    exports=$($readelf --dyn-syms -W "$obj" | awk '$5 == "GLOBAL" && $7 != "UND" { print $8 }' | sort | tr '\n' ' ')
    [[ $exports == "$(library_exports | tr '\n' ' ')" ]] &&
      checked+=("nine exports") || fault "$obj exports $exports"
    check_landing_pads "$obj" "$machine" "$readelf" "$objdump"
  fi
  local summary
  summary=$(printf '%s; ' "${checked[@]}")
  echo "hardening: $obj ($kind): ${summary%; }"
}

# Every function whose address the library takes starts with a landing pad.
# Taken: the exports, the targets of relative relocations (the tier tables'
# forms, which have internal linkage and appear only in .symtab), and on
# x86-64 any function whose address an instruction forms (lea).
check_landing_pads() {
  local obj=$1 machine=$2 readelf=$3 objdump=$4
  local -A name first taken
  local addr sym insn how disasm
  disasm=$($objdump -d --no-show-raw-insn "$obj")
  while read -r addr sym; do name[$((16#$addr))]=$sym; done < <(
    $readelf -sW "$obj" | awk '$4 == "FUNC" && $7 != "UND" && $2 !~ /^0+$/ { print $2, $8 }')
  while IFS=$'\t' read -r addr insn; do first[$((16#$addr))]=$insn; done < <(
    awk '/^[0-9a-f]+ <.*>:$/ { head = $1; next }
         head != "" && /^ +[0-9a-f]+:\t/ { i = $0; sub(/^ +[0-9a-f]+:\t/, "", i); gsub(/[ \t]+/, " ", i); print head "\t" i; head = "" }' <<<"$disasm")
  while read -r addr; do taken[$((16#$addr))]=export; done < <(
    $readelf --dyn-syms -W "$obj" | awk '$4 == "FUNC" && $7 != "UND" { print $2 }')
  while read -r addr; do
    [[ -n ${taken[$((16#$addr))]:-} ]] || taken[$((16#$addr))]=table
  done < <($readelf -rW "$obj" | awk '$3 ~ /_RELATIVE$/ { print $NF }')
  if [[ $machine == *X86-64* ]]; then
    while read -r addr; do
      [[ -n ${taken[$((16#$addr))]:-} ]] || taken[$((16#$addr))]=code
    done < <(sed -nE 's/^ +[0-9a-f]+:\tlea .*# ([0-9a-f]+) <[^+]*>$/\1/p' <<<"$disasm")
  fi
  local -A count=([export]=0 [table]=0 [code]=0)
  local bad=() functions=0
  for a in "${!taken[@]}"; do
    [[ -n ${name[$a]:-} ]] || continue  # data, not a function
    how=${taken[$a]}
    count[$how]=$((count[$how] + 1))
    insn=${first[$a]:-}
    case $machine in
      *X86-64*) [[ $insn == endbr64* ]] ;;
      *) [[ $insn == "bti c"* || $insn == "bti jc"* || $insn == paciasp* || $insn == pacibsp* ]] ;;
    esac || bad+=("${name[$a]} ($how) starts with '${insn:-nothing}'")
  done
  functions=${#name[@]}
  if ((${#bad[@]})); then
    fault "$obj: functions whose address is taken without a landing pad:"
    printf '  %s\n' "${bad[@]}" | { c++filt 2>/dev/null || cat; } >&2
  fi
  # The plain forms alone fill a table of seven.
  ((count[table] >= 7)) || fault "$obj: only ${count[table]} functions found in tables; is the symbol table there?"
  local pad=endbr64
  [[ $machine == *X86-64* ]] || pad="bti c or paciasp"
  checked+=("of $functions functions, $((count[export] + count[table] + count[code])) have their address taken (${count[export]} exports, ${count[table]} in tables, ${count[code]} in code), each starting with $pad")
}

check_pe() {
  local obj=$1 flags
  flags=$(x86_64-w64-mingw32-objdump -p "$obj" |
          awk '/^DllCharacteristics/ { on = 1; next } on && /^\t\t/ { print $1; next } { on = 0 }' | sort | tr '\n' ' ')
  for f in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    [[ " $flags" == *" $f "* ]] || fault "$obj lacks $f (it has: $flags)"
  done
  echo "hardening: $obj: DllCharacteristics $flags"
}

# The x86-64 builds: release and default.
for preset in release default; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target tavrin-morvel morvel >/dev/null
  check_elf "build/$preset/tavrin-morvel.so" library ""
  check_elf "build/$preset/tools/morvel" tool ""
done

# The AArch64 cross-build, without the tests (whose GoogleTest
# scripts/check-aarch64.sh builds).
if command -v aarch64-linux-gnu-g++ >/dev/null; then
  cmake --preset aarch64-hardening >/dev/null
  cmake --build --preset aarch64-hardening -j"$jobs" --target tavrin-morvel morvel >/dev/null
  check_elf build/aarch64-hardening/tavrin-morvel.so library aarch64-linux-gnu-
  check_elf build/aarch64-hardening/tools/morvel tool aarch64-linux-gnu-
else
  echo "hardening: no aarch64-linux-gnu-g++: the AArch64 build is not checked"
fi

# The MinGW-w64 build.
if command -v x86_64-w64-mingw32-g++ >/dev/null; then
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j"$jobs" --target tavrin-morvel morvel >/dev/null
  check_pe build/mingw/tavrin-morvel.dll
  check_pe build/mingw/tools/morvel.exe
else
  echo "hardening: no x86_64-w64-mingw32-g++: the Windows build is not checked"
fi

for obj in "$@"; do
  check_elf "$obj" binding ""
done

if ((errors)); then
  echo "hardening: $errors checks failed" >&2
  exit 1
fi
echo "hardening: all checks passed"
