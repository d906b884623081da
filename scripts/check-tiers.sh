#!/usr/bin/env bash
# The CPU tiers of the x86-64 library, on the default preset's build:
# - only functions of the AVX2 tier (morvel::avx2::) hold VEX instructions, so
#   nothing that a CPU without AVX2 runs was compiled for it, and the AVX2
#   tier does hold them;
# - after loading, the library has no writable data: every writable section
#   lies in the part that the loader makes read-only (GNU_RELRO);
# - the exports take the AVX2 forms on a CPU with AVX2, and the SSE2 forms
#   when glibc.cpu.hwcaps=-AVX2 masks it off (checked with gdb breakpoints).
# Needs: binutils gdb
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset default >/dev/null
cmake --build --preset default --target tavrin-morvel morvel >/dev/null
lib=build/default/tavrin-morvel.so

# Functions and the count of VEX-encoded instructions (AT&T mnemonics that
# begin with v) in each.
objdump -d --no-show-raw-insn -C "$lib" | awk '
  /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
  /^ +[0-9a-f]+:\t/ { split($0, f, "\t"); m = f[2]; sub(/ .*/, "", m); if (m ~ /^v/) vex[name]++; else if (!(name in vex)) vex[name] += 0 }
  END { for (n in vex) print vex[n] "\t" n }' >build/default/vex-by-function.txt

outside=$(awk -F'\t' '$1 > 0 && $2 !~ /^morvel::avx2::/' build/default/vex-by-function.txt)
inside=$(awk -F'\t' '$1 > 0 && $2 ~ /^morvel::avx2::/' build/default/vex-by-function.txt | wc -l)
if [[ -n $outside ]]; then
  echo "error: VEX instructions outside the AVX2 tier:" >&2
  echo "$outside" >&2
  exit 1
fi
if ((inside == 0)); then
  echo "error: the AVX2 tier holds no VEX instructions (is it built?)" >&2
  exit 1
fi
echo "tiers: VEX instructions in $inside functions, all of them in morvel::avx2"

# Writable sections must all lie inside GNU_RELRO.
relro=$(readelf -lW "$lib" | awk '$1 == "GNU_RELRO" { print $3, $6 }')
[[ -n $relro ]] || { echo "error: $lib has no GNU_RELRO segment" >&2; exit 1; }
read -r relro_start relro_size <<<"$relro"
relro_start=$((relro_start)) relro_size=$((relro_size))
bad=0
while read -r name addr size flags; do
  if [[ $flags == *W* && $flags == *A* ]] &&
     (((16#$addr) < relro_start || (16#$addr) + (16#$size) > relro_start + relro_size)); then
    echo "error: writable section $name lies outside GNU_RELRO" >&2
    bad=1
  fi
done < <(readelf -SW "$lib" | sed -n 's/^ *\[ *[0-9]*\] //p' | awk '{ print $1, $3, $5, $7 }')
((bad == 0)) || exit 1
echo "tiers: no writable data after loading"

# Which tier converts a text of 4 KiB.
if ! grep -qw avx2 /proc/cpuinfo; then
  echo "tiers: this CPU has no AVX2; only the SSE2 forms can be checked here"
fi
text=$(head -c 4096 /dev/zero | tr '\0' 'a')
tier_taken() {
  env "$@" gdb -q -batch -ex 'set breakpoint pending on' \
    -ex 'break morvel::avx2::title' -ex 'break morvel::sse2::title' -ex run -ex continue \
    --args build/default/tools/morvel title --text "$text" 2>&1 |
    sed -n 's/^Breakpoint [0-9]*, morvel::\([a-z0-9]*\)::title.*/\1/p' | sort -u | tr '\n' ' '
}
default_tier=$(tier_taken)
masked_tier=$(tier_taken GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2)
want_default="sse2 "
grep -qw avx2 /proc/cpuinfo && grep -qw bmi2 /proc/cpuinfo && want_default="avx2 "
[[ $default_tier == "$want_default" ]] || { echo "error: the default run took '$default_tier', not '$want_default'" >&2; exit 1; }
[[ $masked_tier == "sse2 " ]] || { echo "error: with AVX2 masked off the run took '$masked_tier', not 'sse2'" >&2; exit 1; }
echo "tiers: a text of 4 KiB takes ${default_tier% }, and sse2 with AVX2 masked off"
echo "tiers: all checks passed"
