# SPDX-License-Identifier: GPL-3.0-or-later
# vellumark_headers(<target>)
#
# Lets <target>, and every target that links it, include the headers of the current source
# folder by their path from the top of the tree ("core/path_parts.h"), and no other folder's.
# The folder is linked into an include root of its own in the build tree, so a library that
# includes a header of a layer it does not link fails to build instead of working by accident.
function(vellumark_headers target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${folder}" root_name)
  set(root ${PROJECT_BINARY_DIR}/include/${root_name})
  if(NOT EXISTS ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
