# The CPU tiers of this machine, for the checks that run something on each
# of them. Sourced, not run. The facts of each tier (cmake/tiers.cmake) come
# from the default build's program morvel_tiers (tests/tiers.cpp), which this
# builds first; nothing here names a tier but the AVX-512 shims at the end.
#
#   built_tiers          the tiers of the build, fastest first
#   machine_tiers        those that this CPU takes, fastest first
#   tier_fact TIER FIELD the tier's heading, mask, flags or features ("" for none)
#   tier_env TIER        the environment that leaves TIER the fastest one glibc
#                        reports (GLIBC_TUNABLES=...), empty for the fastest
#   tier_label TIER      the tier's name and the mask that leaves it, for output
#   cpu_has_tier TIER    whether this CPU takes the tier
#   tier_skip TIER       prints the one line of a check left out for want of it:
#                        "SKIP: no HEADING on this CPU (its model name)"
#   cpu_has_avx512, avx512_skip   the two above for the AVX-512 tier
#
# Each tier lists the features of the tiers below it, so masking the mask of
# a tier masks every tier above it too: -AVX512F leaves AVX2, -AVX2 leaves SSE2.

cpu_model() { sed -n '/^model name/{s/^[^:]*:[[:space:]]*//p;q}' /proc/cpuinfo; }

# The lines of morvel_tiers, read once, as the script sources this, without
# glibc's tunables, so that "taken" is what the CPU has.
cmake --preset default >/dev/null
cmake --build --preset default --target morvel_tiers >/dev/null
morvel_tier_table=$(env -u GLIBC_TUNABLES build/default/tests/morvel_tiers)
[[ -n $morvel_tier_table ]] || fail "build/default/tests/morvel_tiers printed no tier"

built_tiers() { awk -F'\t' '{ print $1 }' <<<"$morvel_tier_table" | xargs; }
machine_tiers() { awk -F'\t' '$3 == "yes" { print $1 }' <<<"$morvel_tier_table" | xargs; }
cpu_has_tier() { [[ " $(machine_tiers) " == *" $1 "* ]]; }

tier_fact() {
  local column
  case $2 in heading) column=2 ;; mask) column=4 ;; flags) column=5 ;; features) column=6 ;; *) return 1 ;; esac
  awk -F'\t' -v tier="$1" -v c="$column" '$1 == tier { if ($c != "-") print $c }' <<<"$morvel_tier_table"
}

tier_env() {
  local above="" tier
  for tier in $(machine_tiers); do
    [[ $tier == "$1" ]] && break
    above=$tier
  done
  [[ -n $above && -n $(tier_fact "$above" mask) ]] && echo "GLIBC_TUNABLES=glibc.cpu.hwcaps=-$(tier_fact "$above" mask)"
  return 0
}

tier_label() {
  local mask
  mask=$(tier_env "$1")
  echo "$1${mask:+ (${mask#GLIBC_TUNABLES=})}"
}

tier_skip() { echo "SKIP: no $(tier_fact "$1" heading) on this CPU ($(cpu_model))"; }

cpu_has_avx512() { cpu_has_tier avx512; }
avx512_skip() { tier_skip avx512; }
