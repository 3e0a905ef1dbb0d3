// SPDX-License-Identifier: GPL-3.0-or-later
// The "Publish..." dialog, offscreen, against real servers on loopback: OpenSSH's sshd, ProFTPD
// with TLS and nginx's WebDAV, with nginx serving the published files to the check. First
// contact, a changed host key, Cancel part way, the keyring and the check's list.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/publish_dialog.h"
#include "app/publish_prompts.h"
#include "app/publish_site_fields.h"
#include "app/qt_publish_prompts.h"
#include "settings/profile_file.h"
#include "tests/secrets/private_session_bus.h"
#include "tests/support/file_contents.h"
#include "tests/support/nginx_dav_server.h"
#include "tests/support/proftpd_server.h"
#include "tests/support/sshd_server.h"
#include "tests/support/static_web_server.h"
#include "tests/support/temp_folder.h"
#include "website/session/publish_engine.h"

using vellumark::PublishDialog;
using vellumark::PublishDialogSetup;
using vellumark::PublishPrompts;
using vellumark::secrets::testing_support::KeyringDaemon;
using vellumark::secrets::testing_support::PrivateSessionBus;
using vellumark::testing_support::NginxDavServer;
using vellumark::testing_support::ProftpdServer;
using vellumark::testing_support::ReadWholeFile;
using vellumark::testing_support::SiteServerRig;
using vellumark::testing_support::SshdServer;
using vellumark::testing_support::StaticWebServer;
using vellumark::testing_support::TempFolder;
using vellumark::website::FormLogin;
using vellumark::website::FormProtocol;
using vellumark::website::PublishEnd;
using vellumark::website::ServerIdentity;
using vellumark::website::SiteForm;

namespace {

// Answers the dialog's questions as a test tells it, and remembers what was asked.
class RecordingPublishPrompts final : public PublishPrompts {
public:
    // Notes the question before answering, so a refused one counts too. The lists grow over a
    // whole test: the tests compare running totals, and a total that stays the same means that
    // nothing more was asked.
    bool TrustNewServer(const std::string& host, const ServerIdentity& identity) override {
        trust_asked.push_back(identity);
        trust_host = host;
        return trust_answer;
    }
    // `identity` is the key the server shows now, not the old one on file. The host goes
    // unrecorded.
    bool RemoveChangedKey(const std::string&, const ServerIdentity& identity,
                          bool removable) override {
        changed_asked.push_back(identity);
        changed_removable = removable;
        return remove_answer;
    }
    bool AcceptPlainFtp() override { return false; }

    // A test that sets nothing trusts a new server and keeps an old key. The answers can be
    // changed between two runs of one dialog, since the dialog asks this very object.
    bool trust_answer = true;
    bool remove_answer = false;
    std::vector<ServerIdentity> trust_asked;
    std::string trust_host;
    std::vector<ServerIdentity> changed_asked;
    bool changed_removable = false;
};

bool Holds(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The text comes out as UTF-8, whatever the locale.
std::string Plain(const QString& text) {
    return text.toStdString();
}

// The visible files under `folder`, by their path below it.
std::vector<std::string> FilesUnder(const std::string& folder) {
    // The files come in whatever order the file system yields, so callers count them or go through
    // them, and do not rely on a position.
    std::vector<std::string> found;
    // A folder that was not made counts as one without files; the iterator below would throw for
    // it.
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Not the hidden partial copies a run leaves while a file is on its way.
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with('.'))
            found.push_back(std::filesystem::relative(entry.path(), folder).string());
    }
    return found;
}

}  // namespace

// Qt Test runs the private slots in the order declared, with init() before and cleanup() after
// each test, all on one object, so what a test leaves in the members has to be reset in init().
// Dialogs are locals of the test functions: they are gone before cleanup() drops the folder their
// paths lead to. Q_OBJECT in a .cpp file is why the .moc file is included at the end.
class PublishDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sftpFirstContactTestThenPublishThenOnlyTheChangedFileGoes();
    void changedHostKeyIsRefusedUntilTheOldKeyIsRemovedThenTrustedAfresh();
    void cancelPartWayKeepsWhatWasSentAndTheNextRunSendsTheRest();
    void checkListsTheAddressesThatDoNotAnswerAsLinks();
    void ftpsPasswordRememberedInTheKeyringLogsInNextTimeAndIsWrittenNowhere();
    void withoutAKeyringTheDialogSaysSoAndAsksForThePassword();
    void webDavPinTrustedOnFirstContactIsKeptWithTheSite();
    void everyControlIsNamedAndTabbedToInTheOrderOfTheLayout();
    void questionsShowTheServersWordsAsTextAndOpenOnTheSafeAnswer();
    void keptSitesComeBackAsTheyWereAndAnUnreadableOneIsSaid();
    void thousandsOfNamesShowTheFirstAndCountTheRest();
    void aKeyringThatNeverAnswersHoldsNeitherTheWindowNorTheSite();
    void withoutItsEngineNoRunStartsAndTheDialogSaysWhy();

private:
    PublishDialogSetup Setup() const;
    std::unique_ptr<PublishDialog> MakeDialog(const SiteForm& form);
    SiteForm SftpForm(const SshdServer& server, const std::string& site,
                      const std::string& web_address) const;
    static SiteForm FtpsForm(const ProftpdServer& server);
    // A file that cannot be read gives empty text here instead of stopping the test.
    std::string SettingsText() const { return ReadWholeFile(settings_).value_or(""); }

    std::unique_ptr<TempFolder> local_;
    std::string settings_;
    RecordingPublishPrompts prompts_;
    // Copied by Setup(), so a test has to change it before it makes its dialog.
    vellumark::website::TransferLimits limits_;
};

