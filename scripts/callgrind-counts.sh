#!/usr/bin/env bash
# Instructions per 32 bytes of each converting export, on 64 KiB of prose,
# counted by callgrind (repeatable, unlike time): a host converts the text 20
# times, and the count of a run that converts nothing is taken off. Both
# x86-64 tiers: as it is, and with AVX2 masked off in glibc.
#   scripts/callgrind-counts.sh [LIBRARY]     (default: the release build's)
# Needs: valgrind, a C compiler, python3
set -euo pipefail
source "$(dirname "$0")/lib.sh"
lib=$(realpath "${1:-build/release/tavrin-morvel.so}")
[[ -f $lib ]] || fail "no $lib (cmake --preset release && cmake --build --preset release)"
# The counts move with the layout of the process (the library's path and the
# environment shift the heap, and with it how glibc copies the text), so the
# library is counted from a path of one length and with an empty environment.
work=$(mktemp -d /tmp/morvel-counts.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$lib" "$work/lib.so"

python3 "$(dirname "$0")/prose.py" "$work/prose.txt"
cat >"$work/host.c" <<'C'
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
    void *lib = dlopen(argv[1], RTLD_NOW);
    if (lib == NULL) return 1;
    char *(*convert)(const char *) = (char *(*)(const char *))dlsym(lib, argv[2]);
    void (*release)(char *) = (void (*)(char *))dlsym(lib, "morvel_free");
    int rounds = atoi(argv[4]);
    static char text[65537];
    FILE *f = fopen(argv[3], "rb");
    if (convert == NULL || release == NULL || f == NULL || fread(text, 1, 65536, f) != 65536) return 1;
    for (int i = 0; i < rounds; ++i) release(convert(text));
    return 0;
}
C
cc -O2 -o "$work/host" "$work/host.c" -ldl

count() {
  env -i PATH="$PATH" "${@:3}" valgrind --tool=callgrind --callgrind-out-file=/dev/null "$work/host" "$work/lib.so" "$1" "$work/prose.txt" "$2" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
printf '%-12s %10s %10s\n' style "AVX2 tier" "SSE2 tier"
for style in lower upper inverse alternating capitalized sentence title; do
  row=()
  for env in "" "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2"; do
    base=$(count morvel_$style 0 $env)
    full=$(count morvel_$style 20 $env)
    row+=("$(python3 -c "print(f'{($full - $base) / 20 / 2048:.1f}')")")
  done
  printf '%-12s %10s %10s\n' "$style" "${row[@]}"
done
