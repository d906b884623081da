# The CPU tiers: one row each, read here by the build and, through the test
# build's program morvel_tiers (tests/tiers.cpp), by the scripts.
#
# A row, fastest tier first:
#   name      the unit src/<name>.cpp, whose forms live in namespace
#             morvel::<name>; two rows may name one unit for targets that
#             never meet (the AVX2 tier on glibc and on Windows)
#   target    what the compiler must build for: one of the targets below,
#             each tested once by compiling its macros (never from
#             CMAKE_SYSTEM_PROCESSOR, which a cross-build may leave empty)
#   heading   the name that reports print
#   flags     the unit's own compiler flags, all of which the compiler must
#             take ("" for none)
#   features  the CPU features that the system reports, every one of which
#             the tier needs before the core takes it, checked on every call
#             in this order (glibc's CPU_FEATURE_ACTIVE names, which become
#             __builtin_cpu_supports' where the compiler's record stands in
#             for glibc's; on Windows, IsProcessorFeaturePresent's); "" for a tier that every CPU of
#             its target has. A tier lists the features of the tiers below it
#             too, so that masking one of those masks it as well, and its own
#             first, so that a CPU without them fails the test early
#   mask      the feature that glibc.cpu.hwcaps=-MASK (GLIBC_TUNABLES) masks to
#             switch the tier off, and with it every tier above; "" for none
#   emulated  yes when the unit also builds against SIMD Everywhere (the x86
#             and Arm intrinsics on any CPU; x86.h, arm.h) for the tests, as
#             morvel::emulated::<name>
#
# A new tier needs: its row here, at its place in speed; its unit
# src/<name>.cpp (a trait `simd`, kernels/all.h describes it, with
# MORVEL_TIER set to MORVEL_TIER_NAMESPACE(<name>)); a target below if none
# fits. Nothing else names it: the core's list of tiers, the tests that walk
# every tier, and the scripts' tier checks all come from this row.
#
#     name   target        heading  flags                                  features                                               mask     emulated
set(morvel_tier_rows
  "avx512 | x86-64-glibc | AVX-512 | -mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mavx2 -mbmi -mbmi2 | AVX512F AVX512BW AVX512VL AVX512_VBMI AVX2 BMI1 BMI2 | AVX512F | yes"
  "avx2   | x86-64-glibc | AVX2    | -mavx2 -mbmi -mbmi2                    | AVX2 BMI1 BMI2                                         | AVX2     | yes"
  # Windows names AVX2 among its processor features, but not BMI nor the
  # AVX-512 subsets beyond F. Win64 keeps the stack 16-byte aligned and GCC
  # does not realign it for the 32-byte spills it writes with aligned moves:
  # the assembler turns every aligned vector move into an unaligned one.
  "avx2   | x86-64-mingw | AVX2    | -mavx2 -Wa,-muse-unaligned-vector-move | PF_AVX2_INSTRUCTIONS_AVAILABLE                         |          | yes"
  "sse2   | x86-64       | SSE2    |                                        |                                                        |          | yes"
  "neon   | aarch64      | NEON    |                                        |                                                        |          | yes"
  "wasm   | wasm32       | WebAssembly SIMD | -msimd128                     |                                                        |          | no"
)

# The targets, each a list of preprocessor conditions that must all hold
# (nested, so that a later one may use a macro that an earlier one tests for).
# x86-64-glibc: the C library reports the CPU's features (glibc 2.33 and
# later, <sys/platform/x86.h>). Where it does not (musl, macOS, FreeBSD, an
# older glibc, or MORVEL_GLIBC_CPU_FEATURES=OFF) the same row is built for its
# fallback, x86-64-compiler: GCC or clang, not Windows, whose runtime fills its
# record of the CPU (__cpu_model, read by __builtin_cpu_supports) before the
# program starts. glibc's tunables mask nothing there, so its tiers have no mask.
set(morvel_target_x86-64 "defined(__x86_64__) || defined(_M_X64)")
set(morvel_target_x86-64-glibc "defined(__x86_64__)" "defined(__GNUC__) || defined(__clang__)"
    "defined(__GLIBC__) && defined(__GLIBC_PREREQ)" "__GLIBC_PREREQ(2, 33)")
if(NOT MORVEL_GLIBC_CPU_FEATURES)
  set(morvel_target_x86-64-glibc "0")