// Three pairs whose contents name both the file and its kind, so that a picture sent in place of
// its thumbnail would show. With the page of SftpForm() they make the 7 files the tests count: 3
// pictures, 3 thumbnails and 1 page. The settings file starts with a section of its own and CRLF
// line ends, which publishing has to leave alone.
void PublishDialogTest::init() {
    local_ = std::make_unique<TempFolder>();
    local_->MakeFolder("full");
    local_->MakeFolder("thumbs");
    local_->MakeFolder("home");
    for (const char* name : {"a.jpg", "b.jpg", "c d.jpg"}) {
        local_->WriteFile(std::string("full/") + name, std::string("picture ") + name);
        local_->WriteFile(std::string("thumbs/") + name, std::string("thumb ") + name);
    }
    settings_ = local_->WriteFile("Dizirirere.ini", "[Dizirirere]\r\nThumbsFolder=x\r\n");
    // A fresh recorder brings back the default answers and empties the lists; the test object
    // itself lives on through every test.
    prompts_ = RecordingPublishPrompts();
    limits_ = {};
}

// Runs after a failed test as well, since a failed QVERIFY or QCOMPARE just returns from the test
// function.
void PublishDialogTest::cleanup() {
    local_.reset();
}

// Builds a setup that keeps the known hosts, the hash cache and the record copies inside the
// test's folder. The web check stays at its default; tests that do without it switch it off in
// their copy before making the dialog.
PublishDialogSetup PublishDialogTest::Setup() const {
    PublishDialogSetup setup;
    // Linked in; the program loads it as a module (its own test runs the program).
    setup.engine = [](std::string& /*problem*/) {
        return &vellumark::website::LinkedPublishEngine();
    };
    const std::string full = local_->Child("full");
    const std::string thumbs = local_->Child("thumbs");
    // The paths are captured by value, as the dialog calls this after Setup() has returned. The
    // aliases decide where files land: full/a.jpg goes to /g/full/a.jpg below the site's folder
    // and the web address.
    setup.gallery = [full, thumbs] {
        vellumark::website::GalleryInputs inputs;
        inputs.pictures_folder = full;
        inputs.thumbnails_folder = thumbs;
        inputs.options.PictureAlias = "/g/full/";
        inputs.options.ThumbnailAlias = "/g/thumbs/";
        return inputs;
    };
    setup.settings_path = settings_;
    // Just a path: init() makes the folder but not this file, so a test starts with no server
    // known unless it writes the file itself.
    setup.places.own_known_hosts = local_->Child("home/known_hosts");
    setup.places.hash_cache = local_->Child("home/hashes");
    setup.places.record_copies = local_->Child("home/records");
    setup.limits = limits_;
    return setup;
}

// The dialog fills its fields from the settings file when it is made, so the form is set
// afterwards and replaces them. It is shown because some tests ask whether its controls are
// visible, which is false for every control of a hidden window.
std::unique_ptr<PublishDialog> PublishDialogTest::MakeDialog(const SiteForm& form) {
    auto dialog = std::make_unique<PublishDialog>(prompts_, Setup());
    dialog->Fields()->SetForm(form);
    dialog->show();
    return dialog;
}

// Logs in with a key file, so these tests need neither a password nor a keyring. The page makes
// one more file to send; tests that count pairs alone clear it.
SiteForm PublishDialogTest::SftpForm(const SshdServer& server, const std::string& site,
                                     const std::string& web_address) const {
    SiteForm form;
    form.name = "Loopback";
    form.protocol = FormProtocol::kSftp;
    form.host = "127.0.0.1";
    form.port = server.port();
    form.user = server.user();
    form.folder = site;
    form.web_address = web_address;
    form.login = FormLogin::kKeyFile;
    form.key_file = server.client_key();
    form.page = "/g/index.html";
    return form;
}

SiteForm PublishDialogTest::FtpsForm(const ProftpdServer& server) {
    SiteForm form;
    form.protocol = FormProtocol::kFtps;
    form.host = "127.0.0.1";
    form.port = server.port();
    form.user = std::string(SiteServerRig::kUser);
    // The folder as the server names it to its clients; the tests read the same files on disk
    // through site_folder().
    form.folder = server.site_root();
    form.web_address = "https://example.org";
    return form;
}

