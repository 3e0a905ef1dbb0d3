// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/publish_site_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

#include "controls/text_bytes.h"

namespace vellumark {
namespace {

using website::FormLogin;
using website::FormProtocol;

// In FormProtocol's order.
constexpr const char* kProtocolNames[] = {"SFTP", "FTPS (FTP over TLS)", "WebDAV over https",
                                          "FTP, unencrypted"};
// In FormLogin's order.
constexpr const char* kLoginNames[] = {"Password", "Key file", "ssh-agent"};

// A field with its accessible name and description; the description is also its tool tip.
template <typename Control>
Control* Described(Control* control, const char* object_name, const QString& name,
                   const QString& description) {
    // The control comes back with its own type, so the constructor can create it, describe it and
    // store it in its member in one expression. The object name is what findChild and style sheets
    // go by; it is never shown to the user.
    control->setObjectName(QString::fromLatin1(object_name));
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
    control->setToolTip(description);
    return control;
}

}  // namespace

// Builds the controls, lays them out and connects them last, so that filling the combo boxes runs
// no handler while later controls are still null. The closing ShowLoginFields() then sets the
// first enabled state, which no signal has done by that point.
PublishSiteFields::PublishSiteFields(QWidget* parent) : QWidget(parent) {
    name_ = Described(new QLineEdit(this), "site_name_edit", QStringLiteral("Site name"),
                      QStringLiteral("What you call this site in the list of sites"));
    protocol_ = Described(new QComboBox(this), "protocol_combo", QStringLiteral("Protocol"),
                          QStringLiteral("How the files travel to the server"));
    // An item's index is its FormProtocol value: Form() casts currentIndex() back and
    // SetProtocol() casts the other way, so the names and the enumeration must keep the same
    // order. The login list below works the same way with FormLogin.
    for (const char* name : kProtocolNames)
        protocol_->addItem(QString::fromLatin1(name));
    host_ = Described(new QLineEdit(this), "host_edit", QStringLiteral("Host"),
                      QStringLiteral("The server's name or address, such as example.org"));
    port_ = Described(new QSpinBox(this), "port_spin", QStringLiteral("Port"),
                      QStringLiteral("The server's port; default: the protocol's own"));
    // QSpinBox shows its special text at the minimum, so 0 reads as "default" and Form() returns
    // it as port 0. Raising the minimum to 1 would turn port 1 into "default". A value outside the
    // range is clamped by setValue(): 70000 becomes 65535.
    port_->setRange(0, 65535);
    port_->setSpecialValueText(QStringLiteral("default"));
    user_ = Described(new QLineEdit(this), "user_edit", QStringLiteral("User"),
                      QStringLiteral("The user name you log in with"));
    folder_ = Described(new QLineEdit(this), "remote_folder_edit", QStringLiteral("Remote folder"),
                        QStringLiteral("The web server's document root on the server, such as "
                                       "/var/www/html"));
    folder_->setPlaceholderText(QStringLiteral("/var/www/html"));
    web_address_ = Described(new QLineEdit(this), "web_address_edit", QStringLiteral("Web address"),
                             QStringLiteral("Where visitors reach the remote folder, such as "
                                            "https://example.org; used to check every file"));
    web_address_->setPlaceholderText(QStringLiteral("https://example.org"));
    login_ = Described(new QComboBox(this), "login_combo", QStringLiteral("Authentication"),
                       QStringLiteral("How you log in: a password, a key file or ssh-agent"));
    for (const char* name : kLoginNames)
        login_->addItem(QString::fromLatin1(name));
    key_file_ = Described(new QLineEdit(this), "key_file_edit", QStringLiteral("Key file"),
                          QStringLiteral("Your private SSH key file (Ed25519 or ECDSA)"));
    key_browse_ = Described(new QPushButton(QStringLiteral("Br&owse..."), this),
                            "key_file_browse_button", QStringLiteral("Choose the key file"),
                            QStringLiteral("Choose your private SSH key file"));
    password_ = Described(new QLineEdit(this), "password_edit", QStringLiteral("Password"),
                          QStringLiteral("Your password; kept only in the desktop keyring, and "
                                         "only when Remember is ticked"));
    // Only the display is masked; text() still gives Password() what was typed.
    password_->setEchoMode(QLineEdit::Password);
    remember_ = Described(new QCheckBox(QStringLiteral("R&emember"), this), "remember_password_box",
                          QStringLiteral("Remember the password"),
                          QStringLiteral("Keep the password in the desktop keyring"));
    keyring_note_ = new QLabel(this);
    keyring_note_->setObjectName(QStringLiteral("keyring_note"));
    keyring_note_->setWordWrap(true);
    // Stays hidden until SetKeyringAvailable(false) gives it a text and shows it.
    keyring_note_->hide();
    page_ = Described(new QLineEdit(this), "page_edit", QStringLiteral("Page"),
                      QStringLiteral("Where on the site to put a page holding the gallery, such "
                                     "as /gallery/index.html; empty: no page"));
    page_->setPlaceholderText(QStringLiteral("none"));
    delete_missing_ = Described(
        new QCheckBox(QStringLiteral(
                          "Remove fi&les this program published that are no longer in the folders"),
                      this),
        "delete_missing_box", QStringLiteral("Remove files no longer in the folders"),
        QStringLiteral("Delete from the site the files this program published before that the "
                       "folders no longer hold"));

    auto* key_row = new QHBoxLayout;
    key_row->addWidget(key_file_, 1);
    key_row->addWidget(key_browse_);
    auto* password_row = new QHBoxLayout;
    password_row->addWidget(password_, 1);
    password_row->addWidget(remember_);

    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    // The ampersands mark Alt shortcuts. No letter is used twice among these labels, the Browse
    // button and the two check boxes; a repeated one would only move the focus between its owners
    // instead of acting at once.
    form->addRow(QStringLiteral("&Name:"), name_);
    form->addRow(QStringLiteral("P&rotocol:"), protocol_);
    form->addRow(QStringLiteral("&Host:"), host_);
    form->addRow(QStringLiteral("Por&t:"), port_);
    form->addRow(QStringLiteral("&User:"), user_);
    form->addRow(QStringLiteral("Remote &folder:"), folder_);
    form->addRow(QStringLiteral("We&b address:"), web_address_);
    form->addRow(QStringLiteral("&Authentication:"), login_);
    form->addRow(QStringLiteral("&Key file:"), key_row);
    form->addRow(QStringLiteral("Pass&word:"), password_row);
    form->addRow(QString(), keyring_note_);
    form->addRow(QStringLiteral("Pa&ge:"), page_);
    form->addRow(QString(), delete_missing_);
    // The key file row's label is the buddy of its edit, not of the row's layout.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(key_row)))
        label->setBuddy(key_file_);
    // addRow() makes a buddy by itself only when the row's field is a widget; here it is a layout,
    // so without this Alt+W would lead nowhere.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(password_row)))
        label->setBuddy(password_);

    // This signal also comes when code changes the index, including from inside ShowLoginFields().
    // That nested call ends at once, because the login is then already Password and setting the
    // same index again emits nothing.
    connect(login_, &QComboBox::currentIndexChanged, this, [this] { ShowLoginFields(); });
    // activated comes only from the user's own choice, so SetForm() and SetProtocol() do not cause
    // ProtocolChosen. It also comes when the same item is picked again, which the comparison below
    // filters out. The combo box already holds the new index here, so the earlier protocol has to
    // come from shown_protocol_. That member is updated before the signal goes out, so a receiver
    // may call SetProtocol(before) to go back without having it overwritten.
    connect(protocol_, &QComboBox::activated, this, [this](int index) {
        const FormProtocol before = shown_protocol_;
        shown_protocol_ = static_cast<FormProtocol>(index);
        ShowLoginFields();
        if (shown_protocol_ != before) emit ProtocolChosen(shown_protocol_, before);
    });
    connect(key_browse_, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Choose the private key file"), key_file_->text());
        // The name is empty when the user cancels; the path already in the field then stays.
        if (!chosen.isEmpty()) key_file_->setText(chosen);
    });
    ShowLoginFields();
}

