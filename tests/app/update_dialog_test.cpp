// SPDX-License-Identifier: GPL-3.0-or-later
// The update dialog driven as the program drives it: shown modally, its run talking to a server
// on a free loopback port, its prompts answered by a recorder, closed with its Close button.

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTime>
#include <QTimer>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_update_prompts.h"
#include "app/termination_signals.h"
#include "app/update_dialog.h"
#include "controls/caption_progress_bar.h"
#include "controls/gradient_button.h"
#include "controls/log_list_box.h"
#include "core/build_settings.h"
#include "tests/support/find_control.h"
#include "tests/support/recording_dialogs.h"
#include "tests/support/recording_update_prompts.h"
#include "tests/support/script_server.h"
#include "tests/support/signed_installer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/update_pass_rig.h"
#include "tests/support/update_server_process.h"
#include "update/presentation/update_wording.h"

using vellumark::CaptionProgressBar;
using vellumark::GradientButton;
using vellumark::LogListBox;
using vellumark::RecordingUpdatePrompts;
using vellumark::Tf_update;
using vellumark::UpdateDialogSetup;
using vellumark::testing_support::Control;
using vellumark::testing_support::TempFolder;
using vellumark::update::testing_support::CloseConnection;
using vellumark::update::testing_support::Pause;
using vellumark::update::testing_support::RefusingPort;
using vellumark::update::testing_support::ScriptServer;
using vellumark::update::testing_support::Send;
using vellumark::update::testing_support::ServerScript;
using vellumark::update::testing_support::SignedInstallerBytes;
using vellumark::update::testing_support::TestPublisher;
using vellumark::update::testing_support::UpdateServerProcess;
using vellumark::update::testing_support::WatchedLauncher;

using Scripts = std::vector<ServerScript>;
Q_DECLARE_METATYPE(Scripts)

// What the release folder that vellumark-update-server serves holds.
enum class Installer { kNone, kSigned, kTampered };
// Where the user saves the download.
enum class SaveAnswer { kCancel, kNewFile, kExistingFile };

Q_DECLARE_METATYPE(Installer)
Q_DECLARE_METATYPE(SaveAnswer)

namespace {

const QString kInstaller = QStringLiteral("VellumarkSctiptCreatorInstall.exe");
const QString kDownloading = QStringLiteral("Downloading VellumarkSctiptCreatorInstall.exe..");
// Stands for "Checking updates on 127.0.0.1:<port>.." in the expected logs.
const QString kChecking = QStringLiteral("<checking>");

// A build that the server offers as newer, and one that it does not.
const std::string kNewerBuild = std::to_string(vellumark::build::kVersionBuild + 1);
const std::string kSameBuild = std::to_string(vellumark::build::kVersionBuild);

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The log's lines, newest first, without their time stamps.
QStringList LogTexts(const Tf_update& dialog) {
    QStringList texts;
    for (const QString& line : Control<LogListBox>(&dialog, "API_listbox1")->lines())
        texts << line.section(QStringLiteral("> "), 1);
    return texts;
}

CaptionProgressBar* Bar(const Tf_update& dialog) {
    return Control<CaptionProgressBar>(&dialog, "API_progressbar1");
}

// Shows the dialog modally, as the "Update" button does, and closes it with its Close button
// once its run has ended.
void ShowOnce(Tf_update& dialog) {
    auto* close = Control<GradientButton>(&dialog, "API_grbutton4");
    const QMetaObject::Connection closer =
        QObject::connect(&dialog, &Tf_update::RunFinished, &dialog,
                         [close] { QTest::mouseClick(close, Qt::LeftButton); });
    dialog.exec();
    QObject::disconnect(closer);
}

// Shows the dialog modally and lets it end its showing by itself; true when it did. A dialog
// that still waits after a minute is closed with its Close button.
bool ShowUntilItCloses(Tf_update& dialog) {
    bool closed_by_test = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
        closed_by_test = true;
        dialog.InterruptRun();
        QTest::mouseClick(Control<GradientButton>(&dialog, "API_grbutton4"), Qt::LeftButton);
    });
    guard.start(60'000);
    dialog.exec();
    return !closed_by_test;
}

}  // namespace

class UpdateDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formatByteSize_data();
    void formatByteSize();
    void longTimeText_data();
    void longTimeText();

    void runIsDrawnIntoTheControls_data();
    void runIsDrawnIntoTheControls();
    void savePresetIsTheProgramsFolder();
    void logLinesAreTimeStamped();
    void captionOnActivation_data();
    void captionOnActivation();
    void twoShowingsTwoRunsAndTheBarStartsOver();
    void windowAnswersWhileTheServerIsAsked();
    void updateButtonShowsTheDialogModally();
    void messageBoxShowsPlainText();
    void longMessageStaysWithinTheScreen();
    void closeDuringRunStopsIt_data();
    void closeDuringRunStopsIt();
    void terminationSignalDuringRunEndsIt();
    void closeDuringTheInstallerCheckStartsNothing();

    void againstTheUpdateServer_data();
    void againstTheUpdateServer();
    void twoShowingsAgainstTheUpdateServer();

private:
    std::unique_ptr<Tf_update> MakeDialog(std::uint16_t port);
    // A dialog whose client would wait a minute for each pause of the server and each reply.
    std::unique_ptr<Tf_update> MakePatientDialog(std::uint16_t port);
    // The expected log with the placeholder for the first line filled in.
    static QStringList Expected(QStringList log, std::uint16_t port);

    std::unique_ptr<TempFolder> folder_;
    RecordingUpdatePrompts prompts_;
    TestPublisher publisher_;
};

void UpdateDialogTest::initTestCase() {
    // Log times and byte sizes in a known form; rows that need another locale set it themselves.
    QLocale::setDefault(QLocale::c());
}

void UpdateDialogTest::init() {
    folder_ = std::make_unique<TempFolder>();
    prompts_ = RecordingUpdatePrompts();
}

void UpdateDialogTest::cleanup() {
    QLocale::setDefault(QLocale::c());
    folder_.reset();
}

std::unique_ptr<Tf_update> UpdateDialogTest::MakeDialog(std::uint16_t port) {
    UpdateDialogSetup setup;
    setup.client.port = port;
    setup.default_host = "127.0.0.1";
    setup.trusted_keys = publisher_.TrustedKeys();
    auto dialog = std::make_unique<Tf_update>(prompts_, setup);
    Tf_update* shown = dialog.get();
    prompts_.newest_log_line = [shown] {
        const QStringList log = LogTexts(*shown);
        return log.isEmpty() ? std::string() : log.first().toStdString();
    };
    return dialog;
}

std::unique_ptr<Tf_update> UpdateDialogTest::MakePatientDialog(std::uint16_t port) {
    UpdateDialogSetup setup;
    setup.client.port = port;
    setup.client.read_timeout = std::chrono::minutes(1);
    setup.client.line_deadline = std::chrono::minutes(1);
    setup.default_host = "127.0.0.1";
    return std::make_unique<Tf_update>(prompts_, setup);
}

QStringList UpdateDialogTest::Expected(QStringList log, std::uint16_t port) {
    log.replaceInStrings(kChecking, QStringLiteral("Checking updates on 127.0.0.1:%1..").arg(port));
    return log;
}

void UpdateDialogTest::formatByteSize_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");

    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("zero") << c << static_cast<qint64>(0) << "0 Byte(s)";
    QTest::newRow("below a kilobyte") << c << static_cast<qint64>(1023) << "1023 Byte(s)";
    QTest::newRow("one kilobyte") << c << static_cast<qint64>(1024) << "1.00 KB";
    QTest::newRow("kilobyte and a half") << c << static_cast<qint64>(1536) << "1.50 KB";
    QTest::newRow("just below a megabyte") << c << static_cast<qint64>(1048575) << "1024.00 KB";
    QTest::newRow("one megabyte") << c << static_cast<qint64>(1048576) << "1.00 MB";
    QTest::newRow("just below a gigabyte") << c << static_cast<qint64>(1073741823) << "1024.00 MB";
    QTest::newRow("one gigabyte") << c << static_cast<qint64>(1073741824) << "1.00 GB";
    QTest::newRow("negative") << c << static_cast<qint64>(-5) << "-5 Byte(s)";
    QTest::newRow("largest count") << c << std::numeric_limits<qint64>::max() << "8589934592.00 GB";
    QTest::newRow("decimal comma") << german << static_cast<qint64>(1536) << "1,50 KB";
    QTest::newRow("no thousands separator")
        << us << static_cast<qint64>(1500) * 1073741824 << "1500.00 GB";
    QTest::newRow("bytes without separator")
        << german << static_cast<qint64>(1000) << "1000 Byte(s)";
}