// Follows one site through its life in a single dialog: key refused, key trusted, preview, first
// publish, then a publish after one edit. Each step builds on what the one before left in
// known_hosts and on the server, so their order matters.
void PublishDialogTest::sftpFirstContactTestThenPublishThenOnlyTheChangedFileGoes() {
    const SshdServer server;
    const std::string site = server.MakeSiteFolder("site");
    const StaticWebServer web(site);
    // Cuts off the final slash, since the aliases and the page bring their own: the address
    // followed by "/g/full/a.jpg" must not hold two in a row.
    const std::string web_address = web.Url("/").substr(0, web.Url("/").size() - 1);
    std::unique_ptr<PublishDialog> dialog = MakeDialog(SftpForm(server, site, web_address));

    // Refusing the unknown key connects to nothing.
    prompts_.trust_answer = false;
    // Returns when the attempt is over, so the checks can follow at once without waiting.
    dialog->TestConnection();
    QCOMPARE(prompts_.trust_asked.size(), std::size_t{1});
    QCOMPARE(prompts_.trust_asked[0].fingerprint, server.host_key_fingerprint());
    QCOMPARE(prompts_.trust_asked[0].key_type, std::string("ssh-ed25519"));
    QVERIFY(!std::filesystem::exists(local_->Child("home/known_hosts")));
    QVERIFY(Holds(Plain(dialog->ResultsText()), "not known"));

    // Trusting it: the test lists the folder, and the key is known from then on.
    prompts_.trust_answer = true;
    dialog->TestConnection();
    // Asked a second time: a refusal is not remembered.
    QCOMPARE(prompts_.trust_asked.size(), std::size_t{2});
    QVERIFY2(dialog->LastConnection() && dialog->LastConnection()->result.ok(),
             qPrintable(dialog->ResultsText()));
    QVERIFY2(Holds(Plain(dialog->ResultsText()), "holds 0 files and 0 folders"),
             qPrintable(dialog->ResultsText()));
    QVERIFY(Holds(ReadWholeFile(local_->Child("home/known_hosts")).value_or(""), "ssh-ed25519"));

    dialog->Preview();
    QVERIFY(dialog->LastPublish());
    // A preview ends as kPublished too, although it sends nothing; what tells them apart is the
    // site folder, still empty below.
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kPublished);
    QVERIFY2(Holds(Plain(dialog->ResultsText()), "7 new"), qPrintable(dialog->ResultsText()));
    QVERIFY(Holds(Plain(dialog->ResultsText()), "g/full/c d.jpg"));
    QVERIFY(FilesUnder(site).empty());

    dialog->Publish();
    // Still two questions: the key is now found in known_hosts.
    QCOMPARE(prompts_.trust_asked.size(), std::size_t{2});
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kPublished);
    // The web server serves the folder that SFTP writes to, so an address answers once its file
    // has really arrived, the one with a space in its name included.
    QVERIFY2(Holds(Plain(dialog->ResultsText()), "7 of 7 addresses answer"),
             qPrintable(dialog->ResultsText()));
    QCOMPARE(ReadWholeFile(site + "/g/full/c d.jpg"),
             std::optional<std::string>("picture c d.jpg"));
    QVERIFY(Holds(ReadWholeFile(site + "/g/index.html").value_or(""), "/g/thumbs/a.jpg"));
    QVERIFY(Holds(Plain(dialog->findChild<QTextBrowser*>("results")->toHtml()),
                  "href=\"" + web_address + "/g/index.html\""));
    QCOMPARE(dialog->findChild<QProgressBar*>("publish_progress")->value(), 1000);
    // The site is kept with the window's keys, which stay as they were.
    QVERIFY(SettingsText().starts_with("[Dizirirere]\r\nThumbsFolder=x\r\n[Publish]\r\n"));
    QVERIFY(Holds(SettingsText(), "Site1Address=sftp://"));

    // The new text is longer than the old, 17 bytes against 13, so the change shows in the size as
    // well. The page lists names and not contents, so it stays the same: 1 file goes and 6 of the
    // 7 are unchanged.
    local_->WriteFile("full/b.jpg", "picture b, edited");
    dialog->Publish();
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kPublished);
    QVERIFY2(
        Holds(Plain(dialog->ResultsText()), "Published 1 of 1 new or changed files, 6 unchanged"),
        qPrintable(dialog->ResultsText()));
    QCOMPARE(ReadWholeFile(site + "/g/full/b.jpg"),
             std::optional<std::string>("picture b, edited"));
}

// Three runs of one dialog against a server whose key differs from the one on file: the warning
// closed, the old key removed, and at last the ordinary question about a new server. The removal
// does not go on to publish by itself.
void PublishDialogTest::changedHostKeyIsRefusedUntilTheOldKeyIsRemovedThenTrustedAfresh() {
    const SshdServer server;
    const std::string site = server.MakeSiteFolder("site");
    // An entry for another host, there to show that the removal takes out one line and not the
    // file.
    const std::string other_line =
        "elsewhere.example ssh-ed25519 "
        "AAAAC3NzaC1lZDI1NTE5AAAAICWt9/WR7Q8uxHC05Q+bi/ZNG9+RRIAZNkwwrxFP3/Tq";
    // The form known_hosts uses for a port other than 22: "[host]:port type key". The stranger's
    // key has the same type as the server's, so the two contradict each other instead of standing
    // side by side.
    std::string old_line =
        "[127.0.0.1]:" + std::to_string(server.port()) + " " + server.StrangerPublicKey("ed25519");
    // Line ends are taken off because the line is searched for as it stands below and gets its own
    // "\n" when the file is written.
    while (old_line.ends_with('\n'))
        old_line.pop_back();
    local_->WriteFile("home/known_hosts", other_line + "\n" + old_line + "\n");
    // Nothing is set up to serve this web address, which does no harm here: what the check finds
    // is not looked at, and it does not change how a publish ends.
    std::unique_ptr<PublishDialog> dialog = MakeDialog(SftpForm(server, site, "http://127.0.0.1"));

    // Closing the warning changes nothing, and the new key is never offered to be trusted.
    dialog->Publish();
    QCOMPARE(prompts_.changed_asked.size(), std::size_t{1});
    QVERIFY(prompts_.changed_removable);
    QCOMPARE(prompts_.changed_asked[0].fingerprint, server.host_key_fingerprint());
    QVERIFY(prompts_.trust_asked.empty());
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kNotTrusted);
    QVERIFY(FilesUnder(site).empty());
    QVERIFY(Holds(ReadWholeFile(local_->Child("home/known_hosts")).value_or(""), old_line));

    // Removing the old key is a step of its own: still nothing is trusted or sent.
    prompts_.remove_answer = true;
    dialog->Publish();
    QCOMPARE(prompts_.changed_asked.size(), std::size_t{2});
    QVERIFY(prompts_.trust_asked.empty());
    QVERIFY(FilesUnder(site).empty());
    // Compares the whole file, so a lost line end or a changed entry of the other host would fail
    // it too.
    QCOMPARE(QString::fromStdString(ReadWholeFile(local_->Child("home/known_hosts")).value_or("")),
             QString::fromStdString(other_line + "\n"));
    QVERIFY(Holds(Plain(dialog->ResultsText()), "old key is removed"));

    // Then the new key is a first contact.
    dialog->Publish();
    // The question about a new server comes now for the first time, and the recorder's default
    // answer is yes.
    QCOMPARE(prompts_.trust_asked.size(), std::size_t{1});
    QCOMPARE(prompts_.changed_asked.size(), std::size_t{2});
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kPublished);
    QVERIFY(!FilesUnder(site).empty());
}