// The protocol goes in before the login. Suppose the fields show FTPS and the new form is SFTP
// with a key file: with the login first, ShowLoginFields() would still see FTPS and put it back to
// Password. A form that pairs another protocol with a key file or ssh-agent ends up on Password
// for that same reason.
void PublishSiteFields::SetForm(const website::SiteForm& form) {
    ShowBytes(name_, name_bytes_, form.name, Encoding::kUtf8);
    SetProtocol(form.protocol);
    ShowBytes(host_, host_bytes_, form.host, Encoding::kUtf8);
    port_->setValue(form.port);
    ShowBytes(user_, user_bytes_, form.user, Encoding::kUtf8);
    ShowBytes(folder_, folder_bytes_, form.folder, Encoding::kFileSystem);
    ShowBytes(web_address_, web_address_bytes_, form.web_address, Encoding::kUtf8);
    login_->setCurrentIndex(static_cast<int>(form.login));
    ShowBytes(key_file_, key_file_bytes_, form.key_file, Encoding::kFileSystem);
    ShowBytes(page_, page_bytes_, form.page, Encoding::kUtf8);
    delete_missing_->setChecked(form.delete_missing);
    // No control shows the pin. It is held here so that Form() returns it along with the edited
    // fields.
    pin_ = form.pin;
    // A password typed for the site shown before must not be used for this one.
    ClearPassword();
    ShowLoginFields();
}

