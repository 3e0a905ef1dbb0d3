// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/text_bytes.h"

#include <QByteArray>
#include <QFile>

namespace vellumark {

// Converts with explicit lengths, since a string_view need not end in a NUL; paths go through
// QFile's file name encoding, which need not be UTF-8.
QString FromUtf8Bytes(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString FromPathBytes(std::string_view path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string ToPathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace vellumark
