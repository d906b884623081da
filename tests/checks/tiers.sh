# The CPU tiers of this machine, for the checks that run something on each
# of them. Sourced, not run; sourcing builds nothing. The facts of each tier
# (cmake/tiers.cmake) come from a build's program morvel_tiers
# (tests/tiers.cpp), which the script builds and then reads with read_tiers;
# nothing here names a tier but the AVX-512 shims and the qemu models at the end.
# Used by tests/checks/check-tiers.sh and the scripts that run a build on
# each tier.
#
#   read_tiers DIR       reads DIR/tests/morvel_tiers (build it first)
#   built_tiers          the tiers of the build, fastest first
#   machine_tiers        those that this CPU takes, fastest first
#   tier_fact TIER FIELD the tier's heading, mask, flags or features ("" for none)
#   tier_env TIER        the environment that leaves TIER the fastest one glibc
#                        reports (GLIBC_TUNABLES=...), empty for the fastest and
#                        where the build reads the compiler's record of the CPU,
#                        which glibc's tunables do not reach
#   tier_qemu TIER       for such a build, the qemu-x86_64 command whose CPU has
#                        TIER as its fastest (qemu's own model), empty for the
#                        fastest or where qemu-x86_64 is missing
#   tier_label TIER      the tier's name and the mask that leaves it, for output
#   cpu_has_tier TIER    whether this CPU takes the tier
#   tier_skip TIER       prints the one line of a check left out for want of it:
#                        "SKIP: no HEADING on this CPU (its model name)"
#   cpu_has_avx512, avx512_skip   the two above for the AVX-512 tier
#
# Each tier lists the features of the tiers below it, so masking the mask of
# a tier masks every tier above it too: -AVX512F leaves AVX2, -AVX2 leaves SSE2.

cpu_model() { sed -n '/^model name/{s/^[^:]*:[[:space:]]*//p;q}' /proc/cpuinfo; }

# The lines of morvel_tiers, without glibc's tunables, so that "taken" is what
# the CPU has.
morvel_tier_table=""
read_tiers() {
  morvel_tier_table=$(env -u GLIBC_TUNABLES "$1/tests/morvel_tiers")
  [[ -n $morvel_tier_table ]] || fail "$1/tests/morvel_tiers printed no tier"
}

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

# qemu's x86-64 CPU models, for a build that reads the compiler's record: the
# model whose fastest tier is the one named (qemu emulates AVX2, not AVX-512).
qemu_model() { case $1 in avx2) echo Haswell ;; sse2) echo Nehalem ;; *) return 1 ;; esac; }
tier_qemu() {
  local model
  [[ $1 == "$(machine_tiers | cut -d' ' -f1)" ]] && return 0
  [[ -z $(tier_env "$1") ]] || return 0
  command -v qemu-x86_64 >/dev/null && model=$(qemu_model "$1") && echo "qemu-x86_64 -cpu $model"
  return 0
}
