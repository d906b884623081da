# WebAssembly with clang's wasm32 target and wasm-ld, over Debian's wasi-libc
# (its malloc and string functions; nothing of it that calls the system is
# linked, so the module imports nothing). The build makes morvel.wasm alone:
#   cmake --preset wasm && cmake --build --preset wasm
# Needs: clang, lld, wasi-libc, libc++-dev-wasm32 (the C++ headers) and
# libclang-rt-dev-wasm32 (the compiler's builtins for wasm32).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Every engine the package serves has SIMD (Node 16.4, Chrome 91, Firefox 89,
# Safari 16.4), so the module is built for it, and the core's tier is wasm.
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128")
# A test program of CMake's cannot run here, and needs no entry to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
