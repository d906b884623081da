# Makes of tests/vectors.tsv a C header that C and C++ hosts include:
#   struct morvel_vector { const char *style; int index; const char *in, *want; };
#   static const struct morvel_vector morvel_vectors[MORVEL_VECTOR_COUNT];
#   MORVEL_VECTOR_STYLES(X): X(name) for each style, in the order of morvel.h
# The styles are those of tests/lists.json (what src/styles.h states).
# Included, morvel_vectors_header(OUTPUT) writes the header at configure time
# (configuring again when the file changes). As a script:
#   cmake -DOUTPUT=dir/morvel_vectors.h -P tests/vectors.cmake
set(morvel_vectors_file "${CMAKE_CURRENT_LIST_DIR}/vectors.tsv")
set(morvel_lists_file "${CMAKE_CURRENT_LIST_DIR}/lists.json")

# The styles' names, in order, from tests/lists.json, which morvel_lists
# writes one style a line.
function(morvel_read_styles out)
  file(READ "${morvel_lists_file}" json)
  string(REGEX MATCHALL "\"name\": \"[a-z_]+\"" names "${json}")
  string(REGEX REPLACE "\"name\": \"([a-z_]+)\"" "\\1" names "${names}")
  if(NOT names)
    message(FATAL_ERROR "${morvel_lists_file}: no style")
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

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
  morvel_read_styles(styles)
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
  list(LENGTH styles style_count)
  list(JOIN styles ") X(" style_list)
  file(WRITE "${output}.new" "\
/* Made by tests/vectors.cmake from tests/vectors.tsv and tests/lists.json: change those. */
#ifndef MORVEL_VECTORS_H
#define MORVEL_VECTORS_H

#define MORVEL_VECTOR_COUNT ${count}

/* X(name) for each style, in the order of morvel.h (tests/lists.json). */
#define MORVEL_VECTOR_STYLE_COUNT ${style_count}
#define MORVEL_VECTOR_STYLES(X) X(${style_list})

struct morvel_vector {
    const char *style; /* the style's name */
    int index;         /* its place in morvel.h and MORVEL_VECTOR_STYLES: lower 0, upper 1 ... */
    const char *in;
    const char *want;
};

static const struct morvel_vector morvel_vectors[MORVEL_VECTOR_COUNT] = {
${rows}};

#endif
")
  configure_file("${output}.new" "${output}" COPYONLY)
  file(REMOVE "${output}.new")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${morvel_vectors_file}" "${morvel_lists_file}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT OUTPUT)
    message(FATAL_ERROR "usage: cmake -DOUTPUT=FILE -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  morvel_vectors_header("${OUTPUT}")
endif()