// Reads the fields as they stand, without checking them. The password is not part of the result;
// Password() gives it separately.
website::SiteForm PublishSiteFields::Form() const {
    website::SiteForm form;
    form.name = BytesIn(name_, name_bytes_, Encoding::kUtf8);
    form.protocol = static_cast<FormProtocol>(protocol_->currentIndex());
    form.host = BytesIn(host_, host_bytes_, Encoding::kUtf8);
    form.port = port_->value();
    form.user = BytesIn(user_, user_bytes_, Encoding::kUtf8);
    form.folder = BytesIn(folder_, folder_bytes_, Encoding::kFileSystem);
    form.web_address = BytesIn(web_address_, web_address_bytes_, Encoding::kUtf8);
    form.login = static_cast<FormLogin>(login_->currentIndex());
    form.key_file = BytesIn(key_file_, key_file_bytes_, Encoding::kFileSystem);
    form.page = BytesIn(page_, page_bytes_, Encoding::kUtf8);
    form.delete_missing = delete_missing_->isChecked();
    form.pin = pin_;
    return form;
}

// Keeps the original bytes next to the text made from them, since the text may not be able to
// carry every byte. BytesIn() needs both to tell an untouched field from an edited one, and must
// be called with the same encoding.
void PublishSiteFields::ShowBytes(QLineEdit* field, ShownBytes& kept, const std::string& bytes,
                                  Encoding encoding) {
    kept = {bytes, encoding == Encoding::kFileSystem ? FromPathBytes(bytes) : FromUtf8Bytes(bytes)};
    field->setText(kept.shown);
}

std::string PublishSiteFields::BytesIn(const QLineEdit* field, const ShownBytes& kept,
                                       Encoding encoding) {
    // The texts are compared, not the edits, so typing something and undoing it still gives the
    // original bytes. A stored name " blog " left alone comes back with its blanks, while " news "
    // typed over it comes back as "news".
    if (field->text() == kept.shown) return kept.bytes;
    // Typed: names and addresses lose the blanks around them; a path is taken as it stands.
    return encoding == Encoding::kFileSystem ? ToPathBytes(field->text())
                                             : field->text().trimmed().toStdString();
}

// UTF-8, and not trimmed as the other typed fields are: a blank at either end may belong to the
// password.
std::string PublishSiteFields::Password() const {
    return password_->text().toStdString();
}

void PublishSiteFields::ClearPassword() {
    password_->clear();
}

// Tells only of the tick and the keyring, not of whether the login chosen is a password.
bool PublishSiteFields::RememberPassword() const {
    return keyring_available_ && remember_->isChecked();
}

// Losing the keyring also clears the tick, and a later call with true enables the box again
// without restoring it.
void PublishSiteFields::SetKeyringAvailable(bool available) {
    keyring_available_ = available;
    if (!available) remember_->setChecked(false);
    keyring_note_->setText(available ? QString()
                                     : QStringLiteral("No keyring is running: the password is "
                                                      "asked for each time."));
    keyring_note_->setVisible(!available);
    ShowLoginFields();
}

// Qt gives no focus to a disabled widget, so this works only while the login is Password.
void PublishSiteFields::FocusPassword() {
    password_->setFocus(Qt::OtherFocusReason);
}

// Changes the protocol without emitting ProtocolChosen. shown_protocol_ moves along with the combo
// box, so the user's next choice reports the right earlier protocol.
void PublishSiteFields::SetProtocol(website::FormProtocol protocol) {
    shown_protocol_ = protocol;
    protocol_->setCurrentIndex(static_cast<int>(protocol));
    ShowLoginFields();
}

// Works out the enabled state of the login controls from the two combo boxes and the keyring flag
// alone, so it can be called at any time and as often as needed.
void PublishSiteFields::ShowLoginFields() {
    const bool sftp = protocol_->currentIndex() == static_cast<int>(FormProtocol::kSftp);
    // A key file and ssh-agent log in over SFTP only.
    for (const FormLogin ssh_only : {FormLogin::kKeyFile, FormLogin::kAgent}) {
        if (auto* model = qobject_cast<QStandardItemModel*>(login_->model())) {
            if (QStandardItem* item = model->item(static_cast<int>(ssh_only)))
                item->setEnabled(sftp);
        }
    }
    // Disabling an item stops the user from picking it but does not deselect it, so the login has
    // to be moved here. Going from SFTP with a key file to FTPS gives Password, and going back to
    // SFTP leaves it there.
    if (!sftp) login_->setCurrentIndex(static_cast<int>(FormLogin::kPassword));
    // Read only after the possible change above, so that the controls match the login that
    // remains.
    const auto login = static_cast<FormLogin>(login_->currentIndex());
    // Disabled fields keep their text: Form() still returns the key file's path under a password
    // login, and it is there when the user switches back.
    key_file_->setEnabled(login == FormLogin::kKeyFile);
    key_browse_->setEnabled(login == FormLogin::kKeyFile);
    password_->setEnabled(login == FormLogin::kPassword);
    remember_->setEnabled(login == FormLogin::kPassword && keyring_available_);
}

}  // namespace vellumark
