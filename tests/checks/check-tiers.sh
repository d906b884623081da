#!/usr/bin/env bash
# The CPU tiers of an x86-64 build of the library (their facts from
# tests/checks/tiers.sh), a CTest test (label tiers):
#   tests/checks/check-tiers.sh BUILD_DIR    (default: build/default)
# - only functions of a tier whose flags are -mavx512* (the AVX-512 tier,
#   morvel::avx512::) hold EVEX instructions (zmm, mask registers) and VEX
#   ones lie only there and in the tiers whose flags are -mavx* (the AVX2
#   tier, morvel::avx2::), so nothing that a CPU without them runs was
#   compiled for them; each such tier does hold its own; in a build with
#   -DMORVEL_AVX512=OFF (the no-avx512 preset) no function holds an EVEX one;
# - after loading, the library has no writable data: every writable section
#   lies in the part that the loader makes read-only (GNU_RELRO);
# - a title of 4 KiB takes each tier the CPU has as glibc.cpu.hwcaps masks
#   the tiers above it (checked with gdb breakpoints).
# (The whole suite on each tier is the test presets default-avx2 and
# default-sse2.) Where the CPU lacks AVX-512, the check that needs its
# instructions (gdb) prints one SKIP line; its forms are tested emulated
# (morvel_core_tests).
#
# A build that reads the compiler's record of the CPU
# (MORVEL_GLIBC_CPU_FEATURES=OFF, the preset compiler-features, as on musl,
# macOS and FreeBSD) is out of reach of glibc's tunables: each tier below the
# fastest is taken under qemu-x86_64 with a CPU model that lacks the tiers
# above (qemu_model in tiers.sh; morvel_tiers, which asks the core's own
# tests, names the tier taken), and its one writable section outside
# GNU_RELRO may hold that record alone (__cpu_model, __cpu_features2), which
# the compiler runtime fills before the program starts.
# Needs: binutils gdb qemu-user
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib.sh"
source tests/checks/tiers.sh
# The tiers are masked here, one at a time, from what the CPU has.
unset GLIBC_TUNABLES

dir=${1:-build/default}
for file in tavrin-morvel.so tools/morvel tests/morvel_tiers CMakeCache.txt; do
  [[ -e $dir/$file ]] || fail "no $dir/$file (build the targets tavrin-morvel, morvel and morvel_tiers)"
done
read_tiers "$dir"