// Slows the transfer down, clicks Cancel from a timer once a file is counted as sent, then
// publishes again with the same dialog. The first run must leave some pictures on the site but not
// all, and the second must bring the rest and report some files as unchanged.
void PublishDialogTest::cancelPartWayKeepsWhatWasSentAndTheNextRunSendsTheRest() {
    const SshdServer server;
    const std::string site = server.MakeSiteFolder("site");
    // With the three pairs of init() this makes 15 pictures and 15 thumbnails, the 30 files of the
    // progress text.
    for (int i = 0; i < 12; ++i) {
        const std::string name = "big" + std::to_string(i) + ".jpg";
        local_->WriteFile("full/" + name,
                          std::string(std::size_t{32} * 1024, static_cast<char>('a' + i)));
        local_->WriteFile("thumbs/" + name, "thumb");
    }
    // 16 KiB a second for each of the four connections: two seconds a picture, six in all.
    limits_.max_bytes_per_second = std::uint64_t{16} * 1024;
    std::unique_ptr<PublishDialog> dialog = MakeDialog(SftpForm(server, site, "http://127.0.0.1"));
    // Set again without the page, which would be a 31st file.
    dialog->Fields()->SetForm([&] {
        SiteForm form = SftpForm(server, site, "http://127.0.0.1");
        form.page.clear();
        return form;
    }());

    // Cancel once the run counts the first picture as sent ("1/30 files, ..."). Not as soon as
    // one shows on the site: its rename may still wait for the server's answer, and a Cancel
    // then rightly leaves that picture to the next run, which would find nothing unchanged.
    std::chrono::steady_clock::time_point cancelled_at;
    // Publish() keeps the event loop turning while it runs, which is what lets this timer fire and
    // the click arrive in the middle of a run.
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        // Waits for the counting text: "0/30 files, ..." is too early and "1/30 files, ..." or
        // "10/30 files, ..." will do. Texts without " files, " belong to other stages.
        const QString progress = dialog->findChild<QLabel*>("progress_text")->text();
        if (!dialog->Running() || !progress.contains(QStringLiteral(" files, ")) ||
            progress.startsWith(QStringLiteral("0/"))) {
            return;
        }
        // Stopped before the click, so that Cancel is clicked once, and the time is taken before
        // it too, so that work done within the click is measured.
        watch.stop();
        cancelled_at = std::chrono::steady_clock::now();
        dialog->findChild<QPushButton*>("cancel_run_button")->click();
    });
    watch.start();
    dialog->Publish();
    const auto stopping = std::chrono::steady_clock::now() - cancelled_at;
    // Comes before the time is judged: had the run finished without a Cancel, `cancelled_at` would
    // never have been set and the duration would mean nothing.
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kCancelled);
    // Generous for a busy machine; the run itself stops at its next block.
    QVERIFY(stopping < std::chrono::seconds(5));
    qInfo("The run ended %lld ms after Cancel, its record written.",
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(stopping).count()));
    // Counts finished pictures, as FilesUnder() leaves out the hidden partial copies. At least 1
    // shows that Cancel keeps what was sent, fewer than 15 that it came part way.
    const std::size_t sent = FilesUnder(site + "/g/full").size();
    QVERIFY(sent >= 1);
    QVERIFY(sent < 15);
    QVERIFY(Holds(Plain(dialog->findChild<QLabel*>("progress_text")->text()), "Cancelled"));

    dialog->Publish();
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kPublished);
    QCOMPARE(FilesUnder(site + "/g/full").size(), std::size_t{15});
    QVERIFY2(Holds(Plain(dialog->ResultsText()), "unchanged"), qPrintable(dialog->ResultsText()));
    // The space in front matters: "10 unchanged" holds "0 unchanged" but not " 0 unchanged".
    QVERIFY2(!Holds(Plain(dialog->ResultsText()), " 0 unchanged"),
             qPrintable(dialog->ResultsText()));
}

