# lyre_add_fuzz_test(name SEEDS target
#                    [SOURCES …] [TARGETS …] [MOC header…] [LIBRARIES …]
#                    [CLANG_FLAGS …] [DICT file] [MUTATIONS n]
#                    [MAX_LEN bytes] [TIMEOUT seconds] [ARGS …])
# A fuzzer as a test of a few seconds, named <name>_fuzz.
#
# With libFuzzer (clang with AddressSanitizer, LeakSanitizer and UBSan),
# clang builds the fuzzer <name>_fuzzer from SOURCES (one of them defines
# LLVMFuzzerTestOneInput), the C++ sources of the project's TARGETS, and the
# meta-object code of the MOC headers; it links the imported LIBRARIES (Qt,
# FFmpeg, …) and takes their include folders and definitions. Every object
# is compiled on its own, in parallel with the rest of the build and again
# only when its source or a header it includes changes; fuzzers of one
# folder built with the same flags share their objects. None of the
# project's libraries is linked: they carry the build's own sanitizer flags,
# which need not be clang's ASan.
#
# The test runs the fuzzer from the seeds that the SEEDS program writes
# (--write-seeds DIR) for about four seconds in all (libFuzzer stops in the
# first whole second past -max_total_time=2, and loading the process and
# the seeds adds one more), each input for at most TIMEOUT seconds (2) and
# MAX_LEN bytes; a crash, a sanitizer report, a leak or a hang fails it, and
# what failed is kept as crash-*, leak-* or timeout-* beside the corpus.
# ARGS go to the fuzzer.
#
# Without libFuzzer, the test is the SEEDS program's own deterministic run
# of MUTATIONS mutated seeds (--mutate N; see FuzzSeeds.h).
include_guard(GLOBAL)

find_program(LYRE_CLANGXX NAMES clang++)
if(LYRE_CLANGXX AND NOT DEFINED LYRE_LIBFUZZER)
  set(probe ${CMAKE_BINARY_DIR}/libfuzzer_probe.cpp)
  file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(COMMAND ${LYRE_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe} -o ${probe}.out
                  RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(LYRE_LIBFUZZER ON CACHE BOOL "clang++ can build libFuzzer targets")
  else()
    set(LYRE_LIBFUZZER OFF CACHE BOOL "clang++ can build libFuzzer targets")
  endif()
endif()

# Functions only below: a variable set here would be seen by the first
# folder that includes this file and by no other.
macro(lyre_fuzz_sanitizers var)
  set(${var} -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endmacro()

# What the imported targets, and those they link, ask of a compilation (in
# `compile`) and of a link (in `link`).
function(lyre_fuzz_usage compile link)
  set(c "")
  set(l "")
  set(pending ${ARGN})
  set(seen "")
  while(pending)
    list(POP_FRONT pending target)
    if(NOT TARGET ${target} OR target IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${target})
    get_property(includes TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir ${includes})
      list(APPEND c -I${dir})
    endforeach()
    get_property(definitions TARGET ${target} PROPERTY INTERFACE_COMPILE_DEFINITIONS)
    foreach(definition ${definitions})
      list(APPEND c "$<$<BOOL:${definition}>:-D${definition}>")
    endforeach()
    get_property(options TARGET ${target} PROPERTY INTERFACE_COMPILE_OPTIONS)
    list(APPEND c ${options})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(SHARED|STATIC|UNKNOWN)_LIBRARY$")
      list(APPEND l $<TARGET_FILE:${target}>)
    endif()
    get_property(libraries TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES)
    foreach(library ${libraries})
      if(TARGET ${library})
        list(APPEND pending ${library})
      elseif(NOT library MATCHES "\\$<" AND type STREQUAL "INTERFACE_LIBRARY")
        list(APPEND l ${library})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES c)
  list(REMOVE_DUPLICATES l)
  set(${compile} ${c} PARENT_SCOPE)
  set(${link} ${l} PARENT_SCOPE)
endfunction()

# The object of `source` compiled with `flags`, made once per folder.
function(lyre_fuzz_object out source flags)
  string(MD5 key "${flags}")
  string(SUBSTRING ${key} 0 8 key)
  cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
  if(relative MATCHES "^\\.\\.")
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_BINARY_DIR} OUTPUT_VARIABLE relative)
  endif()
  set(object ${CMAKE_CURRENT_BINARY_DIR}/fuzz-objects/${key}/${relative}.o)
  lyre_fuzz_sanitizers(sanitizers)
  get_property(made DIRECTORY PROPERTY LYRE_FUZZ_OBJECTS)
  if(NOT object IN_LIST made)
    set_property(DIRECTORY APPEND PROPERTY LYRE_FUZZ_OBJECTS ${object})
    cmake_path(GET object PARENT_PATH folder)
    # Line tables only, as in the sanitizer builds: a report still names its
    # file and line, and each object compiles in seven eighths of the time.
    # The Makefile generators make no folder for a custom command's output.
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${LYRE_CLANGXX} -std=c++20 -O1 -g1 -fsanitize=fuzzer-no-link ${sanitizers}
              ${flags} -MD -MF ${object}.d -MT ${object} -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${relative} for the fuzzers"
      COMMAND_EXPAND_LISTS
      VERBATIM)
  endif()
  set(${out} ${object} PARENT_SCOPE)
endfunction()