void UpdateDialogTest::formatByteSize() {
    QFETCH(QLocale, locale);
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(QString::fromStdString(Tf_update::FormatByteSize(size)), text);
}

void UpdateDialogTest::longTimeText_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // Qt's long formats end (or begin) with the time zone, which must not show.
    QTest::newRow("24-hour") << QLocale(QLocale::German, QLocale::Germany) << "13:05:09";
    QTest::newRow("12-hour") << QLocale(QLocale::English, QLocale::UnitedStates) << "1:05:09 PM";
    QTest::newRow("zone first") << QLocale(QLocale::Chinese, QLocale::China) << "13:05:09";
}

void UpdateDialogTest::longTimeText() {
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(QString::fromStdString(Tf_update::LongTimeText(QTime(13, 5, 9))), text);
}

// What the pass shows, as the dialog draws it: the log newest first, the bar's caption and how
// much of it is filled (a range from the download's size, clamped by the bar), and the prompts
// asked at their moment. Every outcome's lines are the pass's tests' (tests/update/pass).
void UpdateDialogTest::runIsDrawnIntoTheControls_data() {
    QTest::addColumn<Scripts>("scripts");  // message, build and file conversations, in turn
    QTest::addColumn<bool>("choose_a_file");
    QTest::addColumn<QStringList>("log");  // newest first
    QTest::addColumn<QString>("caption");
    QTest::addColumn<double>("filled");  // the bar's filled part at the end
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QByteArray>("saved");  // the file's bytes at the end; null: no file

    const ServerScript no_message = {Send("YES\n\n")};
    const ServerScript same_build = {Send("YES\n" + kSameBuild + "\n")};
    const ServerScript newer_build = {Send("YES\n" + kNewerBuild + "\n")};
    const QStringList offered = {kDownloading, "There is update available", "Message was empty",
                                 kChecking};
    const QString download_failed = QStringLiteral("Download Failed");
    const QStringList save_asked = {"save after " + kDownloading};

    QTest::newRow("message read and shown")
        << Scripts{{Send("YES\nHello\nWorld\n\n")}, same_build} << false
        << QStringList{"No update available", "Message read", kChecking} << "No Update Available"
        << 1.0 << QStringList{"message after Message read"} << QByteArray();
    QTest::newRow("save cancelled") << Scripts{no_message, newer_build} << false
                                    << QStringList{"Updating interrupted"} + offered
                                    << "Interrupted" << 0.0 << save_asked << QByteArray();
    QTest::newRow("payload broken off")
        << Scripts{no_message, newer_build, {Send("YES\n10\nabcd"), CloseConnection()}} << true
        << QStringList{"Exception while downloading update"} + offered << download_failed << 1.0
        << save_asked << QByteArray("abcd");
    QTest::newRow("negative size") << Scripts{no_message, newer_build, {Send("YES\n-1\n")}} << true
                                   << QStringList{"Failed to download update"} + offered
                                   << download_failed << 0.0 << save_asked << QByteArray("");
    QTest::newRow("downloaded, launch declined")
        << Scripts{no_message, newer_build, {Send("YES\n5\nabcde")}} << true
        << QStringList{"File downloaded succesfully"} + offered << "Update Downloaded" << 1.0
        << save_asked + QStringList{"confirm after File downloaded succesfully"}
        << QByteArray("abcde");
}