// Publishes to one folder while the web address leads to a server with an empty one, so that
// sending succeeds and every address fails the check.
void PublishDialogTest::checkListsTheAddressesThatDoNotAnswerAsLinks() {
    const SshdServer server;
    const std::string site = server.MakeSiteFolder("site");
    // Visitors are sent to a server holding none of the files.
    TempFolder elsewhere;
    const StaticWebServer web(elsewhere.path());
    const std::string web_address = web.Url("/").substr(0, web.Url("/").size() - 1);
    std::unique_ptr<PublishDialog> dialog = MakeDialog(SftpForm(server, site, web_address));
    dialog->Publish();
    // The files were sent, so the publish counts as done although not one address answers.
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kPublished);
    QVERIFY2(Holds(Plain(dialog->ResultsText()), "0 of 7 addresses answer"),
             qPrintable(dialog->ResultsText()));
    const std::string html = Plain(dialog->findChild<QTextBrowser*>("results")->toHtml());
    // Looked for in the HTML, since the plain text would not tell a link from a bare address.
    QVERIFY2(Holds(html, "href=\"" + web_address + "/g/full/a.jpg\""), html.c_str());
    QVERIFY(Holds(Plain(dialog->ResultsText()), "status 404"));
}

// Goes through the password's whole life: asked for, typed and kept, left alone by a failed login,
// then used by a second dialog in which nothing is typed. The last loop searches the files in the
// test's folder, where Setup() puts what the dialog writes.
void PublishDialogTest::ftpsPasswordRememberedInTheKeyringLogsInNextTimeAndIsWrittenNowhere() {
    // Declared before the keyring and the dialogs, so it is the last of them to go: they need the
    // bus for as long as they live.
    const PrivateSessionBus bus;
    const KeyringDaemon keyring(bus);
    const ProftpdServer server;
    SiteForm form = FtpsForm(server);
    {
        PublishDialogSetup setup = Setup();
        // The web address is not this server's, so a check would ask a host that has nothing to do
        // with the test.
        setup.check = false;
        PublishDialog dialog(prompts_, setup);
        dialog.Fields()->SetForm(form);
        // Nothing typed and nothing kept: the dialog asks.
        dialog.Publish();
        QVERIFY(Holds(Plain(dialog.ResultsText()), "Type the password"));
        // No result at all, in contrast to a result that failed: the run was not started.
        QVERIFY(!dialog.LastPublish());

        dialog.findChild<QLineEdit*>("password_edit")
            ->setText(QString::fromLatin1(SiteServerRig::kPassword));
        dialog.findChild<QCheckBox*>("remember_password_box")->setChecked(true);
        dialog.Publish();
        QCOMPARE(prompts_.trust_asked.size(), std::size_t{1});
        QCOMPARE(prompts_.trust_asked[0].fingerprint, server.public_key_pin());
        QCOMPARE(dialog.LastPublish()->outcome.end, PublishEnd::kPublished);
        QVERIFY(Holds(Plain(dialog.ResultsText()), "kept in the desktop keyring"));
        // The field is emptied once the password is kept, so the connection test further down has
        // to get it from the keyring.
        QVERIFY(dialog.findChild<QLineEdit*>("password_edit")->text().isEmpty());
        QVERIFY(!Holds(Plain(dialog.ResultsText()), SiteServerRig::kPassword));

        // A wrong password typed later is refused, and the kept one stays: a test that went
        // through before says nothing of it.
        dialog.TestConnection();
        QVERIFY(dialog.LastConnection() && dialog.LastConnection()->result.ok());
        dialog.findChild<QLineEdit*>("password_edit")->setText(QStringLiteral("wrong"));
        dialog.findChild<QCheckBox*>("remember_password_box")->setChecked(true);
        dialog.Publish();
        // The server was reached over the network but let nobody in, which ends as kNotReached.
        // That the good password outlived this shows when the next dialog logs in.
        QCOMPARE(dialog.LastPublish()->outcome.end, PublishEnd::kNotReached);
        QVERIFY(!Holds(Plain(dialog.ResultsText()), "kept in the desktop keyring"));
        dialog.reject();
    }
    QCOMPARE(ReadWholeFile(server.site_folder() + "/g/full/a.jpg"),
             std::optional<std::string>("picture a.jpg"));
    // The pin was kept with the site: the next dialog neither asks to trust nor for a password.
    QVERIFY(Holds(SettingsText(), "Site1Pin=" + server.public_key_pin()));
    // Gives the second dialog something to send: with nothing changed, the file on the server
    // could not show that its login worked.
    local_->WriteFile("full/a.jpg", "picture a, edited");
    {
        PublishDialogSetup setup = Setup();
        setup.check = false;
        PublishDialog dialog(prompts_, setup);
        // No form is set and no password typed: the site comes from the settings file and the
        // password from the keyring.
        dialog.Publish();
        // The recorder is shared by both dialogs, so 1 is still the question of the first.
        QCOMPARE(prompts_.trust_asked.size(), std::size_t{1});
        QVERIFY2(
            dialog.LastPublish() && dialog.LastPublish()->outcome.end == PublishEnd::kPublished,
            qPrintable(dialog.ResultsText()));
    }
    QCOMPARE(ReadWholeFile(server.site_folder() + "/g/full/a.jpg"),
             std::optional<std::string>("picture a, edited"));
    const std::string password(SiteServerRig::kPassword);
    for (const std::string& file : FilesUnder(local_->path())) {
        QVERIFY2(!Holds(ReadWholeFile(local_->Child(file)).value_or(""), password), file.c_str());
    }
}

