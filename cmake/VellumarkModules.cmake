# SPDX-License-Identifier: GPL-3.0-or-later
# vellumark_program_module(<name> SOURCE <file> LIBRARIES <targets>... LOADER <target>
#                          BUILD_PATH_DEFINITION <macro>)
# A module of the program (see core/program_module.h): a shared object that shows only its entry
# point, lies beside the window program in the build tree and in the program's library folder
# once installed. Its loader is built after it and, in builds with tests (whose programs run
# from folders of their own), also looks for it in the build tree: <macro> names it there, and is
# empty in package builds, which keep the build folder out of the programs.
function(vellumark_program_module name)
  cmake_parse_arguments(ARG "" "SOURCE;LOADER;BUILD_PATH_DEFINITION" "LIBRARIES" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  # The static libraries' symbols stay inside the module.
  target_link_options(${name} PRIVATE LINKER:--exclude-libs,ALL)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/app
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vellumark-script-creator)
  add_dependencies(${ARG_LOADER} ${name})
  set(build_path "")
  if(VELLUMARK_BUILD_TESTS)
    set(build_path "$<TARGET_FILE:${name}>")
  endif()
  target_compile_definitions(${ARG_LOADER} PRIVATE ${ARG_BUILD_PATH_DEFINITION}="${build_path}")
endfunction()