void UpdateDialogTest::runIsDrawnIntoTheControls() {
    QFETCH(Scripts, scripts);
    QFETCH(bool, choose_a_file);
    QFETCH(QStringList, log);
    QFETCH(QString, caption);
    QFETCH(double, filled);
    QFETCH(QStringList, prompts);
    QFETCH(QByteArray, saved);

    const std::string destination = folder_->Child("saved installer");
    if (choose_a_file) prompts_.save_answers.push_back(destination);
    ScriptServer server(scripts);
    auto dialog = MakeDialog(server.port());

    ShowOnce(*dialog);

    QCOMPARE(LogTexts(*dialog), Expected(log, server.port()));
    QCOMPARE(Bar(*dialog)->caption(), caption);
    QCOMPARE(Bar(*dialog)->filledFraction(), filled);
    QStringList asked;
    for (const std::string& prompt : prompts_.prompts_in_order)
        asked << QString::fromStdString(prompt);
    QCOMPARE(asked, prompts);
    if (saved.isNull()) {
        QVERIFY(!QFile::exists(QFile::decodeName(destination.c_str())));
    } else {
        QCOMPARE(QByteArray::fromStdString(ReadWholeFile(destination)), saved);
    }
    if (!prompts_.messages.empty()) QCOMPARE(prompts_.messages.front(), "Hello\rWorld\r");
    if (!prompts_.questions.empty())
        QCOMPARE(prompts_.questions.front(), "Do you want to launch downloaded file now?");
}

void UpdateDialogTest::savePresetIsTheProgramsFolder() {
    ScriptServer server(Scripts{{Send("YES\n\n")}, {Send("YES\n" + kNewerBuild + "\n")}});
    auto dialog = MakeDialog(server.port());
    ShowOnce(*dialog);
    QCOMPARE(prompts_.save_presets.size(), std::size_t(1));
    QCOMPARE(QFile::decodeName(prompts_.save_presets.front().c_str()),
             QCoreApplication::applicationDirPath() + '/' + kInstaller);
}

void UpdateDialogTest::logLinesAreTimeStamped() {
    const RefusingPort refusing;
    auto dialog = MakeDialog(refusing.port());
    const QTime before = QTime::currentTime().addSecs(-1);
    ShowOnce(*dialog);
    const QTime after = QTime::currentTime().addSecs(1);
    const QStringList lines = Control<LogListBox>(dialog.get(), "API_listbox1")->lines();
    QCOMPARE(lines.size(), 3);
    // The time in the locale's long format (24-hour in the C locale), ">" and a space.
    static const QRegularExpression kStamp(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d)> \\S"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = kStamp.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const QTime stamp = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss"));
        // Across midnight the window wraps; the test then checks the format only.
        if (before < after) QVERIFY2(before <= stamp && stamp <= after, qPrintable(line));
    }
}

void UpdateDialogTest::captionOnActivation_data() {
    QTest::addColumn<QString>("dialog_caption");
    QTest::addColumn<QString>("title");
    QTest::newRow("default") << QString() << "Vellumark Script Update";
    QTest::newRow("own caption") << "Gallery tools update"
                                 << "Gallery tools update";
}

void UpdateDialogTest::captionOnActivation() {
    QFETCH(QString, dialog_caption);
    QFETCH(QString, title);
    const RefusingPort refusing;
    auto dialog = MakeDialog(refusing.port());
    QCOMPARE(dialog->windowTitle(), "Update");
    dialog->SetDialogCaption(dialog_caption.toStdString());
    ShowOnce(*dialog);
    QCOMPARE(dialog->windowTitle(), title);
}

void UpdateDialogTest::twoShowingsTwoRunsAndTheBarStartsOver() {
    ScriptServer server(Scripts{{Send("YES\n\n")},
                                {Send("YES\n" + kNewerBuild + "\n")},
                                {Send("YES\n5\nabcde")},
                                {Send("YES\n\n")},
                                {Send("YES\n" + kSameBuild + "\n")}});
    prompts_.save_answers.push_back(folder_->Child("installer"));
    auto dialog = MakeDialog(server.port());

    ShowOnce(*dialog);
    QCOMPARE(LogTexts(*dialog).first(), "File downloaded succesfully");
    QCOMPARE(Bar(*dialog)->maximum(), 5);

    ShowOnce(*dialog);
    // Its own log only, and the bar counts in percent again: the final 100 fills it.
    QCOMPARE(LogTexts(*dialog),
             Expected({"No update available", "Message was empty", kChecking}, server.port()));
    QCOMPARE(Bar(*dialog)->maximum(), 100);
    QCOMPARE(Bar(*dialog)->value(), 100);
    QCOMPARE(Bar(*dialog)->caption(), "No Update Available");
    QCOMPARE(QByteArray::fromStdString(server.Received(4)).count("GETBUILD"), 1);
}