// An empty bus must not look like a failure of the run: the dialog asks for the password, shows
// its note and offers no box to remember it, and the server is not written to.
void PublishDialogTest::withoutAKeyringTheDialogSaysSoAndAsksForThePassword() {
    // A session bus with nothing on it.
    const PrivateSessionBus bus;
    const ProftpdServer server;
    SiteForm form = FtpsForm(server);
    // Known beforehand, so that no question of trust can come between and the missing password is
    // what stops the run.
    form.pin = server.public_key_pin();
    std::unique_ptr<PublishDialog> dialog = MakeDialog(form);
    dialog->Publish();
    QVERIFY(!dialog->LastPublish());
    QVERIFY(Holds(Plain(dialog->ResultsText()), "Type the password"));
    auto* note = dialog->findChild<QLabel*>("keyring_note");
    // Counts as visible only because MakeDialog() shows the dialog.
    QVERIFY(note->isVisible());
    QVERIFY(Holds(Plain(note->text()), "No keyring is running"));
    QVERIFY(!dialog->findChild<QCheckBox*>("remember_password_box")->isEnabled());
    QVERIFY(!std::filesystem::exists(server.site_folder() + "/g"));
}

// The same first contact as over FTPS, here with a password typed but not to be remembered: the
// pin is written to the settings, the password is not.
void PublishDialogTest::webDavPinTrustedOnFirstContactIsKeptWithTheSite() {
    const NginxDavServer server;
    SiteForm form;
    form.protocol = FormProtocol::kWebDav;
    form.host = "127.0.0.1";
    form.port = server.dav_port();
    form.user = std::string(SiteServerRig::kUser);
    form.folder = NginxDavServer::site_root();
    form.web_address = "https://example.org";
    PublishDialogSetup setup = Setup();
    setup.check = false;
    auto dialog = std::make_unique<PublishDialog>(prompts_, setup);
    dialog->Fields()->SetForm(form);
    dialog->findChild<QLineEdit*>("password_edit")
        ->setText(QString::fromLatin1(SiteServerRig::kPassword));
    dialog->Publish();
    QCOMPARE(prompts_.trust_asked.size(), std::size_t{1});
    QCOMPARE(prompts_.trust_asked[0].fingerprint, server.public_key_pin());
    // The name the test server's certificate carries, which shows that the question describes the
    // certificate beside giving its fingerprint.
    QVERIFY(Holds(prompts_.trust_asked[0].details, "vellumark-test-site"));
    QCOMPARE(dialog->LastPublish()->outcome.end, PublishEnd::kPublished);
    QCOMPARE(ReadWholeFile(server.site_folder() + "/g/thumbs/c d.jpg"),
             std::optional<std::string>("thumb c d.jpg"));
    QVERIFY(Holds(SettingsText(), "Site1Pin=" + server.public_key_pin()));
    QVERIFY(!Holds(SettingsText(), SiteServerRig::kPassword));
}

// Walks the focus chain once round from the list of sites, keeps the widgets that Tab would stop
// at, and then checks the name and place of each against the one before.
void PublishDialogTest::everyControlIsNamedAndTabbedToInTheOrderOfTheLayout() {
    const std::string settings_before = SettingsText();
    std::unique_ptr<PublishDialog> dialog = MakeDialog(SiteForm{});
    auto* first = dialog->findChild<QWidget*>("site_list");
    std::vector<QWidget*> chain;
    QWidget* at = first;
    // The chain is a ring that also holds hidden, disabled and unfocusable widgets, so it ends on
    // coming back to the start. The limit of 100 stops it if the ring does not lead back there.
    do {
        if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) != 0 &&
            at->window() == dialog.get()) {
            chain.push_back(at);
        }
        at = at->nextInFocusChain();
    } while (at != first && chain.size() < 100);
    // Without this, a walk that found next to nothing would pass the loop below with little
    // checked.
    QVERIFY(chain.size() >= 20);
    QPoint previous(-1, -1);
    for (QWidget* widget : chain) {
        // A spin box takes the focus in its inner line edit, and is named itself.
        const QWidget* named = qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) != nullptr
                                   ? widget->parentWidget()
                                   : widget;
        const auto* button = qobject_cast<const QAbstractButton*>(named);
        // A button without an accessible name is known by its text; other controls need the name
        // itself.
        const QString name = named->accessibleName().isEmpty() && button != nullptr
                                 ? button->text()
                                 : named->accessibleName();
        QVERIFY2(!name.isEmpty(), qPrintable(widget->objectName()));
        // Top to bottom, and left to right within a row.
        const QPoint place = widget->mapTo(dialog.get(), QPoint(0, 0));
        // Up to 2 pixels of difference in height count as the same row, where the next control
        // must stand further right. After one at (10, 40), (200, 41) and (10, 70) are in order,
        // while (5, 41) is not. The start at (-1, -1) lets the first control stand anywhere in the
        // dialog.
        QVERIFY2(place.y() > previous.y() + 2 ||
                     (std::abs(place.y() - previous.y()) <= 2 && place.x() > previous.x()),
                 qPrintable(widget->objectName()));
        previous = place;
    }
    QCOMPARE(chain.front()->objectName(), QStringLiteral("site_list"));
    QCOMPARE(chain.back()->objectName(), QStringLiteral("results"));
    // Looked at and closed: the settings file is as it was.
    dialog->reject();
    QCOMPARE(SettingsText(), settings_before);
}

