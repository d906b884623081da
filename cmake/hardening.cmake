# morvel_hardening: the protections every binary of this project carries, for
# the library, the core, the tool and the bindings. A target takes them with
#
#     target_link_libraries(<target> PRIVATE morvel_hardening)
#
# and linking morvel_core brings them too. Each flag is added only where the
# compiler or linker takes it, and none of them adds a dependency, an export or
# code that runs at load time:
#   - control-flow protection: on x86-64, -fcf-protection=full (the IBT and
#     SHSTK property notes, and endbr64 at every function an indirect call can
#     reach); on AArch64, -mbranch-protection=standard (BTI and PAC notes);
#   - -fstack-protector-strong, whose failure path is libc's __stack_chk_fail.
#     Its canary is in the thread's own block on x86, but elsewhere (AArch64)
#     glibc keeps it in __stack_chk_guard of the dynamic loader, which would
#     make the loader a dependency of the library: there only executables
#     take it;
#   - -D_FORTIFY_SOURCE=3 (2 where the compiler has no dynamic object size)
#     in optimised builds without a sanitizer, whose own checks it would hide;
#   - full RELRO (-z relro -z now) and a stack that is not executable;
#   - programs linked as position-independent executables;
#   - on Windows, ASLR with 64-bit entropy and DEP (DYNAMIC_BASE,
#     HIGH_ENTROPY_VA and NX_COMPAT), the linkers' defaults, asked for anyway.
# scripts/check-hardening.sh reads the built objects and fails if any of it is
# missing.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

add_library(morvel_hardening INTERFACE)

# 64-bit entropy is for 64-bit programs only.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(morvel_high_entropy ON)
endif()
if(MSVC)
  target_link_options(morvel_hardening INTERFACE /DYNAMICBASE /NXCOMPAT $<$<BOOL:${morvel_high_entropy}>:/HIGHENTROPYVA>)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

# A flag taken only when compiling and linking a program with it succeeds
# without a warning, so that -Werror builds never meet it; the targets that
# take it are those for which `only_for` (a generator expression) is true.
function(morvel_hardening_compile_flag flag var only_for)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
  check_cxx_compiler_flag(${flag} ${var})
  if(${var})
    target_compile_options(morvel_hardening INTERFACE $<${only_for}:${flag}>)
  endif()
endfunction()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT WIN32)
  morvel_hardening_compile_flag(-fcf-protection=full morvel_have_cf_protection 1)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$" AND NOT WIN32)
  morvel_hardening_compile_flag(-mbranch-protection=standard morvel_have_branch_protection 1)
endif()

# MinGW-w64 before version 11 has no stack protector or fortified functions
# of its own: they come from GCC's libssp, which sets its canary up in a
# constructor and imports ADVAPI32.dll for it (load-time code and a
# dependency more), so a MinGW build takes neither.
if(NOT MINGW)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    set(morvel_stack_protected 1)
  else()
    set(morvel_stack_protected "$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>")
  endif()
  morvel_hardening_compile_flag(-fstack-protector-strong morvel_have_stack_protector "${morvel_stack_protected}")

  set(morvel_sanitized "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}")
  if(NOT morvel_sanitized MATCHES "-fsanitize=")
    check_cxx_source_compiles([[
      int main() { char b[4]; return static_cast<int>(__builtin_dynamic_object_size(b, 0)) - 4; }
    ]] morvel_have_dynamic_object_size)
    if(morvel_have_dynamic_object_size)
      set(morvel_fortify 3)
    else()
      set(morvel_fortify 2)
    endif()
    # A toolchain that defines it already would warn of the redefinition.
    target_compile_options(morvel_hardening INTERFACE
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${morvel_fortify}>")
  endif()
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" OR CMAKE_SYSTEM_NAME MATCHES "BSD")
  check_linker_flag(CXX "LINKER:-z,relro,-z,now,-z,noexecstack" morvel_have_z_now)
  if(morvel_have_z_now)
    target_link_options(morvel_hardening INTERFACE LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
  endif()
elseif(MINGW)
  target_link_options(morvel_hardening INTERFACE LINKER:--dynamicbase LINKER:--nxcompat
                      $<$<BOOL:${morvel_high_entropy}>:LINKER:--high-entropy-va>)
endif()

# Executables that link this target are position-independent: CMake compiles
# and links them for it (policy CMP0083) where the toolchain can.
check_pie_supported(OUTPUT_VARIABLE morvel_pie_output LANGUAGES C CXX)
set_property(TARGET morvel_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