// A server that answers only from the window's own thread: a run that held that thread while
// waiting would never be answered. While the server is asked, the dialog is activated again,
// which must not repeat the run (closing it during the run is closeDuringRunStopsIt).
void UpdateDialogTest::windowAnswersWhileTheServerIsAsked() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto dialog = MakeDialog(server.serverPort());
    int conversations = 0;
    bool closed_during_run = false;
    std::vector<std::unique_ptr<QTcpSocket>> connections;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* pending = server.nextPendingConnection()) {
            connections.emplace_back(pending);
            ++conversations;
            connect(pending, &QTcpSocket::readyRead, this, [&, pending] {
                const QByteArray request = pending->peek(1024);
                if (request.count("\r\n") < 3) return;
                QEvent activation(QEvent::WindowActivate);
                QApplication::sendEvent(dialog.get(), &activation);
                closed_during_run = closed_during_run || !dialog->isVisible();
                pending->write(
                    request.contains("GETMESSAGE")
                        ? "YES\n\n"
                        : QByteArray("YES\n" + QByteArray::fromStdString(kSameBuild) + "\n"));
            });
        }
    });
    bool open_at_end_of_run = false;
    connect(dialog.get(), &Tf_update::RunFinished, this,
            [&] { open_at_end_of_run = dialog->isVisible(); });

    ShowOnce(*dialog);

    QVERIFY(!closed_during_run);
    QVERIFY(open_at_end_of_run);
    QCOMPARE(conversations, 2);
    QCOMPARE(LogTexts(*dialog), Expected({"No update available", "Message was empty", kChecking},
                                         server.serverPort()));
}

void UpdateDialogTest::updateButtonShowsTheDialogModally() {
    const RefusingPort refusing;
    vellumark::RecordingDialogs dialogs;
    Tf_update* f_update = nullptr;
    vellumark::TForm1 form(dialogs, folder_->Child("Dizirirere.ini"),
                           [&f_update] { f_update->exec(); });
    auto dialog = MakeDialog(refusing.port());
    f_update = dialog.get();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    QWidget* modal_during_run = nullptr;
    connect(f_update, &Tf_update::RunFinished, this, [&] {
        modal_during_run = QApplication::activeModalWidget();
        QTest::mouseClick(Control<GradientButton>(f_update, "API_grbutton4"), Qt::LeftButton);
    });
    QTest::mouseClick(Control<GradientButton>(&form, "API_grbutton4"), Qt::LeftButton);

    QCOMPARE(modal_during_run, f_update);
    QVERIFY(!f_update->isVisible());
    QCOMPARE(LogTexts(*f_update).first(), "Connection error on update check");
    QVERIFY(dialogs.failures.empty());
}

// The message box as the user meets it; `inspect` runs while it is shown, before OK closes it.
void ShowRealMessage(const std::string& text, const std::function<void(QDialog&)>& inspect) {
    vellumark::QtUpdatePrompts prompts;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = true;
        inspect(*box);
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    prompts.ShowMessage(text);
    QVERIFY(shown);
}

// The server's message is shown as it came: markup and links stay text.
void UpdateDialogTest::messageBoxShowsPlainText() {
    QString shown_text;
    bool read_only = false;
    ShowRealMessage("<b>New</b> build\r<a href=\"http://x.example\">get it</a>\r",
                    [&](QDialog& box) {
                        auto* text = box.findChild<QPlainTextEdit*>(QStringLiteral("message_text"));
                        QVERIFY(text);
                        shown_text = text->toPlainText();
                        read_only = text->isReadOnly();
                    });
    QVERIFY(read_only);
    QCOMPARE(shown_text, "<b>New</b> build\n<a href=\"http://x.example\">get it</a>");
}

