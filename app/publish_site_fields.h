// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fields of one site in the "Publish..." dialog: where the files go, how to log in, where
// visitors find them, the page and the delete option. It shows and reads a website::SiteForm;
// the password field and its "Remember" box are read apart, since they are never kept here.

#include <QWidget>

#include <string>
#include <utility>

#include "website/session/site_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vellumark {

class PublishSiteFields : public QWidget {
    Q_OBJECT

public:
    explicit PublishSiteFields(QWidget* parent = nullptr);

    void SetForm(const website::SiteForm& form);
    website::SiteForm Form() const;

    // The password typed for this run; empty text when none was.
    std::string Password() const;
    void ClearPassword();
    bool RememberPassword() const;
    // Where no keyring runs, the box cannot be ticked and the note says the password is asked
    // each time.
    void SetKeyringAvailable(bool available);
    void FocusPassword();

    // The public-key pin kept with the site, after the user trusted or forgot one.
    void SetPin(std::string pin) { pin_ = std::move(pin); }

    // Sets the protocol without asking anything (to undo a choice the user took back).
    void SetProtocol(website::FormProtocol protocol);

signals:
    // The user chose another protocol in the list.
    void ProtocolChosen(website::FormProtocol protocol, website::FormProtocol before);

private:
    // What a field shows, and the bytes it stands for: a kept name or path that is not UTF-8
    // (Latin-1 from an older settings file, a file name in another encoding) shows U+FFFD, and
    // is given back as it was while the text is unchanged.
    struct ShownBytes {
        std::string bytes;
        QString shown;
    };
    enum class Encoding { kUtf8, kFileSystem };
    static void ShowBytes(QLineEdit* field, ShownBytes& kept, const std::string& bytes,
                          Encoding encoding);
    static std::string BytesIn(const QLineEdit* field, const ShownBytes& kept, Encoding encoding);

    void ShowLoginFields();

    QLineEdit* name_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* port_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLineEdit* web_address_ = nullptr;
    QComboBox* login_ = nullptr;
    QLineEdit* key_file_ = nullptr;
    QPushButton* key_browse_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* remember_ = nullptr;
    QLabel* keyring_note_ = nullptr;
    QLineEdit* page_ = nullptr;
    QCheckBox* delete_missing_ = nullptr;
    ShownBytes name_bytes_;
    ShownBytes host_bytes_;
    ShownBytes user_bytes_;
    ShownBytes folder_bytes_;
    ShownBytes web_address_bytes_;
    ShownBytes key_file_bytes_;
    ShownBytes page_bytes_;
    // Not shown: kept with the site as the user trusted it.
    std::string pin_;
    website::FormProtocol shown_protocol_ = website::FormProtocol::kSftp;
    bool keyring_available_ = true;
};

}  // namespace vellumark
