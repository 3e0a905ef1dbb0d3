# SPDX-License-Identifier: GPL-3.0-or-later
# The release is described once, in the newest entry of debian/changelog: its version is the
# program's version and its date the release date printed in the man pages and the metadata.
# Both remain cache variables, so a build may still set them (-DVELLUMARK_VERSION=...).
# Included before project(), which takes the version.

set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_lines)

# First line: "vellumark-script-creator (1.0.0.1) unstable; urgency=medium".
list(GET changelog_lines 0 heading)
if(NOT heading MATCHES "^[a-z0-9.+-]+ \\(([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "${changelog}: the newest entry has no four-number version: ${heading}")
endif()
set(changelog_version ${CMAKE_MATCH_1})

# Its trailer: " -- Name <address>  Tue, 15 Dec 2026 08:00:00 +0000".
set(changelog_date "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_2} month_index)
    if(month_index LESS 0)
      message(FATAL_ERROR "${changelog}: unknown month in ${line}")
    endif()
    math(EXPR month "${month_index} + 1")
    foreach(part day month)
      string(LENGTH "${${part}}" length)
      if(length EQUAL 1)
        set(${part} "0${${part}}")
      endif()
    endforeach()
    set(changelog_date "${year}-${month}-${day}")
    break()
  endif()
endforeach()
if(changelog_date STREQUAL "")
  message(FATAL_ERROR "${changelog}: the newest entry has no \" -- name  date\" trailer")
endif()

# Four-number program version; the fourth number is the build number that the update check
# compares with the server's.
set(VELLUMARK_VERSION ${changelog_version} CACHE STRING
  "Program version, four numbers: major.minor.patch.build (default: from debian/changelog)")
set(VELLUMARK_RELEASE_DATE ${changelog_date} CACHE STRING
  "Release date in the man pages and the metadata, YYYY-MM-DD (default: from debian/changelog)")
