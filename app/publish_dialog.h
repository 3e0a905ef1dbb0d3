// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The "Publish..." dialog: the sites the gallery goes to, a connection test, a preview of the
// plan, and the publishing run itself with its progress, its failures and the check of what
// visitors get. The runs are the library's (website/session); they go on a thread of their
// own while the dialog paints, and Cancel stops them within a second, keeping what was sent.
// Passwords come from the password field or the desktop keyring and go nowhere else.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/worker_thread_runner.h"
#include "settings/publish_sites.h"
#include "website/session/collecting_view.h"
#include "website/session/connection_test.h"
#include "website/session/publish_and_check.h"
#include "website/session/publish_engine_loader.h"
#include "website/session/publish_places.h"
#include "website/session/site_form.h"
#include "website/session/site_request.h"

class QComboBox;
class QElapsedTimer;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;
class QToolButton;

namespace vellumark {

class PublishPrompts;
class QtPublishPrompts;
class PublishSiteFields;

struct PublishDialogSetup {
    // The window's folders and snippet options as they are now.
    std::function<website::GalleryInputs()> gallery;
    // The settings file the sites are kept in, after the window's own keys.
    std::string settings_path;
    website::PublishPlaces places = website::StandardPublishPlaces();
    // Whether a publish ends with the check that every address answers.
    bool check = true;
    // Deadlines, and a rate limit for a slow line.
    website::TransferLimits limits;
    // What connects, publishes and keeps passwords, asked for when the first run starts: the
    // program's module, loaded then. Null, with why, when there is none.
    std::function<const website::PublishEngine*(std::string& problem)> engine =
        website::ProgramPublishEngineTable;
};

class PublishDialog : public QDialog {
    Q_OBJECT

public:
    // `prompts` must outlive the dialog.
    PublishDialog(PublishPrompts& prompts, PublishDialogSetup setup, QWidget* parent = nullptr);
    ~PublishDialog() override;

    PublishSiteFields* Fields() const { return fields_; }
    bool Running() const { return running_; }
    // What the last run gave, for the window's tests.
    const std::optional<website::PublishAndCheckResult>& LastPublish() const {
        return last_publish_;
    }
    const std::optional<website::ConnectionReport>& LastConnection() const {
        return last_connection_;
    }
    // The results pane's text.
    QString ResultsText() const;

    void TestConnection();
    void Preview();
    void Publish();
    // Stops the run under way; what was sent stays sent, and the next run sends the rest.
    void CancelRun();

    // During a run, Escape and the close box stop the run and keep the dialog open.
    void reject() override;

signals:
    void RunFinished();

private:
    enum class Action { kTest, kPreview, kPublish };

    void BuildControls();
    // The setup's engine; null, after saying why, when it cannot be had.
    const website::PublishEngine* Engine();
    void Run(Action action);
    // The request for the site in the fields, with its password; nothing when the user must
    // first mend something, which the results pane then says.
    std::optional<website::PublishRequest> PrepareRun();
    // Runs `action` once, off the dialog's thread; the identity and end of the connection.
    void RunOnce(Action action, const website::PublishRequest& request);
    // After a refusal to trust the server: asks the user. True when the run should go again.
    bool AnswerUntrusted(const website::ServerIdentity& identity, website::PublishRequest& request);
    // Keeps the typed password in the keyring when asked to and the run logged in with it.
    void RememberPassword(Action action, const website::PublishRequest& request);

    void ShowSites();
    void ChooseSite(int index);
    void AddSite();
    void RemoveSite();
    // Keeps the fields' site in memory and every valid site in the settings file.
    bool SaveSites(std::string& problem);

    void TakeNews();
    void ShowResults(Action action, const std::string& page_path);
    void Say(const QString& html);
    void SayText(const std::string& text, bool warning = false);
    void SetRunning(bool running);

    PublishPrompts& prompts_;
    PublishDialogSetup setup_;
    const website::PublishEngine* engine_ = nullptr;  // from the first run on
    const WorkerThreadRunner worker_;

    // The sites as the fields show them, and as last kept (for a site whose fields do not make
    // a valid one, the kept one stays).
    std::vector<website::SiteForm> forms_;
    std::vector<std::optional<PublishSite>> kept_;
    // Why a kept site's address could not be read into the fields; empty when it could.
    std::vector<std::string> unreadable_;
    // What the settings file holds now.
    PublishSites saved_;
    std::size_t chosen_ = 0;

    QComboBox* site_list_ = nullptr;
    QPushButton* new_site_button_ = nullptr;
    QPushButton* remove_site_button_ = nullptr;
    PublishSiteFields* fields_ = nullptr;
    QPushButton* test_button_ = nullptr;
    QPushButton* preview_button_ = nullptr;
    QPushButton* publish_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QLabel* progress_text_ = nullptr;
    QTextBrowser* results_ = nullptr;
    QTimer* news_timer_ = nullptr;

    std::atomic<bool> cancel_{false};
    bool running_ = false;
    website::CollectingView view_;
    std::optional<double> sending_since_;
    // The problems the run warned about, which its list of failures repeats; how many were
    // shown, and held back past the pane's limit.
    std::unordered_set<std::string> warned_;
    std::size_t warnings_shown_ = 0;
    std::size_t warnings_held_back_ = 0;  // seconds into the run when the first file went
    std::unique_ptr<QElapsedTimer> run_clock_;
    bool keyring_available_ = true;
    // The last run could not start without a password: the field gets the focus.
    bool password_wanted_ = false;
    std::optional<website::PublishAndCheckResult> last_publish_;
    std::optional<website::ConnectionReport> last_connection_;
};

// The "Publish..." button in the window's header band, opening the dialog (built on the first
// click).
class PublishTools : public QObject {
    Q_OBJECT

public:
    PublishTools(QWidget* window, std::function<PublishDialogSetup()> setup);
    ~PublishTools() override;

    QToolButton* Button() const { return button_; }
    PublishDialog* OpenDialog();

private:
    QWidget* window_;
    std::function<PublishDialogSetup()> setup_;
    std::unique_ptr<QtPublishPrompts> prompts_;
    QToolButton* button_ = nullptr;
    PublishDialog* dialog_ = nullptr;
};

}  // namespace vellumark
