# SPDX-License-Identifier: GPL-3.0-or-later
# vellumark_qt_defines()
#
# Closes, for the targets the current folder defines after the call, Qt pitfalls at compile
# time: Q_FOREACH's silent copies (QT_NO_FOREACH), a QString taken for a URL without saying
# whether it is one typed by a user or an encoded one (QT_NO_URL_CAST_FROM_STRING), bytes turned
# into text without naming their encoding (QT_NO_CAST_FROM_BYTEARRAY); and builds chains of
# `+` on strings in one allocation (QT_USE_QSTRINGBUILDER).
function(vellumark_qt_defines)
  add_compile_definitions(QT_NO_FOREACH QT_NO_URL_CAST_FROM_STRING QT_NO_CAST_FROM_BYTEARRAY
    QT_USE_QSTRINGBUILDER)
endfunction()
