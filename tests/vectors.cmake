# Makes of tests/vectors.tsv a C header that C and C++ hosts include:
#   struct morvel_vector { const char *style; int index; const char *in, *want; };
#   static const struct morvel_vector morvel_vectors[MORVEL_VECTOR_COUNT];
# Included, morvel_vectors_header(OUTPUT) writes the header at configure time
# (configuring again when the file changes). As a script:
#   cmake -DOUTPUT=dir/morvel_vectors.h -P tests/vectors.cmake
set(morvel_vectors_file "${CMAKE_CURRENT_LIST_DIR}/vectors.tsv")

function(morvel_vectors_header output)
  file(READ "${morvel_vectors_file}" text)
  string(REPLACE "\r\n" "\n" text "${text}\n")
  if(text MATCHES "[^\t\n -~]")
    message(FATAL_ERROR "${morvel_vectors_file}: a byte outside printable ASCII; write it as \\xHH")
  endif()
  # Comments and empty lines out.
  string(REGEX REPLACE "\n#[^\n]*" "" text "\n${text}")
  string(REGEX REPLACE "\n\n+" "\n" text "${text}")
  string(REGEX REPLACE "^\n" "" text "${text}")
  # Every escape of the file is one of C's: a copy without them has no
  # backslash left.
  string(REGEX REPLACE "\\\\(\\\\|[tnrvf]|x[0-9a-fA-F][0-9a-fA-F])" "" unescaped "${text}")
  if(unescaped MATCHES "\\\\")
    message(FATAL_ERROR "${morvel_vectors_file}: a backslash that starts no escape of \\t \\n \\r \\v \\f \\\\ \\xHH")
  endif()
  # As C string literals: quotes escaped, no trigraphs, and each \xHH closed
  # so that a hex digit after it is not taken into it.
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "?" "\\?" text "${text}")
  string(REGEX REPLACE "(\\\\x[0-9a-fA-F][0-9a-fA-F])" "\\1\"\"" text "${text}")
  set(styles lower upper inverse alternating sentence capitalized title)
  string(JOIN "|" any_style ${styles})
  string(REGEX REPLACE "(${any_style})\t([^\t\n]*)\t([^\t\n]*)\n" "    {\"\\1\", \"\\2\", \"\\3\"},\n" rows "${text}")
  string(REGEX REPLACE "    {[^\n]*},\n" "" rest "${rows}")
  if(NOT rest STREQUAL "")
    string(REGEX MATCH "^[^\n]*" rest "${rest}")
    message(FATAL_ERROR "${morvel_vectors_file}: not a style, an input and a result: ${rest}")
  endif()
  # Each style's place in morvel.h beside its name.
  set(index 0)
  foreach(style IN LISTS styles)
    string(REPLACE "{\"${style}\", " "{\"${style}\", ${index}, " rows "${rows}")
    math(EXPR index "${index} + 1")
  endforeach()
  string(REGEX MATCHALL "\n" lines "${rows}")
  list(LENGTH lines count)
  file(WRITE "${output}.new" "\
/* Made by tests/vectors.cmake from tests/vectors.tsv: change that file. */
#ifndef MORVEL_VECTORS_H
#define MORVEL_VECTORS_H

#define MORVEL_VECTOR_COUNT ${count}

struct morvel_vector {
    const char *style; /* the style's name */
    int index;         /* its place in morvel.h: lower 0, upper 1 ... title 6 */
    const char *in;
    const char *want;
};

static const struct morvel_vector morvel_vectors[MORVEL_VECTOR_COUNT] = {
${rows}};

#endif
")
  configure_file("${output}.new" "${output}" COPYONLY)
  file(REMOVE "${output}.new")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${morvel_vectors_file}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DOUTPUT=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  morvel_vectors_header("${OUTPUT}")
endif()
