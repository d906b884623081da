# As mingw-w64-x86_64.cmake, with the compilers of Debian's MinGW-w64 that use
# the posix thread model, which std::thread needs (the test suite uses it).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