# The C++ sources of a library target as the fuzzers compile them: where the
# target compiles as unity sources, the same batches of files (in the same
# order and number as CMake's), each one source that includes them, so that
# the fuzzers read each batch's headers once as the library does.
function(lyre_fuzz_target_sources out target)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(target_sources ${target} SOURCES)
  get_target_property(unity ${target} UNITY_BUILD)
  get_target_property(batch_size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size 8)
  endif()
  set(result "")
  set(batched "")
  foreach(source ${target_sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    # CMake leaves out of its batches what has flags of its own.
    set(own "")
    foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own ${property})
      endif()
    endforeach()
    if(unity AND NOT own)
      list(APPEND batched ${source})
    else()
      list(APPEND result ${source})
    endif()
  endforeach()
  list(LENGTH batched count)
  set(first 0)
  while(first LESS count)
    list(SUBLIST batched ${first} ${batch_size} batch)
    list(TRANSFORM batch PREPEND "#include \"")
    list(TRANSFORM batch APPEND "\"")
    list(JOIN batch "\n" content)
    set(unity_source ${CMAKE_CURRENT_BINARY_DIR}/fuzz-unity/${target}_${first}.cpp)
    file(CONFIGURE OUTPUT ${unity_source} CONTENT "${content}\n" @ONLY)
    list(APPEND result ${unity_source})
    math(EXPR first "${first} + ${batch_size}")
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The folder's fuzzers are built by one target, made when the folder is
# done: objects that several fuzzers share then have one rule in one target.
function(lyre_fuzz_folder_target)
  get_property(fuzzers DIRECTORY PROPERTY LYRE_FUZZERS)
  string(MD5 key "${CMAKE_CURRENT_BINARY_DIR}")
  string(SUBSTRING ${key} 0 8 key)
  add_custom_target(fuzzers_${key} ALL DEPENDS ${fuzzers})
endfunction()

function(lyre_add_fuzz_test name)
  cmake_parse_arguments(F "" "SEEDS;DICT;MUTATIONS;MAX_LEN;TIMEOUT"
                        "SOURCES;TARGETS;MOC;LIBRARIES;CLANG_FLAGS;ARGS" ${ARGN})
  if(NOT F_MUTATIONS)
    set(F_MUTATIONS 100000)
  endif()
  if(NOT F_TIMEOUT)
    set(F_TIMEOUT 2)
  endif()
  if(NOT LYRE_LIBFUZZER)
    add_test(NAME ${name}_fuzz COMMAND ${F_SEEDS} --mutate ${F_MUTATIONS})
    return()
  endif()

  set(sources ${F_SOURCES})
  foreach(target ${F_TARGETS})
    lyre_fuzz_target_sources(target_sources ${target})
    list(APPEND sources ${target_sources})
  endforeach()
  foreach(header ${F_MOC})
    cmake_path(GET header STEM stem)
    set(moc ${CMAKE_CURRENT_BINARY_DIR}/fuzz-moc/moc_${stem}.cpp)
    get_property(made DIRECTORY PROPERTY LYRE_FUZZ_MOCS)
    if(NOT moc IN_LIST made)
      set_property(DIRECTORY APPEND PROPERTY LYRE_FUZZ_MOCS ${moc})
      add_custom_command(OUTPUT ${moc}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/fuzz-moc
        COMMAND Qt6::moc ${header} -o ${moc}
        DEPENDS ${header} Qt6::moc
        VERBATIM)
    endif()
    list(APPEND sources ${moc})
  endforeach()
  list(REMOVE_DUPLICATES sources)

  lyre_fuzz_usage(usage_compile usage_link ${F_LIBRARIES})
  set(flags ${F_CLANG_FLAGS} ${usage_compile})
  # The sanitizers' options (their suppression files beside them).
  lyre_fuzz_object(objects ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/FuzzSanitizerOptions.cpp
                   "-DLYRE_FUZZ_SUPPRESSIONS=\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}\"")
  foreach(source ${sources})
    lyre_fuzz_object(object ${source} "${flags}")
    list(APPEND objects ${object})
  endforeach()

  set(fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${name}_fuzzer)
  lyre_fuzz_sanitizers(sanitizers)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${LYRE_CLANGXX} -fsanitize=fuzzer ${sanitizers} $<$<BOOL:${LYRE_LLD}>:-fuse-ld=lld>
            ${objects} ${usage_link} -pthread -o ${fuzzer}
    DEPENDS ${objects}
    COMMENT "Linking the ${name} fuzzer"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  get_property(fuzzers DIRECTORY PROPERTY LYRE_FUZZERS)
  if(NOT fuzzers)
    cmake_language(DEFER CALL lyre_fuzz_folder_target)
  endif()
  set_property(DIRECTORY APPEND PROPERTY LYRE_FUZZERS ${fuzzer})

  set(options -max_total_time=2 -timeout=${F_TIMEOUT} -rss_limit_mb=2048 -print_final_stats=1 ${F_ARGS})
  if(F_MAX_LEN)
    list(APPEND options -max_len=${F_MAX_LEN})
  endif()
  if(F_DICT)
    list(APPEND options -dict=${F_DICT})
  endif()
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  add_test(NAME ${name}_fuzz
    COMMAND sh -c "corpus=$0 seeds=$1 fuzzer=$2; shift 2; rm -rf \"$corpus\" && mkdir -p \"$corpus\" && \"$seeds\" --write-seeds \"$corpus\" && exec \"$fuzzer\" -artifact_prefix=\"$corpus/../\" \"$@\" \"$corpus\""
            ${corpus} $<TARGET_FILE:${F_SEEDS}> ${fuzzer} ${options})
  set_tests_properties(${name}_fuzz PROPERTIES TIMEOUT 120)
endfunction()
