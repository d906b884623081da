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