endif()
set(morvel_target_x86-64-glibc_fallback x86-64-compiler)
set(morvel_target_x86-64-compiler "defined(__x86_64__) && !defined(_WIN32)" "defined(__GNUC__) || defined(__clang__)")
set(morvel_target_x86-64-mingw "defined(__x86_64__) && defined(_WIN32)" "defined(__GNUC__) && !defined(__clang__)")
set(morvel_target_aarch64 "defined(__aarch64__) || defined(_M_ARM64)"
    "!defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__")
# wasm32: WebAssembly with the SIMD proposal, which every current engine has.
set(morvel_target_wasm32 "defined(__wasm32__)" "defined(__wasm_simd128__)")
# How each target's features are asked for, on every call.
set(morvel_features_x86-64-glibc glibc)
set(morvel_features_x86-64-compiler compiler)
set(morvel_features_x86-64-mingw windows)

include(CheckCXXSourceCompiles)

# Whether the compiler builds for `target`, with `flags` taken.
function(morvel_builds_for out target flags)
  string(MAKE_C_IDENTIFIER "morvel_target_${target}_${flags}_${morvel_target_${target}}" result)
  set(source "#include <cstdlib>\n")
  foreach(condition IN LISTS morvel_target_${target})
    string(APPEND source "#if !(${condition})\n#error not the target\n#else\n")
  endforeach()
  string(APPEND source "int main() { return 0; }\n")
  foreach(condition IN LISTS morvel_target_${target})
    string(APPEND source "#endif\n")
  endforeach()
  separate_arguments(flag_list NATIVE_COMMAND "${flags}")
  set(CMAKE_REQUIRED_FLAGS "${flags}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${source}" ${result})
  set(${out} ${${result}} PARENT_SCOPE)
endfunction()

