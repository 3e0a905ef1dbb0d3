# SPDX-License-Identifier: GPL-3.0-or-later
# The release is described once, in the newest entry of debian/changelog: its version is the
# program's version and its date the release date printed in the man pages and the metadata.
# Both remain cache variables, so a build may still set them (-DVELLUMARK_VERSION=...).
# Included before project(), which takes the version.

set(changelog ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
if(NOT EXISTS ${changelog})
  # A source tree without debian/: the builder names the release.
  if(NOT VELLUMARK_VERSION OR NOT VELLUMARK_RELEASE_DATE)
    message(FATAL_ERROR "There is no ${changelog} to take the release from: set "
      "-DVELLUMARK_VERSION=major.minor.patch.build and -DVELLUMARK_RELEASE_DATE=YYYY-MM-DD")
  endif()
  return()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} changelog_lines)

# First line: "vellumark-script-creator (1.0.0.1) unstable; urgency=medium".
list(GET changelog_lines 0 heading)
if(NOT heading MATCHES "^[a-z0-9.+-]+ \\(([0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "${changelog}: the newest entry has no four-number version: ${heading}")
endif()
set(changelog_version ${CMAKE_MATCH_1})

# Its trailer: " -- Name <address>  Tue, 15 Dec 2026 08:00:00 +0000".
set(changelog_release_date "")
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
    set(changelog_release_date "${year}-${month}-${day}")
    break()
  endif()
endforeach()
if(changelog_release_date STREQUAL "")
  message(FATAL_ERROR "${changelog}: the newest entry has no \" -- name  date\" trailer")
endif()

# Four-number program version; the fourth number is the build number that the update check
# compares with the server's. A value the builder set stays; one that came from the changelog
# follows it when a new entry is added, even in an existing build folder.
foreach(setting VERSION RELEASE_DATE)
  string(TOLOWER "changelog_${setting}" from_changelog)
  if(NOT DEFINED VELLUMARK_${setting}
     OR VELLUMARK_${setting} STREQUAL "${VELLUMARK_CHANGELOG_${setting}}")
    set(VELLUMARK_${setting} ${${from_changelog}} CACHE STRING "" FORCE)
  endif()
  set(VELLUMARK_CHANGELOG_${setting} ${${from_changelog}} CACHE INTERNAL
    "The value debian/changelog gave at the last configure")
endforeach()
set_property(CACHE VELLUMARK_VERSION PROPERTY HELPSTRING
  "Program version, four numbers: major.minor.patch.build (default: from debian/changelog)")
set_property(CACHE VELLUMARK_RELEASE_DATE PROPERTY HELPSTRING
  "Release date in the man pages and the metadata, YYYY-MM-DD (default: from debian/changelog)")
