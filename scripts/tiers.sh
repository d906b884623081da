# The x86-64 tiers of this machine, for the checks that run something on each
# of them. Sourced, not run:
#
#   machine_tiers        the tiers this CPU has, fastest first (avx512 avx2 sse2)
#   tier_env TIER        the environment that leaves TIER the fastest one glibc
#                        reports (GLIBC_TUNABLES=...), empty for the fastest
#   tier_label TIER      the tier's name and the mask that leaves it, for output
#   avx512_option        -DMORVEL_AVX512=ON where the CPU has the AVX-512 tier,
#                        -DMORVEL_AVX512=OFF elsewhere
#   cpu_has_avx512       whether the CPU has every feature of the AVX-512 tier
#   avx512_skip          prints the one line of a check left out for want of it:
#                        "SKIP: no AVX-512 on this CPU (its model name)"
#
# Each tier requires the tiers below it (src/core.cpp), so masking the lowest
# feature of a tier masks every tier above it too: -AVX512F leaves AVX2,
# -AVX2 leaves SSE2.

# The CPU's flags that each tier needs, as src/core.cpp asks glibc for them.
morvel_avx2_flags=(avx2 bmi1 bmi2)
morvel_avx512_flags=("${morvel_avx2_flags[@]}" avx512f avx512bw avx512vl avx512vbmi)

cpu_model() { sed -n '/^model name/{s/^[^:]*:[[:space:]]*//p;q}' /proc/cpuinfo; }

# The flags of $@ that this CPU lacks.
cpu_lacks() {
  local have flag
  have=" $(sed -n '/^flags/{s/^[^:]*:[[:space:]]*//p;q}' /proc/cpuinfo) "
  for flag; do [[ $have == *" $flag "* ]] || echo "$flag"; done
}

cpu_has_avx512() { [[ $(uname -m) == x86_64 && -z $(cpu_lacks "${morvel_avx512_flags[@]}") ]]; }
cpu_has_avx2() { [[ $(uname -m) == x86_64 && -z $(cpu_lacks "${morvel_avx2_flags[@]}") ]]; }

machine_tiers() {
  local tiers=()
  cpu_has_avx512 && tiers+=(avx512)
  cpu_has_avx2 && tiers+=(avx2)
  tiers+=(sse2)
  echo "${tiers[@]}"
}

tier_env() {
  case $1 in
    avx2) cpu_has_avx512 && echo GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512F ;;
    sse2) cpu_has_avx2 && echo GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 ;;
  esac
  return 0
}

tier_label() {
  local mask
  mask=$(tier_env "$1")
  echo "$1${mask:+ (${mask#GLIBC_TUNABLES=})}"
}

avx512_option() {
  if cpu_has_avx512; then echo -DMORVEL_AVX512=ON; else echo -DMORVEL_AVX512=OFF; fi
}

avx512_skip() {
  local lacks
  lacks=$(cpu_lacks avx512f)
  if [[ -n $lacks || $(uname -m) != x86_64 ]]; then
    echo "SKIP: no AVX-512 on this CPU ($(cpu_model))"
  else
    echo "SKIP: no AVX-512 on this CPU ($(cpu_model); it lacks $(cpu_lacks "${morvel_avx512_flags[@]}" | tr '\n' ' ' | sed 's/ $//'))"
  fi
}
