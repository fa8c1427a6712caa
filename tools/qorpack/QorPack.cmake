# qor_pack_program_file(MANIFEST <manifest> [OUTPUT <file>] [TARGET <name>] [DEPENDS <files>...])
#
# Packs the program file from a manifest with `qorpack build` whenever the manifest or
# any listed source changes. OUTPUT defaults to `!QOR.EXE` next to the `qor` executable
# (build/frontend/), where the intro's DOS current directory is. TARGET, when given, is a
# target that builds the file as part of `all`. Include this file from any CMakeLists;
# the `qorpack` target may be defined before or after the call.
include_guard(GLOBAL)

function(qor_pack_program_file)
  cmake_parse_arguments(ARG "" "MANIFEST;OUTPUT;TARGET" "DEPENDS" ${ARGN})
  if(NOT ARG_MANIFEST)
    message(FATAL_ERROR "qor_pack_program_file: MANIFEST is required")
  endif()
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT "${CMAKE_BINARY_DIR}/frontend/!QOR.EXE")
  endif()
  add_custom_command(OUTPUT "${ARG_OUTPUT}"
    COMMAND qorpack build "${ARG_MANIFEST}" -o "${ARG_OUTPUT}"
    DEPENDS qorpack "${ARG_MANIFEST}" ${ARG_DEPENDS}
    COMMENT "Packing ${ARG_OUTPUT}"
    VERBATIM)
  if(ARG_TARGET)
    add_custom_target(${ARG_TARGET} ALL DEPENDS "${ARG_OUTPUT}")
  endif()
endfunction()
