# The WebAssembly build (cmake/toolchains/wasm32.cmake, the preset wasm):
# morvel.wasm, the conversion core as a module with no imports and no
# JavaScript glue of a toolchain's (node/src/wasm_module.cpp lists its
# exports), and morvel-plain.wasm, the same over the plain forms alone (a
# core whose list of tiers is empty), which the package's tests hold the
# wasm tier against. Nothing else of the project is built for WebAssembly:
# the module is not the shared library and has none of its nine exports.
function(morvel_plain_tier_list header)
  set(MORVEL_SIMD OFF)
  morvel_read_tiers(${header})
endfunction()
morvel_plain_tier_list(${CMAKE_CURRENT_BINARY_DIR}/generated-plain/tier_list.h)
add_library(morvel_core_plain STATIC ${CMAKE_CURRENT_SOURCE_DIR}/src/core.cpp)
morvel_code_defaults(morvel_core_plain)
morvel_core_optimization(morvel_core_plain)
target_include_directories(morvel_core_plain PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src
                           PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated-plain)

foreach(variant IN ITEMS morvel morvel-plain)
  string(REPLACE "-" "_" core ${variant})
  string(REPLACE "morvel" "morvel_core" core ${core})
  add_executable(${variant}_wasm ${CMAKE_CURRENT_SOURCE_DIR}/node/src/wasm_module.cpp)
  set_target_properties(${variant}_wasm PROPERTIES
    OUTPUT_NAME ${variant}
    SUFFIX ".wasm")
  morvel_code_defaults(${variant}_wasm)
  target_include_directories(${variant}_wasm PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${variant}_wasm PRIVATE ${core})
  # A library of functions, not a program: no entry, no start files, no
  # names beyond the exports.
  target_link_options(${variant}_wasm PRIVATE -nostartfiles LINKER:--no-entry LINKER:--strip-all)
endforeach()

# The page of web/, ready to open from disk or serve from build/wasm/web:
# its files beside morvel.js, the package's WebAssembly side (node/wasm.mjs)
# and the module in one classic script (cmake/web-script.cmake).
#   python3 -m http.server -b 127.0.0.1 -d build/wasm/web
set(morvel_web_files web/index.html web/page.js web/style.css)
list(TRANSFORM morvel_web_files PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/web/morvel.js
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_CURRENT_SOURCE_DIR}/node/wasm.mjs -DWASM=$<TARGET_FILE:morvel_wasm>
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/web/morvel.js -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web-script.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/node/wasm.mjs ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web-script.cmake morvel_wasm
  COMMENT "The page's module in build/wasm/web/morvel.js"
  VERBATIM)
add_custom_target(morvel_web ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/web
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${morvel_web_files} ${CMAKE_CURRENT_BINARY_DIR}/web/
  DEPENDS ${morvel_web_files} ${CMAKE_CURRENT_BINARY_DIR}/web/morvel.js
  COMMENT "The page in build/wasm/web"
  VERBATIM)
