# Cross builds: what the tests need beyond tests/CMakeLists.txt.

if(CMAKE_CROSSCOMPILING AND TARGET Python3::Interpreter)
  # The interpreter is a program of the build machine: ctest runs it as it is,
  # not under the target's emulator (the programs it drives get the emulator
  # from their own --runner argument).
  set_property(TARGET Python3::Interpreter PROPERTY CROSSCOMPILING_EMULATOR "")
endif()

if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64" AND CMAKE_CROSSCOMPILING_EMULATOR)
  # The exports are the NEON forms: the library holds vector instructions.
  find_program(MORVEL_AARCH64_OBJDUMP aarch64-linux-gnu-objdump)
  add_test(NAME neon-forms COMMAND bash -c [=[
    n=$("$0" -d "$1" | grep -cE $'\t(cmhi|cmeq|addv)\t[vb][0-9]+[.,]' || true)
    ((n > 0)) || { echo "$1 has no NEON instructions" >&2; exit 1; }
    echo "$1: $n NEON instructions"]=] ${MORVEL_AARCH64_OBJDUMP} $<TARGET_FILE:tavrin-morvel>)
  # A longer generated differential run than fuzz_generated, and the inputs a
  # fuzz preset's run found, where there is one (build/fuzz/corpus).
  add_test(NAME fuzz_generated_long COMMAND morvel_fuzz_replay --random 30000 0x5eedf00d)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " morvel_emulator)
  add_test(NAME fuzz_found_replay COMMAND bash -c [=[
    if [[ -d $1 ]]; then $0 "$2" "$1"; else echo "no $1: nothing to replay"; fi]=]
    ${morvel_emulator} ${PROJECT_SOURCE_DIR}/build/fuzz/corpus $<TARGET_FILE:morvel_fuzz_replay>)
  set_tests_properties(neon-forms PROPERTIES LABELS tiers)
  set_tests_properties(fuzz_generated_long fuzz_found_replay PROPERTIES LABELS fuzz)
  if(TARGET morvel)
    add_test(NAME tool-title COMMAND morvel title --text "a WALK in the park")
    set_tests_properties(tool-title PROPERTIES LABELS cli PASS_REGULAR_EXPRESSION "^A Walk in the Park\r?\n?$")
  endif()
endif()