# Reads the rows into morvel_tiers (the names of the tiers built, fastest
# first), morvel_tier_<name>_{heading,flags,features,mask,system},
# morvel_cpu_records (the systems asked: glibc, windows, compiler) and
# morvel_emulated_tiers, and writes the header tier_list.h for the core.
function(morvel_read_tiers header)
  set(built "")
  set(emulated "")
  set(list_macro "")
  set(systems "")
  foreach(row IN LISTS morvel_tier_rows)
    string(REPLACE "|" ";" fields "${row}")
    set(values "")
    foreach(field IN LISTS fields)
      string(STRIP "${field}" field)
      list(APPEND values "${field}")
    endforeach()
    list(LENGTH values count)
    if(NOT count EQUAL 7)
      message(FATAL_ERROR "cmake/tiers.cmake: a row of ${count} fields, not 7: ${row}")
    endif()
    list(GET values 0 name)
    list(GET values 1 target)
    list(GET values 2 heading)
    list(GET values 3 flags)
    list(GET values 4 features)
    list(GET values 5 mask)
    list(GET values 6 emulates)
    if(NOT DEFINED morvel_target_${target})
      message(FATAL_ERROR "cmake/tiers.cmake: the tier ${name} names the unknown target ${target}")
    endif()
    if(emulates STREQUAL "yes" AND NOT name IN_LIST emulated)
      list(APPEND emulated ${name})
    endif()
    if(NOT MORVEL_SIMD OR name IN_LIST built OR (name STREQUAL "avx512" AND NOT MORVEL_AVX512))
      continue()
    endif()
    morvel_builds_for(target_built ${target} "${flags}")
    if(NOT target_built AND DEFINED morvel_target_${target}_fallback)
      set(target ${morvel_target_${target}_fallback})
      morvel_builds_for(target_built ${target} "${flags}")
    endif()
    if(NOT target_built)
      continue()
    endif()
    list(APPEND built ${name})
    set(system "${morvel_features_${target}}")
    if(features STREQUAL "")
      set(active nullptr)
    elseif(system STREQUAL "glibc")
      list(APPEND systems glibc)
      string(REGEX REPLACE "([A-Za-z0-9_]+)" "CPU_FEATURE_ACTIVE(\\1)" active "${features}")
      string(REPLACE ") " ") && " active "${active}")
      set(active "[] { return ${active}; }")
    elseif(system STREQUAL "compiler")
      # glibc's names in the compiler's spelling: AVX512_VBMI is avx512vbmi,
      # BMI1 is bmi.
      list(APPEND systems compiler)
      string(TOLOWER "${features}" features)
      string(REPLACE "_" "" features "${features}")
      string(REGEX REPLACE "(^| )bmi1( |$)" "\\1bmi\\2" features "${features}")
      string(REGEX REPLACE "([a-z0-9]+)" "__builtin_cpu_supports(\"\\1\")" active "${features}")
      string(REPLACE ") " ") && " active "${active}")
      set(active "[] { return ${active}; }")
      set(mask "")
    elseif(system STREQUAL "windows")
      list(APPEND systems windows)
      string(REGEX REPLACE "([A-Za-z0-9_]+)" "IsProcessorFeaturePresent(\\1) != 0" active "${features}")
      string(REPLACE "0 " "0 && " active "${active}")
      set(active "[] { return ${active}; }")
    else()
      message(FATAL_ERROR "cmake/tiers.cmake: the tier ${name} has features but its target ${target} no way to ask for them")
    endif()
    string(APPEND list_macro " \\\n    X(${name}, \"${heading}\", \"${flags}\", \"${features}\", \"${mask}\", ${active})")
    foreach(fact heading flags features mask system)
      set(morvel_tier_${name}_${fact} "${${fact}}" PARENT_SCOPE)
    endforeach()
  endforeach()
  set(text "// The CPU tiers of this build, fastest first: the rows of cmake/tiers.cmake\n")
  string(APPEND text "// whose target the compiler builds for. Written by CMake; do not edit.\n")
  string(APPEND text "//   X(name, heading, flags, features, mask, test of the CPU or nullptr)\n")
  string(APPEND text "#define MORVEL_TIER_LIST(X)${list_macro}\n")
  list(REMOVE_DUPLICATES systems)
  set(morvel_cpu_records "${systems}" PARENT_SCOPE)
  foreach(system IN LISTS systems)
    string(TOUPPER "${system}" system)
    string(APPEND text "#define MORVEL_CPU_FEATURES_${system} 1\n")
  endforeach()
  # SIMD Everywhere is header-only and the same for every target: the tests
  # see its directory alone, through a link, and never the build machine's
  # other headers, which a cross-build must not see.
  find_path(MORVEL_SIMDE_DIR simde/x86/avx512.h DOC "The directory that holds SIMD Everywhere's simde/"
            NO_CMAKE_FIND_ROOT_PATH)
  if(MORVEL_SIMDE_DIR AND emulated)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/simde)
    file(CREATE_LINK ${MORVEL_SIMDE_DIR}/simde ${CMAKE_CURRENT_BINARY_DIR}/simde/simde SYMBOLIC)
    set(morvel_simde_include ${CMAKE_CURRENT_BINARY_DIR}/simde PARENT_SCOPE)
  else()
    message(STATUS "morvel: no SIMD Everywhere (Debian: libsimde-dev), so the tests run no emulated tier")
    set(emulated "")
  endif()
  set(emulated_macro "")
  foreach(name IN LISTS emulated)
    string(APPEND emulated_macro " X(${name})")
  endforeach()
  string(APPEND text "// The units that the tests also build against SIMD Everywhere.\n")
  string(APPEND text "#define MORVEL_EMULATED_TIER_LIST(X)${emulated_macro}\n")
  file(CONFIGURE OUTPUT "${header}" CONTENT "${text}" @ONLY)
  set(morvel_tiers "${built}" PARENT_SCOPE)
  set(morvel_emulated_tiers "${emulated}" PARENT_SCOPE)
endfunction()

# The object library morvel_emulated: each unit of morvel_emulated_tiers built
# again against SIMD Everywhere, as morvel::emulated::<name>, on the baseline
# flags, for the tests and the fuzz target alone (tests/emulated.h lists
# them). The library itself never depends on SIMD Everywhere.
function(morvel_add_emulated_tiers)
  if(TARGET morvel_emulated)
    return()
  endif()
  if(NOT morvel_emulated_tiers)
    add_library(morvel_emulated INTERFACE)
    return()
  endif()
  set(sources "")
  foreach(name IN LISTS morvel_emulated_tiers)
    list(APPEND sources ${PROJECT_SOURCE_DIR}/src/${name}.cpp)
  endforeach()
  add_library(morvel_emulated OBJECT ${sources})
  morvel_code_defaults(morvel_emulated)
  set_target_properties(morvel_emulated PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(morvel_emulated PRIVATE MORVEL_EMULATED)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    # Its wide vectors pass between the functions of one unit, never across
    # a boundary that another compiler built: the note on their ABI says nothing.
    target_compile_options(morvel_emulated PRIVATE -Wno-psabi)
  endif()
  target_include_directories(morvel_emulated SYSTEM PRIVATE ${morvel_simde_include})
  target_link_libraries(morvel_emulated PRIVATE morvel_core_settings)
endfunction()
