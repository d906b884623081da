# The settings that the project's own targets share, each stated here once.
#
#   morvel_defaults(<target>)
#       C++17 without compiler extensions, and the project's warnings
#       (morvel_warnings: high, and errors with MORVEL_WERROR). Every C++
#       target of the project takes them, through one of the two below.
#   morvel_code_defaults(<target>)
#       The defaults, for code that is loaded into a host (the library, the
#       units of the conversion core, the Python and Node modules, the
#       WebAssembly module): hidden visibility, inline functions included, so
#       that only what is marked for export leaves the binary, and no
#       exceptions or RTTI, so that none can reach the C boundary and the code
#       needs nothing of the C++ runtime but what the C runtime has.
#   morvel_core_optimization(<target>)
#       The optimisation level of the conversion core's units and the
#       exports (MORVEL_CORE_OPTIMIZATION, -O3 by default), whatever the build
#       type: its loops are written for what -O3 does (unrolling, inlining
#       across the tier's trait), and a RelWithDebInfo or distribution build
#       at -O2 ran some styles at half the speed. The option comes after the
#       build type's flags and the user's CMAKE_CXX_FLAGS on the command line,
#       so it is the level that holds; a Debug build keeps its own, to step
#       through.
#   morvel_asan_preload(<out>)
#       In a build with AddressSanitizer, the sanitizer's runtime (the clang
#       or GCC one) for LD_PRELOAD, which a test whose process is a Python
#       interpreter needs before it loads the library or the module; empty in
#       a build without a sanitizer; morvel-NOTFOUND (false, like empty) where
#       no interpreter can load the build's code: the runtime is not found,
#       or the sanitizer is ThreadSanitizer, whose runtime cannot be loaded
#       late.
#   morvel_python_that(<out> <code>)
#       The first of the build's Python (Python3_EXECUTABLE) and the system's
#       /usr/bin/python3 that runs <code> without an error, for a test that
#       needs what only some interpreters have (pyenv's builds may lack
#       sqlite3's extension loading, or Debian's Dask); empty where neither does.
#   morvel_program(<name> <source>...)
#       An executable with the defaults: the tool, every test program, the
#       benchmark and the fuzz targets. A MinGW build links the compiler's
#       runtime statically (morvel_static_runtime), so that the program runs
#       with no MinGW DLL beside it, under wine or copied alone.

add_library(morvel_warnings INTERFACE)
if(MSVC)
  target_compile_options(morvel_warnings INTERFACE /W4 $<$<BOOL:${MORVEL_WERROR}>:/WX>)
else()
  target_compile_options(morvel_warnings INTERFACE -Wall -Wextra -Wpedantic
                         $<$<BOOL:${MORVEL_WERROR}>:-Werror>)
endif()

function(morvel_defaults target)
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD 17
    CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF)
  target_link_libraries(${target} PRIVATE $<BUILD_INTERFACE:morvel_warnings>)
endfunction()

function(morvel_code_defaults target)
  morvel_defaults(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  endif()
endfunction()

set(MORVEL_CORE_OPTIMIZATION "-O3" CACHE STRING
    "The optimisation flag of the conversion core and the exports in every build type but Debug (empty: the build type's own)")
function(morvel_core_optimization target)
  if(MORVEL_CORE_OPTIMIZATION AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    separate_arguments(level NATIVE_COMMAND "${MORVEL_CORE_OPTIMIZATION}")
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${level}>)
  endif()
endfunction()

# A MinGW binary that needs no libgcc, libstdc++ or winpthread DLL beside it:
# the programs, and the library DLL itself.
function(morvel_static_runtime target)
  if(MINGW)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
  endif()
endfunction()

function(morvel_program name)
  add_executable(${name} ${ARGN})
  morvel_defaults(${name})
  morvel_static_runtime(${name})
endfunction()

function(morvel_python_that out code)
  set(${out} "" PARENT_SCOPE)
  foreach(python IN ITEMS "${Python3_EXECUTABLE}" /usr/bin/python3)
    if(python AND EXISTS "${python}")
      execute_process(COMMAND ${python} -c "${code}" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
      if(status EQUAL 0)
        set(${out} ${python} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(morvel_asan_preload out)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")
  set(${out} "" PARENT_SCOPE)
  if(flags MATCHES "-fsanitize=[^ ]*thread")
    set(${out} morvel-NOTFOUND PARENT_SCOPE)
    return()
  elseif(NOT flags MATCHES "-fsanitize=[^ ]*address")
    return()
  endif()
  set(${out} morvel-NOTFOUND PARENT_SCOPE)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(name "libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so")
  else()
    set(name "libasan.so")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${runtime}" AND EXISTS "${runtime}")
    set(${out} "${runtime}" PARENT_SCOPE)
  endif()
endfunction()