// Thousands of lines scroll inside a box that fits the screen, its OK button on the screen.
void UpdateDialogTest::longMessageStaysWithinTheScreen() {
    std::string message;
    for (int line = 1; line <= 5000; ++line)
        message += "Line " + std::to_string(line) + " of the release notes\r";
    QRect available;
    QRect box_frame;
    QRect ok_area;
    int lines = 0;
    int scroll_range = 0;
    ShowRealMessage(message, [&](QDialog& box) {
        available = box.screen()->availableGeometry();
        box_frame = box.frameGeometry();
        QPushButton* ok = box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok_area = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        auto* text = box.findChild<QPlainTextEdit*>(QStringLiteral("message_text"));
        lines = text->blockCount();
        scroll_range = text->verticalScrollBar()->maximum();
    });
    QVERIFY2(box_frame.height() <= available.height(),
             qPrintable(QStringLiteral("box %1 px tall").arg(box_frame.height())));
    QVERIFY(available.contains(ok_area));
    QCOMPARE(lines, 5000);
    QVERIFY(scroll_range > 0);
}

void UpdateDialogTest::closeDuringRunStopsIt_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Close button") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
}

// A server that trickles its message a byte every 200 ms, and a client that would wait a minute
// for it: the user's Close ends the run at once, and a further Close closes the dialog.
void UpdateDialogTest::closeDuringRunStopsIt() {
    QFETCH(int, way);
    ServerScript trickle = {Send("YES\n")};
    for (int byte = 0; byte < 300; ++byte) {
        trickle.push_back(Pause(std::chrono::milliseconds(200)));
        trickle.push_back(Send("a"));
    }
    ScriptServer server(Scripts{trickle});
    auto dialog = MakePatientDialog(server.port());
    QElapsedTimer clock;
    qint64 stop_to_end_ms = -1;
    bool open_at_end = false;
    connect(dialog.get(), &Tf_update::RunFinished, this, [&] {
        stop_to_end_ms = clock.elapsed();
        open_at_end = dialog->isVisible();
    });
    auto* close = Control<GradientButton>(dialog.get(), "API_grbutton4");
    QTimer::singleShot(300, this, [&] {
        clock.start();
        if (way == 0) QTest::mouseClick(close, Qt::LeftButton);
        if (way == 1) QTest::keyClick(dialog.get(), Qt::Key_Escape);
        if (way == 2) dialog->close();
        // Once the run has ended, the next Close closes the dialog.
        QTimer::singleShot(1500, this, [close] { QTest::mouseClick(close, Qt::LeftButton); });
    });
    QTimer guard;
    connect(&guard, &QTimer::timeout, this, [&] { dialog->InterruptRun(); });
    guard.start(30'000);

    dialog->exec();

    qInfo("Close to the end of the run: %lld ms", stop_to_end_ms);
    QVERIFY(stop_to_end_ms >= 0);
    QVERIFY2(stop_to_end_ms < 1000, qPrintable(QString::number(stop_to_end_ms)));
    QVERIFY(open_at_end);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(LogTexts(*dialog), Expected({"Updating interrupted", kChecking}, server.port()));
    QCOMPARE(Bar(*dialog)->caption(), "Interrupted");
}

// The program's answer to SIGTERM, SIGINT and SIGHUP during a run: the run stops at once and
// every event loop ends, the dialog's showing included, without anyone pressing Close (in the
// program the main window's loop ends too, which saves the settings).
void UpdateDialogTest::terminationSignalDuringRunEndsIt() {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        ScriptServer server(Scripts{{Send("YES\nHel"), Pause(std::chrono::minutes(1))}});
        auto dialog = MakePatientDialog(server.port());
        Tf_update* shown = dialog.get();
        const vellumark::TerminationSignals end_requests([shown] { shown->InterruptRun(); });
        QElapsedTimer clock;
        qint64 signal_to_end_ms = -1;
        connect(dialog.get(), &Tf_update::RunFinished, this,
                [&] { signal_to_end_ms = clock.elapsed(); });
        QTimer::singleShot(300, this, [&clock, signal_number] {
            clock.start();
            raise(signal_number);
        });
        bool closed_by_guard = false;
        QTimer guard;
        connect(&guard, &QTimer::timeout, this, [&] {
            closed_by_guard = true;
            shown->InterruptRun();
            QTest::mouseClick(Control<GradientButton>(shown, "API_grbutton4"), Qt::LeftButton);
        });
        guard.start(30'000);

        dialog->exec();
        const qint64 signal_to_showing_end_ms = clock.elapsed();

        QVERIFY(!closed_by_guard);
        QVERIFY2(signal_to_end_ms >= 0 && signal_to_showing_end_ms < 2000,
                 qPrintable(QString::number(signal_to_showing_end_ms)));
        qInfo("signal %d to the end of the showing: %lld ms", signal_number,
              signal_to_showing_end_ms);
        QCOMPARE(LogTexts(*dialog).first(), "Updating interrupted");
        // The ended loops leave the application ending; an application loop of its own that
        // ends at once makes it usable for the next round, as a fresh program would be.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

// Regression: Close while the downloaded installer was copied and checked (off the window's
// thread) still started it once the check passed, and asked the program to end.
void UpdateDialogTest::closeDuringTheInstallerCheckStartsNothing() {
    const std::string marker = folder_->Child("installer ran");
    const std::string installer =
        SignedInstallerBytes("#!/bin/sh\necho ran > '" + marker + "'\nexit 0\n", publisher_.keys,
                             vellumark::build::kVersionBuild + 1);
    ScriptServer server(
        Scripts{{Send("YES\n\n")},
                {Send("YES\n" + kNewerBuild + "\n")},
                {Send("YES\n" + std::to_string(installer.size()) + "\n" + installer)}});
    auto launcher = std::make_shared<WatchedLauncher>(folder_->MakeFolder("private"));
    UpdateDialogSetup setup;
    setup.client.port = server.port();
    setup.default_host = "127.0.0.1";
    setup.trusted_keys = publisher_.TrustedKeys();
    setup.launcher = launcher;
    Tf_update dialog(prompts_, setup);
    prompts_.save_answers.push_back(folder_->Child("saved installer"));
    prompts_.confirm_answer = true;
    auto* close = Control<GradientButton>(&dialog, "API_grbutton4");
    // The check runs on the worker; the user's click comes on the window's thread meanwhile.
    launcher->on_check = [&dialog, close] {
        QMetaObject::invokeMethod(
            &dialog, [close] { QTest::mouseClick(close, Qt::LeftButton); },
            Qt::BlockingQueuedConnection);
    };
    QSignalSpy end_requests(&dialog, &Tf_update::ApplicationEndRequested);

    ShowOnce(dialog);

    QCOMPARE(launcher->results.size(), std::size_t(1));
    QVERIFY(launcher->results.front() != vellumark::update::LaunchResult::kStarted);
    QCOMPARE(end_requests.count(), 0);
    QCOMPARE(LogTexts(dialog).first(), "Updating interrupted");
    QCOMPARE(Bar(dialog)->caption(), "Interrupted");
    QVERIFY(!std::filesystem::exists(marker));
}

void UpdateDialogTest::againstTheUpdateServer_data() {
    QTest::addColumn<QString>("message");  // message.txt; null: none
    QTest::addColumn<bool>("newer");       // the server's build is newer than ours
    QTest::addColumn<Installer>("installer");
    QTest::addColumn<SaveAnswer>("save");
    QTest::addColumn<bool>("launch");  // the answer to the launch question
    QTest::addColumn<QStringList>("log_top");
    QTest::addColumn<QString>("caption");
    // The bar's final value: the run ends at 100 even where a download set the maximum to the
    // installer's size.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("started");  // the installer ran and the program is asked to end

    // The signals around a start, and their absence without one; every other answer of the
    // server is in the pass's tests against the same server (tests/update/pass).
    QTest::newRow("downloaded, launch declined")
        << QString() << true << Installer::kSigned << SaveAnswer::kNewFile << false
        << QStringList{"File downloaded succesfully", kDownloading} << "Update Downloaded"
        << static_cast<qint64>(100) << false;
    QTest::newRow("launched") << QString() << true << Installer::kSigned << SaveAnswer::kNewFile
                              << true << QStringList{"File downloaded succesfully", kDownloading}
                              << "Update Downloaded" << static_cast<qint64>(100) << true;
}

void UpdateDialogTest::againstTheUpdateServer() {
    QFETCH(QString, message);
    QFETCH(bool, newer);
    QFETCH(Installer, installer);
    QFETCH(SaveAnswer, save);
    QFETCH(bool, launch);
    QFETCH(QStringList, log_top);
    QFETCH(QString, caption);
    QFETCH(qint64, value);
    QFETCH(bool, started);

    const std::int32_t server_build = vellumark::build::kVersionBuild + (newer ? 1 : 0);
    const std::string release = folder_->MakeFolder("release");
    folder_->WriteFile("release/build.txt", std::to_string(server_build) + "\n");
    if (!message.isNull()) folder_->WriteFile("release/message.txt", message.toStdString());
    // The installer a user would run: it leaves a mark, so the test sees that it ran.
    const std::string marker = folder_->Child("installer ran");
    std::string served;
    if (installer != Installer::kNone) {
        served = SignedInstallerBytes("#!/bin/sh\necho ran > '" + marker + "'\nexit 0\n",
                                      publisher_.keys, server_build);
        if (installer == Installer::kTampered) served[12] ^= 0x01;
        folder_->WriteFile("release/" + kInstaller.toStdString(), served);
    }
    std::vector<std::string> options;
    if (installer == Installer::kTampered) options.emplace_back("--allow-unsigned");
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, release, options);

    const std::string destination = folder_->Child("download/" + kInstaller.toStdString());
    folder_->MakeFolder("download");
    if (save == SaveAnswer::kExistingFile)
        folder_->WriteFile("download/" + kInstaller.toStdString(), "old");
    if (save != SaveAnswer::kCancel) prompts_.save_answers.push_back(destination);
    prompts_.confirm_answer = launch;
    auto dialog = MakeDialog(server.port());
    QSignalSpy end_requests(dialog.get(), &Tf_update::ApplicationEndRequested);
    bool end_requested_while_open = false;
    connect(dialog.get(), &Tf_update::ApplicationEndRequested, this,
            [&] { end_requested_while_open = dialog->isVisible(); });

    if (started) {
        // The installer has taken over: the dialog ends its showing without the user.
        QVERIFY(ShowUntilItCloses(*dialog));
    } else {
        ShowOnce(*dialog);
    }

    const QStringList log = LogTexts(*dialog);
    QCOMPARE(log.mid(0, log_top.size()), log_top);
    QCOMPARE(log.last(), Expected({kChecking}, server.port()).first());
    QCOMPARE(Bar(*dialog)->caption(), caption);
    QCOMPARE(Bar(*dialog)->value(), value);
    if (!message.isNull()) {
        QCOMPARE(prompts_.messages,
                 std::vector<std::string>{"A new gallery theme is out.\rHave a look.\r"});
    }
    if (save != SaveAnswer::kCancel) {
        QCOMPARE(QByteArray::fromStdString(ReadWholeFile(destination)),
                 QByteArray::fromStdString(served));
    }
    QCOMPARE(end_requests.count(), started ? 1 : 0);
    QVERIFY(!end_requested_while_open);
    if (started) {
        // The installer runs on its own; the dialog does not wait for it.
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(marker), 20000);
    } else {
        QVERIFY(!std::filesystem::exists(marker));
    }
    if (installer == Installer::kTampered) {
        // Refused before anything was done to it.
        const auto permissions = std::filesystem::status(destination).permissions();
        QVERIFY((permissions & std::filesystem::perms::owner_exec) == std::filesystem::perms::none);
    }
}

void UpdateDialogTest::twoShowingsAgainstTheUpdateServer() {
    const std::string release = folder_->MakeFolder("release");
    folder_->WriteFile("release/build.txt", kSameBuild + "\n");
    folder_->WriteFile("release/message.txt", "Hello\n");
    const UpdateServerProcess server(VELLUMARK_UPDATE_SERVER, release);
    auto dialog = MakeDialog(server.port());
    const QStringList one_run =
        Expected({"No update available", "Message read", kChecking}, server.port());

    ShowOnce(*dialog);
    QCOMPARE(LogTexts(*dialog), one_run);
    ShowOnce(*dialog);
    QCOMPARE(LogTexts(*dialog), one_run);
    QCOMPARE(prompts_.messages.size(), std::size_t(2));
}

QTEST_MAIN(UpdateDialogTest)
#include "update_dialog_test.moc"