// Opens the real message boxes and answers them by key press. The certificate's subject carries
// HTML, as a server is free to send, and must reach the user as plain characters.
void PublishDialogTest::questionsShowTheServersWordsAsTextAndOpenOnTheSafeAnswer() {
    QWidget owner;
    vellumark::QtPublishPrompts prompts(&owner);
    ServerIdentity identity;
    identity.key_type = "certificate";
    identity.fingerprint = "sha256//AAAA";
    identity.details = "subject CN=<a href=\"https://evil.example\">bank</a><img src=x>";
    identity.listed_in = "/home/ann/.ssh/known_hosts";

    // Answers the box that opens next with `key`, noting its informative text and buttons.
    QString shown;
    QStringList buttons;
    const auto answer_next_box_with = [&](int key) {
        // Has to be set up before the question is asked: the question blocks in the box's own
        // event loop, and that loop is what runs the timer. `key` is captured by value because
        // this function has returned by then, while `shown` and `buttons` live to the end of the
        // test.
        QTimer::singleShot(0, this, [&, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            // Read before the key is pressed, as the key closes the box.
            shown = box->informativeText();
            buttons.clear();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
    };

    // Enter takes the default: Cancel.
    answer_next_box_with(Qt::Key_Return);
    QVERIFY(!prompts.TrustNewServer("127.0.0.1", identity));
    QVERIFY2(shown.contains(QStringLiteral("&lt;a href=")), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("<a href")));
    QVERIFY(!shown.contains(QStringLiteral("<img")));
    QVERIFY(shown.contains(QStringLiteral("sha256//AAAA")));

    answer_next_box_with(Qt::Key_Return);
    // Run with `removable` true and then false: the first box has two buttons, the second has one
    // and gives the ssh-keygen command for the user to run instead.
    QVERIFY(!prompts.RemoveChangedKey("127.0.0.1", identity, true));
    // Nothing in a changed key's warning trusts the new key.
    QCOMPARE(buttons.size(), 2);
    QVERIFY(buttons.filter(QStringLiteral("Trust")).isEmpty());
    answer_next_box_with(Qt::Key_Return);
    QVERIFY(!prompts.RemoveChangedKey("127.0.0.1", identity, false));
    QCOMPARE(buttons.size(), 1);
    QVERIFY(shown.contains(QStringLiteral("ssh-keygen -R")));

    // Escape closes the box without a choice, which has to count as no.
    answer_next_box_with(Qt::Key_Escape);
    QVERIFY(!prompts.AcceptPlainFtp());
}

// Opens the same settings file twice: once to see that looking at a readable site changes neither
// its values nor the file, and once to choose the site whose address has an unknown scheme.
void PublishDialogTest::keptSitesComeBackAsTheyWereAndAnUnreadableOneIsSaid() {
    // A folder and key file whose names are not UTF-8 (Latin-1 bytes), and a damaged address.
    local_->WriteFile("Dizirirere.ini",
                      "[TorvanZovuvu]\r\nthumb_folder=x\r\n[Publish]\r\nSites=2\r\nChosen=1\r\n"
                      "Site1Name=Caf\xE9\r\nSite1Address=sftp://ann@example.org:22/srv/caf%E9\r\n"
                      "Site1WebAddress=https://example.org\r\nSite1Login=key\r\n"
                      "Site1KeyFile=/home/ann/cl\xE9\r\nSite1Page=\r\nSite1Pin=\r\n"
                      "Site1Delete=0\r\nSite1PlainFtpAccepted=0\r\n"
                      "Site2Name=Old\r\nSite2Address=gopher://example.org/\r\n"
                      "Site2WebAddress=https://example.org\r\nSite2Login=password\r\n");
    const std::string before = SettingsText();
    {
        PublishDialog dialog(prompts_, Setup());
        const SiteForm form = dialog.Fields()->Form();
        // The byte comes back from two spellings: "%E9" in the address here, and the bare byte in
        // the key file's line below.
        QCOMPARE(form.folder, std::string("/srv/caf\xE9"));
        QCOMPARE(form.key_file, std::string("/home/ann/cl\xE9"));
        // The damaged second site is not mentioned yet, as the first one is chosen.
        QVERIFY(dialog.ResultsText().isEmpty());
        // Shown again unchanged, they are kept byte for byte, and so is the file.
        dialog.reject();
    }
    // Compared as bytes: made into QString, a lone E9 is not valid UTF-8 and would be replaced,
    // which could hide a difference.
    QCOMPARE(QByteArray::fromStdString(SettingsText()), QByteArray::fromStdString(before));
    {
        PublishDialog dialog(prompts_, Setup());
        auto* list = dialog.findChild<QComboBox*>("site_list");
        // The unreadable site keeps its place in the list.
        QCOMPARE(list->count(), 2);
        list->setCurrentIndex(1);
        // Setting the index in code does not send activated(), which Qt keeps for a choice made by
        // the user, so the test sends it.
        emit list->activated(1);
        QVERIFY2(Holds(Plain(dialog.ResultsText()), "cannot be read"),
                 qPrintable(dialog.ResultsText()));
        // Nothing of the first site may stay in the fields under the second one's name.
        QVERIFY(dialog.Fields()->Form().host.empty());
    }
}

// Counts what the results text names and what it sums up. Files to send: 3 + 600 pairs, so 1,206
// without the page. Problems: 1,100 pairs, so 2,200, of which 1,000 are named and 1,200 counted.
void PublishDialogTest::thousandsOfNamesShowTheFirstAndCountTheRest() {
    const SshdServer server;
    const std::string site = server.MakeSiteFolder("site");
    // 600 more pairs to name in the plan, and 1,100 pairs whose names hold a control byte,
    // which are refused (each picture and each thumbnail) before anything is sent.
    for (int i = 0; i < 600; ++i) {
        const std::string name = "more" + std::to_string(i) + ".jpg";
        local_->WriteFile("full/" + name, "p");
        local_->WriteFile("thumbs/" + name, "t");
    }
    for (int i = 0; i < 1100; ++i) {
        const std::string name = "bad\x01" + std::to_string(i) + ".jpg";
        local_->WriteFile("full/" + name, "p");
        local_->WriteFile("thumbs/" + name, "t");
    }
    SiteForm form = SftpForm(server, site, "http://127.0.0.1");
    // The page would be one more file and put the total at 1,207.
    form.page.clear();
    std::unique_ptr<PublishDialog> dialog = MakeDialog(form);
    dialog->Preview();
    QVERIFY(dialog->LastPublish());
    const std::string text = Plain(dialog->ResultsText());
    QVERIFY2(Holds(text, "... and 1200 more problems"), text.substr(text.size() - 2000).c_str());
    // Every one of the 1,206 files to send is either named or counted.
    std::size_t named = 0;
    for (std::size_t at = text.find("new: "); at != std::string::npos;
         at = text.find("new: ", at + 1)) {
        ++named;
    }
    // The text holds this phrase twice, for files and for problems. The first one is taken, so the
    // files have to come before the problems.
    const std::size_t counted_at = text.find("... and ");
    QVERIFY(counted_at != std::string::npos);
    // 8 is the length of "... and ", and the reading stops at the first character that is no
    // digit. If 500 files were named, the number here would have to be 706.
    const std::size_t counted = std::stoul(text.substr(counted_at + 8));
    QVERIFY(named < 1000);
    QCOMPARE(named + counted, std::size_t{1206});
}

// Puts a service on the bus that takes the keyring's place and never replies, then cancels while
// the dialog is waiting for it. Publish() must return with no run started and nothing made on the
// server.
void PublishDialogTest::aKeyringThatNeverAnswersHoldsNeitherTheWindowNorTheSite() {
    const PrivateSessionBus bus;
    const vellumark::secrets::testing_support::SilentSecretService keyring(bus,
                                                                           VELLUMARK_NAME_SQUATTER);
    const ProftpdServer server;
    SiteForm form = FtpsForm(server);
    // With the pin known there is no question of trust, so the wait for the keyring is what gets
    // cancelled.
    form.pin = server.public_key_pin();
    std::unique_ptr<PublishDialog> dialog = MakeDialog(form);
    // The window goes on answering while the keyring is asked, and Cancel is taken.
    int ticks = 0;
    QTimer tick;
    tick.setInterval(50);
    connect(&tick, &QTimer::timeout, this, [&] {
        // Clicks at the 10th tick, about half a second in. Testing for equality makes it one click
        // while the counting goes on.
        if (++ticks == 10) dialog->findChild<QPushButton*>("cancel_run_button")->click();
    });
    tick.start();
    dialog->Publish();
    tick.stop();
    // More than 10 means that events were still being handled after the tick that clicked Cancel.
    QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
    QVERIFY(!dialog->LastPublish());
    QCOMPARE(dialog->findChild<QLabel*>("progress_text")->text(), QStringLiteral("Cancelled."));
    QVERIFY(!std::filesystem::exists(server.site_folder() + "/g"));
    QVERIFY(!dialog->Running());
}

// Defines main(), which makes the application object the widgets need and runs the test slots. The
// test defined below it is run as well, since the slots are found through the class declaration.
QTEST_MAIN(PublishDialogTest)
// The program's engine is a module: one that cannot be loaded starts nothing, and says why.
void PublishDialogTest::withoutItsEngineNoRunStartsAndTheDialogSaysWhy() {
    const SshdServer server;
    const std::string site = server.MakeSiteFolder("site");
    int asked = 0;
    PublishDialogSetup setup = Setup();
    // Stands in for a module that fails to load: null means no engine, and `problem` carries the
    // reason, which has to turn up in the results text.
    setup.engine = [&asked](std::string& problem) -> const vellumark::website::PublishEngine* {
        ++asked;
        problem = "no module here";
        return nullptr;
    };
    PublishDialog dialog(prompts_, setup);
    dialog.Fields()->SetForm(SftpForm(server, site, "http://127.0.0.1"));
    // Goes through the buttons, as a user would, so that each way of starting a run is covered.
    // The button's name goes into the failure message to tell the rounds apart.
    for (const char* button : {"test_connection_button", "preview_button", "publish_button"}) {
        dialog.findChild<QPushButton*>(button)->click();
        QVERIFY2(Holds(Plain(dialog.ResultsText()), "its engine cannot be loaded"), button);
        QVERIFY2(Holds(Plain(dialog.ResultsText()), "no module here"), button);
        QVERIFY(!dialog.Running());
        QVERIFY(!dialog.LastPublish());
    }
    // One request for each button: a failed load is tried again the next time.
    QCOMPARE(asked, 3);
    QVERIFY(prompts_.trust_asked.empty());
    QVERIFY(FilesUnder(site).empty());
}

#include "publish_dialog_test.moc"
