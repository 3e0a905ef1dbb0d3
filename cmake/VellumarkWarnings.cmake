# SPDX-License-Identifier: GPL-3.0-or-later
# vellumark_strict_warnings([CONVERSION])
#
# Turns on, for the targets the current folder defines after the call, the warnings that find
# faults in our own code: a name that hides another (-Wshadow), a class with virtual functions
# deleted through a base without a virtual destructor (-Wnon-virtual-dtor), and C casts that
# say nothing of what they do (-Wold-style-cast). CONVERSION adds -Wconversion, for folders
# whose arithmetic on sizes and bytes is explicit about every narrowing. Under VELLUMARK_WERROR
# these are errors like the rest. The window folders do without: Qt's macros expand to code
# that sets them off.
function(vellumark_strict_warnings)
  cmake_parse_arguments(PARSE_ARGV 0 arg "CONVERSION" "" "")
  add_compile_options(-Wshadow -Wnon-virtual-dtor -Wold-style-cast)
  if(arg_CONVERSION)
    add_compile_options(-Wconversion)
  endif()
endfunction()
