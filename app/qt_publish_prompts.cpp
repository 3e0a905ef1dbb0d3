// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt_publish_prompts.h"

#include <QMessageBox>
#include <QPushButton>

#include "controls/text_bytes.h"

namespace vellumark {
namespace {

// Who the server says it is, as plain text: it comes from the network.
QString IdentityText(const website::ServerIdentity& identity) {
    // A certificate is shown by its details and the fingerprint of its public key. In the other
    // case key_type is itself shown as the kind of host key, and details is not used.
    if (identity.key_type == "certificate") {
        // Both values go into one arg() call, which fills the places in a single pass. With
        // chained calls, a "%2" inside the server's details would be taken for the second place
        // and replaced by the fingerprint.
        return QStringLiteral("Certificate: %1\nPublic key: %2")
            .arg(FromUtf8Bytes(identity.details), FromUtf8Bytes(identity.fingerprint));
    }
    return QStringLiteral("Host key: %1\nFingerprint: %2")
        .arg(FromUtf8Bytes(identity.key_type), FromUtf8Bytes(identity.fingerprint));
}

// Lines of plain text as the markup a message box's informative text is read as: a certificate's
// subject comes from the server and could hold markup of its own.
QString AsMarkup(const QString& text) {
    // Escaping must come before the line breaks are turned into tags, or the tags would be escaped
    // too and shown as text. For example, "a<b", a line break and "c" become "<p>a&lt;b<br>c</p>".
    QString markup = text.toHtmlEscaped();
    markup.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<p>") + markup + QStringLiteral("</p>");
}

}  // namespace

// Returns true only for a click on the Trust button; Cancel and Escape give false. Nothing is
// stored here, so the caller has to act on the answer.
bool QtPublishPrompts::TrustNewServer(const std::string& host,
                                      const website::ServerIdentity& identity) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Trust this server?"),
                    QStringLiteral("This is the first connection to %1. Is this its key?")
                        .arg(FromUtf8Bytes(host)),
                    QMessageBox::NoButton, owner_);
    box.setObjectName(QStringLiteral("trust_new_server_box"));
    // This covers the main text, which holds the host name. The informative text is still read as
    // markup, hence AsMarkup below.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        AsMarkup(IdentityText(identity) +
                 QStringLiteral("\n\nCompare it with what the server's administrator or "
                                "hosting company gives you. Trust it only if it is the same.")));
    QPushButton* trust = box.addButton(QStringLiteral("&Trust"), QMessageBox::AcceptRole);
    trust->setObjectName(QStringLiteral("trust_button"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // Enter and Escape both lead to Cancel, so trusting the key takes a deliberate choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == trust;
}

// Only asks: true tells the caller that the user wants the old key removed. When removable is
// false there is no such button, and the answer is false whatever is clicked.
bool QtPublishPrompts::RemoveChangedKey(const std::string& host,
                                        const website::ServerIdentity& identity, bool removable) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("The server's key has changed"),
                    QStringLiteral("WARNING: %1 does not show the key it showed before. Someone "
                                   "may be listening in, or its administrator changed the key.")
                        .arg(FromUtf8Bytes(host)),
                    QMessageBox::NoButton, owner_);
    box.setObjectName(QStringLiteral("changed_key_box"));
    box.setTextFormat(Qt::PlainText);
    QString advice = removable ? QStringLiteral(
                                     "Nothing was sent. Ask the administrator whether the key "
                                     "changed. If it did, remove the old key here, then "
                                     "connect again to check the new one.")
                               : QStringLiteral(
                                     "Nothing was sent. The old key is in %1: if the "
                                     "administrator confirms the change, remove it with "
                                     "\"ssh-keygen -R\", then connect again.")
                                     .arg(FromUtf8Bytes(identity.listed_in));
    // The advice is escaped along with the identity, so a "&" or "<" in the listed_in path is
    // shown as it is.
    box.setInformativeText(AsMarkup(QStringLiteral("It now shows:\n") + IdentityText(identity) +
                                    QStringLiteral("\n\n") + advice));
    QPushButton* remove = nullptr;
    if (removable) {
        remove = box.addButton(QStringLiteral("&Remove the old key"), QMessageBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("remove_old_key_button"));
    }
    QPushButton* close = box.addButton(QMessageBox::Close);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    box.exec();
    // The null test matters: clickedButton() can be null, and would then equal a button that was
    // never added.
    return remove != nullptr && box.clickedButton() == remove;
}

bool QtPublishPrompts::AcceptPlainFtp() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Plain FTP"),
                    QStringLiteral("Plain FTP sends your password and your files unencrypted: "
                                   "anyone on the way can read them."),
                    QMessageBox::NoButton, owner_);
    box.setObjectName(QStringLiteral("plain_ftp_box"));
    // Fixed text without outside values, so it needs no AsMarkup.
    box.setInformativeText(QStringLiteral("Use it only if the server offers nothing else."));
    QPushButton* accept =
        box.addButton(QStringLiteral("&Use plain FTP"), QMessageBox::DestructiveRole);
    accept->setObjectName(QStringLiteral("accept_plain_ftp_button"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Compared by pointer, because exec() returns no standard button value for a button added with
    // its own text.
    return box.clickedButton() == accept;
}

}  // namespace vellumark