# Each function with its count of VEX and of EVEX instructions, told apart by
# the first byte after any segment or address-size prefix: 0xC4 or 0xC5 is
# VEX (which also encodes the mask-register instructions), 0x62 EVEX.
instructions_by_function() {
  objdump -d --insn-width=15 -C "$1" | awk '
    /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); seen[name] = 1; next }
    /^ +[0-9a-f]+:\t/ {
      split($0, f, "\t"); n = split(f[2], b, " ")
      for (i = 1; i <= n && b[i] ~ /^(26|2e|36|3e|64|65|67)$/; i++) {}
      if (b[i] == "c4" || b[i] == "c5") vex[name]++
      else if (b[i] == "62") evex[name]++
    }
    END { for (n in seen) if (vex[n] + evex[n] > 0) printf "%d\t%d\t%s\n", vex[n], evex[n], n }'
}
# The functions of `counts` that lie (or, with !, do not lie) in one of TIERS.
in_tiers() { awk -F'\t' -v tiers="$1" -v want="${2:-yes}" '
  BEGIN { n = split(tiers, t, " ") }
  { hit = 0; for (i = 1; i <= n; i++) if ($3 ~ "(^|[ *&])morvel::" t[i] "::") hit = 1 }
  hit == (want == "yes")'; }
not_in_tiers() { in_tiers "$1" no; }
# Which tiers may hold which encoding follows from their rows' flags: a tier
# built with -mavx512* may hold EVEX instructions, one with any -mavx* VEX ones.
tiers_with_flag() {
  local tier
  for tier in $1; do
    if [[ " $(tier_fact "$tier" flags)" == *" -m$2"* ]]; then echo "$tier"; fi
  done | xargs
}
named() { sed -E 's/([a-z0-9_]+)/morvel::\1/g; s/ /, /g' <<<"$1"; }

# The encodings of LIB, whose tiers are TIERS: VEX and EVEX instructions lie
# only in the tiers whose flags allow them, and each such tier holds its own.
check_encodings() {
  local lib=$1 tiers=$2 counts outside vex_tiers evex_tiers avx_tiers tier
  counts=$(instructions_by_function "$lib")
  vex_tiers=$(tiers_with_flag "$tiers" avx)
  evex_tiers=$(tiers_with_flag "$tiers" avx512)
  outside=$(not_in_tiers "$vex_tiers" <<<"$counts")
  [[ -z $outside ]] || fail "VEX or EVEX instructions outside the tiers built for them (${vex_tiers:-none}) in $lib (VEX, EVEX, function):"$'\n'"$outside"
  outside=$(awk -F'\t' '$2 > 0' <<<"$counts" | not_in_tiers "$evex_tiers")
  [[ -z $outside ]] || fail "EVEX instructions outside the tiers built for them (${evex_tiers:-none}) in $lib:"$'\n'"$outside"
  for tier in $evex_tiers; do
    [[ -n $(awk -F'\t' '$2 > 0' <<<"$counts" | in_tiers "$tier") ]] ||
      fail "the $tier tier of $lib holds no EVEX instructions (is it built?)"
  done
  for tier in $vex_tiers; do
    [[ " $evex_tiers " == *" $tier "* || -n $(awk -F'\t' '$1 > 0' <<<"$counts" | in_tiers "$tier") ]] ||
      fail "the $tier tier of $lib holds no VEX instructions (is it built?)"
  done
  avx_tiers=$(for tier in $vex_tiers; do if [[ " $evex_tiers " != *" $tier "* ]]; then echo "$tier"; fi; done | xargs)
  local vex_count evex_count
  vex_count=$(awk -F'\t' '$1 > 0' <<<"$counts" | in_tiers "$avx_tiers" | wc -l)
  evex_count=$(awk -F'\t' '$2 > 0' <<<"$counts" | wc -l)
  if [[ -n $evex_tiers ]]; then
    echo "tiers: $lib: EVEX instructions in $evex_count functions, all of them in $(named "$evex_tiers");" \
      "VEX only there and in $(named "$avx_tiers") ($vex_count functions)"
  else
    echo "tiers: $lib: no EVEX instructions; VEX only in $(named "$avx_tiers") ($vex_count functions)"
  fi
}

lib=$dir/tavrin-morvel.so
built=$(built_tiers)
check_encodings "$lib" "$built"
if grep -q '^MORVEL_AVX512:BOOL=OFF$' "$dir/CMakeCache.txt"; then
  # Without the AVX-512 tier (-DMORVEL_AVX512=OFF): no EVEX at all.
  [[ -z $(tiers_with_flag "$built" avx512) ]] || fail "the build with MORVEL_AVX512=OFF has the tiers $(tiers_with_flag "$built" avx512)"
  [[ -z $(instructions_by_function "$lib" | awk -F'\t' '$2 > 0') ]] || fail "EVEX instructions in $lib, built with MORVEL_AVX512=OFF"
  echo "tiers: with MORVEL_AVX512=OFF, no EVEX"
else
  [[ -n $(tiers_with_flag "$built" avx) ]] || fail "$lib has no tier built with AVX flags"
  [[ -n $(tiers_with_flag "$built" avx512) ]] ||
    echo "SKIP: the compiler does not build the AVX-512 tier ($(c++ --version | head -n 1))"
fi

# Writable sections must all lie inside GNU_RELRO.
relro=$(readelf -lW "$lib" | awk '$1 == "GNU_RELRO" { print $3, $6 }')
[[ -n $relro ]] || fail "$lib has no GNU_RELRO segment"
read -r relro_start relro_size <<<"$relro"
relro_start=$((relro_start)) relro_size=$((relro_size))
bad=0
record=""
while read -r name addr size flags; do
  if [[ $flags == *W* && $flags == *A* ]] &&
     (((16#$addr) < relro_start || (16#$addr) + (16#$size) > relro_start + relro_size)); then
    held=$(nm "$lib" | while read -r at _ symbol; do
      [[ $at =~ ^[0-9a-f]+$ ]] && (((16#$at) >= (16#$addr) && (16#$at) < (16#$addr) + (16#$size))) && echo "$symbol"; true
    done | sort | xargs)
    if [[ -n $(tier_fact "$(built_tiers | cut -d' ' -f1)" features) && -z $(tier_fact "$(built_tiers | cut -d' ' -f1)" mask) &&
          -n $held && -z $(tr ' ' '\n' <<<"$held" | grep -vxE '__cpu_model|__cpu_features2') ]]; then
      record="$name ($held)"
      continue
    fi
    echo "writable section $name lies outside GNU_RELRO${held:+, holding $held}" >&2
    bad=1
  fi
done < <(readelf -SW "$lib" | sed -n 's/^ *\[ *[0-9]*\] //p' | awk '{ print $1, $3, $5, $7 }')
((bad == 0)) || fail "writable sections of $lib (above) lie outside GNU_RELRO"
if [[ -n $record ]]; then
  echo "tiers: no writable data after loading but the compiler runtime's record of the CPU, $record"
else
  echo "tiers: no writable data after loading"
fi

# Which tier's title form converts a text of 4 KiB, read by the host from
# standard input: breakpoints on the title entries of each tier's table (its
# form of a span and of a whole text), numbered from 2, two a tier in the
# order of $built.
text=$dir/title-4k.txt
prose=$(printf 'a walk IN the park. %.0s' {1..205})
printf '%s' "${prose:0:4096}" >"$text"
tier_taken() {
  local host=$1 tier
  shift
  local breaks=()
  for tier in $built; do
    breaks+=(-ex "break *morvel::$tier::forms.span[(int)morvel::style::title]"
             -ex "break *morvel::$tier::forms.text[(int)morvel::style::title]")
  done
  # gdb's status is that of its last command, which fails once the host has
  # exited; what counts is the breakpoints it stopped at.
  { env "$@" gdb -q -batch -ex 'break main' -ex "run title <$text >/dev/null" "${breaks[@]}" \
      -ex continue -ex continue --args "$host" 2>&1 || true; } |
    sed -n 's/^Breakpoint \([0-9]*\), .*/\1/p' | sort -un |
    while read -r number; do
      if ((number >= 2)); then set -- $built; shift $(((number - 2) / 2)); echo "$1"; fi
    done |
    sort -u | tr '\n' ' ' | sed 's/ $//'
}
# The host of the build, which has every tier.
host=$dir/tools/morvel
summary=()
top=$(machine_tiers | cut -d' ' -f1)
for tier in $(machine_tiers); do
  if [[ $tier != "$top" && -z $(tier_env "$tier") ]]; then
    qemu=$(tier_qemu "$tier")
    [[ -n $qemu ]] || { echo "SKIP: no qemu-x86_64 CPU model to leave the $(tier_fact "$tier" heading) tier the fastest"; continue; }
    got=$($qemu "$dir/tests/morvel_tiers" 2>/dev/null | awk -F'\t' '$3 == "yes" { print $1; exit }')
    [[ $got == "$tier" ]] || fail "under $qemu the core took '$got', not the $tier tier"
    summary+=("$tier ($qemu)")
    continue
  fi
  got=$(tier_taken "$host" $(tier_env "$tier"))
  [[ $got == "$tier" ]] || fail "a title of 4 KiB took '$got', not the $(tier_label "$tier") tier"
  summary+=("$(tier_label "$tier")")
done
echo "tiers: a title of 4 KiB takes each tier: $(IFS=';'; echo "${summary[*]}" | sed 's/;/, /g')"
for tier in $built; do cpu_has_tier "$tier" || tier_skip "$tier"; done

echo "tiers: all checks passed"
