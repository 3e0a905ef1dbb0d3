// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/publish_dialog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/publish_site_fields.h"
#include "app/qt_publish_prompts.h"
#include "controls/header_tool_button.h"
#include "controls/text_bytes.h"
#include "secrets/keyring.h"
#include "website/model/web_address.h"
#include "website/session/host_key_removal.h"
#include "website/session/keyring_key.h"
#include "website/session/progress_text.h"

namespace vellumark {
namespace {

using website::FormProtocol;
using website::PublishEnd;
using website::SiteFailure;
using website::TrustProblem;

// Right of the "Thumbnails" button's left neighbour: between the title and "Thumbnails".
constexpr QRect kButtonGeometry(398, 6, 54, 21);
// How often the progress and the run's lines are drawn.
constexpr int kNewsMilliseconds = 100;
// Lines the pane shows of one text (a plan naming its files), and problems of one run.
constexpr std::size_t kMostLinesOfOneText = 1000;
// Further warnings are only counted by SayText; ShowResults then tells how many were held back.
constexpr std::size_t kMostWarnings = 1000;

// Quotes are escaped as well as angle brackets and ampersands, so the result fits inside a quoted
// attribute, as Link() uses it, and between tags.
QString Escaped(std::string_view text) {
    return FromUtf8Bytes(text).toHtmlEscaped();
}

// The first `most` lines of `text`, and how many lines it has beyond them.
std::pair<std::string_view, std::size_t> FirstLines(std::string_view text, std::size_t most) {
    // `at` is the start of the line being looked at. With "a\nb\nc" and most = 2 it goes 0, 2, 4;
    // the result is "a\nb\n" and 1 line more. `most` must be at least 1.
    std::size_t at = 0;
    for (std::size_t line = 0; line < most; ++line) {
        const std::size_t end = text.find('\n', at);
        // A line break at the very end closes the last line and does not begin an empty one. This
        // return also covers empty text, so `rest` below has at least one character and back() is
        // allowed.
        if (end == std::string_view::npos || end + 1 >= text.size()) return {text, 0};
        at = end + 1;
    }
    const std::string_view rest = text.substr(at);
    const auto breaks = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
    // A last line without its line break is not among the breaks counted, so it adds one: "c" and
    // "c\n" both count as one line.
    return {text.substr(0, at), breaks + (rest.back() == '\n' ? 0 : 1)};
}

// Tells which kind of trust AnswerUntrusted() deals with: a public key pinned with the site, or
// host keys in a known_hosts file.
bool UsesTls(website::SiteProtocol protocol) {
    return protocol == website::SiteProtocol::kFtps || protocol == website::SiteProtocol::kWebDav;
}

// A line that opens `url` in the browser when clicked: the addresses come from the user's own
// web address and file names, and are escaped like any other text.
QString Link(const std::string& url, const std::string& text) {
    // Both values go into one arg() call, which fills the markers in a single pass. With two calls
    // in a row, "%2F" in an encoded address would be taken for the second marker.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(Escaped(url), Escaped(text));
}

}  // namespace

// `forms_`, `kept_` and `unreadable_` run in parallel, one entry for each site: its fields as
// edited, the site as last read or accepted (empty for a new one), and why its kept address could
// not be turned into fields. Whatever adds or removes a site must change all three, since
// `chosen_` indexes them all.
PublishDialog::PublishDialog(PublishPrompts& prompts, PublishDialogSetup setup, QWidget* parent)
    : QDialog(parent),
      prompts_(prompts),
      setup_(std::move(setup)),
      worker_(this),
      run_clock_(std::make_unique<QElapsedTimer>()) {
    BuildControls();
    const PublishSites sites = ReadPublishSites(ProfileFile(setup_.settings_path));
    // What the settings file holds now; SaveSites() compares with it and writes only on a
    // difference.
    saved_ = sites;
    for (const PublishSite& site : sites.sites) {
        std::string problem;
        forms_.push_back(website::FormOfSite(site, problem));
        kept_.emplace_back(site);
        unreadable_.push_back(std::move(problem));
    }
    // With no site kept, one empty form is put in, so `chosen_` has an entry to point at from the
    // start.
    if (forms_.empty()) {
        forms_.emplace_back();
        kept_.emplace_back();
        unreadable_.emplace_back();
    }
    // The stored choice may lie beyond the list: 5 with two sites becomes 1.
    chosen_ = std::min(sites.chosen, forms_.size() - 1);
    ShowSites();
}

// Defined here, where QElapsedTimer is a complete type, as the unique_ptr needs to delete it.
PublishDialog::~PublishDialog() = default;

void PublishDialog::BuildControls() {
    setObjectName(QStringLiteral("publish_dialog"));
    setWindowTitle(QStringLiteral("Publish"));
    setAccessibleName(QStringLiteral("Publish the gallery"));

    site_list_ = new QComboBox(this);
    site_list_->setObjectName(QStringLiteral("site_list"));
    site_list_->setAccessibleName(QStringLiteral("Site"));
    site_list_->setAccessibleDescription(QStringLiteral("The site to publish to"));
    new_site_button_ = new QPushButton(QStringLiteral("A&dd site"), this);
    new_site_button_->setObjectName(QStringLiteral("new_site_button"));
    new_site_button_->setAccessibleDescription(QStringLiteral("Add a site to the list"));
    remove_site_button_ = new QPushButton(QStringLiteral("Re&move site"), this);
    remove_site_button_->setObjectName(QStringLiteral("remove_site_button"));
    remove_site_button_->setAccessibleDescription(
        QStringLiteral("Remove the chosen site from the list"));
    auto* site_label = new QLabel(QStringLiteral("&Site:"), this);
    site_label->setBuddy(site_list_);

    fields_ = new PublishSiteFields(this);

    test_button_ = new QPushButton(QStringLiteral("Test &connection"), this);
    test_button_->setObjectName(QStringLiteral("test_connection_button"));
    test_button_->setAccessibleDescription(
        QStringLiteral("Connect, check the server's key, log in and list the remote folder"));
    preview_button_ = new QPushButton(QStringLiteral("Pre&view"), this);
    preview_button_->setObjectName(QStringLiteral("preview_button"));
    preview_button_->setAccessibleDescription(
        QStringLiteral("Show what would be sent and removed, and send nothing"));
    publish_button_ = new QPushButton(QStringLiteral("&Publish"), this);
    publish_button_->setObjectName(QStringLiteral("publish_button"));
    publish_button_->setAccessibleDescription(
        QStringLiteral("Send the new and changed files, then check that every address answers"));
    cancel_button_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_button_->setObjectName(QStringLiteral("cancel_run_button"));
    cancel_button_->setAccessibleDescription(
        QStringLiteral("Stop the run; what was sent stays, and the next run sends the rest"));
    close_button_ = new QPushButton(QStringLiteral("Close"), this);
    close_button_->setObjectName(QStringLiteral("close_button"));

    progress_bar_ = new QProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("publish_progress"));
    progress_bar_->setAccessibleName(QStringLiteral("Progress"));
    // Progress is shown in thousandths, as TakeNews() computes it.
    progress_bar_->setRange(0, 1000);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(false);
    progress_text_ = new QLabel(this);
    progress_text_->setObjectName(QStringLiteral("progress_text"));
    progress_text_->setAccessibleName(QStringLiteral("Progress"));

    results_ = new QTextBrowser(this);
    results_->setObjectName(QStringLiteral("results"));
    results_->setAccessibleName(QStringLiteral("Results"));
    results_->setAccessibleDescription(
        QStringLiteral("What the runs said; addresses open in the browser"));
    // Links are opened here, for http(s) only, rather than followed inside the pane.
    results_->setOpenLinks(false);
    results_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    results_->setMinimumHeight(140);
    connect(results_, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    });

    auto* site_row = new QHBoxLayout;
    site_row->addWidget(site_label);
    site_row->addWidget(site_list_, 1);
    site_row->addWidget(new_site_button_);
    site_row->addWidget(remove_site_button_);
    auto* actions = new QHBoxLayout;
    actions->addWidget(test_button_);
    actions->addWidget(preview_button_);
    actions->addWidget(publish_button_);
    actions->addStretch(1);
    actions->addWidget(cancel_button_);
    actions->addWidget(close_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(site_row);
    layout->addWidget(fields_);
    layout->addLayout(actions);
    layout->addWidget(progress_bar_);
    layout->addWidget(progress_text_);
    layout->addWidget(results_, 1);

    news_timer_ = new QTimer(this);
    // Only the interval is set here; RunOnce() starts and stops the timer around each attempt.
    news_timer_->setInterval(kNewsMilliseconds);
    connect(news_timer_, &QTimer::timeout, this, &PublishDialog::TakeNews);

    // `activated` comes from the user's choice alone. ShowSites() refills the list and sets its
    // index without causing it, so ChooseSite() does not run in the middle of a refill.
    connect(site_list_, &QComboBox::activated, this, &PublishDialog::ChooseSite);
    connect(new_site_button_, &QPushButton::clicked, this, &PublishDialog::AddSite);
    connect(remove_site_button_, &QPushButton::clicked, this, &PublishDialog::RemoveSite);
    connect(test_button_, &QPushButton::clicked, this, &PublishDialog::TestConnection);
    connect(preview_button_, &QPushButton::clicked, this, &PublishDialog::Preview);
    connect(publish_button_, &QPushButton::clicked, this, &PublishDialog::Publish);
    connect(cancel_button_, &QPushButton::clicked, this, &PublishDialog::CancelRun);
    connect(close_button_, &QPushButton::clicked, this, &PublishDialog::reject);
    // The fields have already changed to the new protocol when this arrives, so refusing plain FTP
    // means putting the earlier one back.
    connect(fields_, &PublishSiteFields::ProtocolChosen, this,
            [this](FormProtocol chosen, FormProtocol before) {
                if (chosen == FormProtocol::kPlainFtp && !prompts_.AcceptPlainFtp())
                    fields_->SetProtocol(before);
            });
    // Sets which buttons are enabled, so it has to come after all of them are made.
    SetRunning(false);
    resize(sizeHint().expandedTo(QSize(560, 640)));
}

QString PublishDialog::ResultsText() const {
    return results_->toPlainText();
}

void PublishDialog::TestConnection() {
    Run(Action::kTest);
}

void PublishDialog::Preview() {
    Run(Action::kPreview);
}

void PublishDialog::Publish() {
    Run(Action::kPublish);
}

// Only raises the flag. The engine is given it with each run and Run() looks at it between its
// steps; the controls come back when Run() ends, not here.
void PublishDialog::CancelRun() {
    if (!running_) return;
    cancel_ = true;
    cancel_button_->setEnabled(false);
    progress_text_->setText(QStringLiteral("Stopping..."));
}

// The Close button and the Escape key both end here. During a run the dialog stays open, because
// Run() is still at work with its members; the request to close becomes a cancel and the user
// closes again afterwards.
void PublishDialog::reject() {
    if (running_) {
        CancelRun();
        return;
    }
    // The problem is not shown: an incomplete site does not hold the dialog open, and what was
    // last kept of it stays.
    std::string problem;
    SaveSites(problem);
    QDialog::reject();
}

// The engine is asked for at the first run, not when the dialog is built. A failure leaves
// `engine_` null, so the next run asks again.
const website::PublishEngine* PublishDialog::Engine() {
    if (engine_ != nullptr) return engine_;
    std::string problem;
    const website::PublishEngine* engine = setup_.engine ? setup_.engine(problem) : nullptr;
    if (engine == nullptr)
        SayText("Publishing cannot start: its engine cannot be loaded.\n" + problem, true);
    return engine;
}

// One whole run: get the engine, prepare the request, try it (again after a question of trust was
// answered), show the last attempt's result, then offer the password to the keyring. The controls
// are disabled from before the preparation until after the keyring, since both may wait while the
// window goes on taking events.
void PublishDialog::Run(Action action) {
    if (running_) return;
    results_->clear();
    engine_ = Engine();
    if (engine_ == nullptr) return;
    // Disabled during the run, the control the user was on gets the focus back afterwards.
    const QPointer<QWidget> started_from = focusWidget();
    // Cleared before SetRunning() enables the Cancel button, so that no press made from then on is
    // lost.
    cancel_ = false;
    SetRunning(true);
    std::optional<website::PublishRequest> request = PrepareRun();
    // Cancel also stops a run still waiting for the keyring.
    if (cancel_) {
        request.reset();
        progress_text_->setText(QStringLiteral("Cancelled."));
    }
    if (!request) {
        // Comes before the focus is set, as a disabled control cannot take it. RunFinished is not
        // emitted for a run that ended in its preparation.
        SetRunning(false);
        if (password_wanted_) {
            fields_->FocusPassword();
        } else if (started_from != nullptr) {
            started_from->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // A preview goes through the same publishing call as Publish, told apart only by these two
    // settings of the request.
    request->dry_run = action == Action::kPreview;
    request->verbose = action == Action::kPreview;
    // At most two questions: a first contact answered, then the run itself.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RunOnce(action, *request);
        // Set only where the attempt failed for lack of trust; any other ending, good or bad,
        // leaves the loop.
        const website::ServerIdentity* refused = nullptr;
        if (action == Action::kTest && last_connection_ &&
            last_connection_->result.failure == SiteFailure::kUntrusted) {
            refused = &last_connection_->identity;
        } else if (action != Action::kTest && last_publish_ &&
                   last_publish_->outcome.end == PublishEnd::kNotTrusted) {
            refused = &last_publish_->outcome.identity;
        }
        if (refused == nullptr || cancel_) break;
        // A copy, because `refused` points into the last result, which AnswerUntrusted() may
        // reset.
        const website::ServerIdentity identity = *refused;
        // On a yes the answer has been written into `request`, and the next pass connects with it.
        if (!AnswerUntrusted(identity, *request)) break;
        results_->clear();
    }
    // Called after the loop, so an attempt that ended in a question is not reported as a result of
    // its own.
    ShowResults(action, request->page_path);
    // The plan's counts come first: a preview starts there, not at its last name.
    if (action == Action::kPreview) results_->verticalScrollBar()->setValue(0);
    // Still before SetRunning(false): storing may wait for the keyring, and no second run may
    // start meanwhile.
    RememberPassword(action, *request);
    SetRunning(false);
    if (started_from != nullptr) started_from->setFocus(Qt::OtherFocusReason);
    // Last of all, when `running_` is false again, so a receiver may start the next run at once.
    emit RunFinished();
}

// Saves the sites, builds the request for the chosen one and finds its password. Without a value
// the run must not start; the reason is then already in the results, and `password_wanted_` tells
// Run() that only the password is missing.
std::optional<website::PublishRequest> PublishDialog::PrepareRun() {
    password_wanted_ = false;
    std::string problem;
    // Also brings `kept_[chosen_]` up to the fields. When it returns true that entry holds a site,
    // which is why it can be dereferenced below without a check.
    if (!SaveSites(problem)) {
        SayText(problem, true);
        return std::nullopt;
    }
    const website::GalleryInputs gallery =
        setup_.gallery ? setup_.gallery() : website::GalleryInputs{};
    std::optional<website::PublishRequest> request =
        website::RequestForSite(*kept_[chosen_], gallery, setup_.places, problem);
    if (!request) {
        SayText(problem, true);
        return std::nullopt;
    }
    request->limits = setup_.limits;
    if (!website::NeedsPassword(*request)) return request;
    // A typed password goes before a stored one, so a changed password can be given without
    // touching the keyring first.
    request->login.password = fields_->Password();
    if (!request->login.password.empty()) return request;
    // Nothing typed: the keyring's, if it keeps one.
    secrets::KeyringResult found;
    const secrets::SiteKey key = website::KeyringKeyOf(request->site);
    // The job writes to `found` and reads `key` on this stack frame, so both must stay in place
    // until it is done.
    worker_.RunOffThread([&found, &key, this] {
        found = engine_->look_up_password(key, secrets::kDefaultKeyringDeadline);
    });
    if (found.ok()) {
        request->login.password = std::move(found.password);
        return request;
    }
    if (found.status == secrets::KeyringStatus::kNoKeyring) {
        // Kept in a member as well, because ShowSites() sets the fields again whenever another
        // site is chosen.
        keyring_available_ = false;
        // A password that was simply not stored is the ordinary first run and gets no message of
        // its own; other failures are named.
        fields_->SetKeyringAvailable(false);
    } else if (found.status != secrets::KeyringStatus::kNotStored) {
        SayText("The keyring: " + std::string(secrets::ToText(found.status)), true);
    }
    SayText("Type the password of " + request->site.user + " on " + request->site.host + ".", true);
    password_wanted_ = true;
    return std::nullopt;
}

// One attempt, from cleared counters to its last news. Called again for each retry, so it must
// leave nothing of the attempt before.
void PublishDialog::RunOnce(Action action, const website::PublishRequest& request) {
    warned_.clear();
    warnings_shown_ = 0;
    warnings_held_back_ = 0;
    // The result is dropped on purpose: news left from an earlier attempt must not appear in this
    // one.
    view_.Take();
    // Set by TakeNews() at the first progress, so the time spent connecting and reading folders
    // does not count as sending time.
    sending_since_.reset();
    run_clock_->start();
    progress_bar_->setValue(0);
    progress_text_->setText(action == Action::kTest ? QStringLiteral("Connecting...")
                                                    : QStringLiteral("Reading the folders..."));
    news_timer_->start();
    if (action == Action::kTest) {
        last_connection_.reset();
        // The worker fills a local report, which is moved into the member only when the job is
        // done. Handlers that run meanwhile find the member empty, not half written.
        website::ConnectionReport report;
        worker_.RunOffThread(
            [&report, &request, this] { report = engine_->test_connection(request, cancel_); });
        last_connection_ = std::move(report);
    } else {
        last_publish_.reset();
        website::PublishAndCheckResult result;
        const bool check = setup_.check;
        worker_.RunOffThread([&result, &request, check, this] {
            result = engine_->publish_and_check(request, view_, check, cancel_);
        });
        last_publish_ = std::move(result);
    }
    news_timer_->stop();
    // Takes what arrived since the timer's last tick. ShowResults() relies on it: `warned_` must
    // be complete before the failures are compared with it.
    TakeNews();
}

// Puts the question of trust to the user. True means `request` now carries the accepted key and is
// worth another attempt; false ends the run.
bool PublishDialog::AnswerUntrusted(const website::ServerIdentity& identity,
                                    website::PublishRequest& request) {
    const bool tls = UsesTls(request.site.protocol);
    website::SiteForm& form = forms_[chosen_];
    std::string problem;
    switch (identity.problem) {
        case TrustProblem::kUnknown:
            // Without a fingerprint there is nothing the user could compare, so the question is
            // not even asked.
            if (identity.fingerprint.empty() ||
                !prompts_.TrustNewServer(request.site.host, identity)) {
                return false;
            }
            if (tls) {
                request.trust.pinned_public_key = identity.fingerprint;
                form.pin = identity.fingerprint;
                // The field must be set before SaveSites(), which begins by reading the form back
                // from the fields and would otherwise overwrite the new pin with the old.
                fields_->SetPin(form.pin);
                SaveSites(problem);
            } else {
                // Recorded in the program's known_hosts by the run that connects with it.
                request.trust.accept_host_key = identity.fingerprint;
            }
            return true;
        case TrustProblem::kChanged: {
            // A pin belongs to the site and can be dropped. A host key can be removed only if it
            // is listed in the program's own known_hosts; for one listed elsewhere the prompt is
            // told that it is not removable.
            const bool removable = tls || identity.listed_in == request.trust.own_known_hosts;
            if (!prompts_.RemoveChangedKey(request.site.host, identity, removable)) return false;
            if (tls) {
                form.pin.clear();
                fields_->SetPin({});
                request.trust.pinned_public_key.clear();
                SaveSites(problem);
            } else if (!engine_->remove_known_host_keys(request.trust.own_known_hosts,
                                                        request.site.host, request.site.port,
                                                        problem)) {
                SayText("The old key was not removed: " + problem, true);
                return false;
            }
            SayText("The old key is removed. Connect again to check the server's new key.");
            // Not tried again at once: trusting the new key is a step of its own.
            last_connection_.reset();
            // With both results empty, ShowResults() adds nothing after the message above and
            // RememberPassword() sees no login.
            last_publish_.reset();
            return false;
        }
        // A revoked key is refused with no question, so there is no answer that would let it
        // through.
        case TrustProblem::kRevoked:
        case TrustProblem::kNone:
            return false;
    }
    return false;
}

void PublishDialog::RememberPassword(Action action, const website::PublishRequest& request) {
    // Only a password this very run logged in with: an earlier run's success says nothing of
    // the one typed since.
    const bool logged_in =
        action == Action::kTest
            ? last_connection_ && last_connection_->result.ok()
            : last_publish_ && (last_publish_->outcome.end == PublishEnd::kPublished ||
                                last_publish_->outcome.end == PublishEnd::kSomeFailed);
    // Read from the field and not from the request: a password that came from the keyring leaves
    // the field empty, and is not stored a second time.
    const std::string typed = fields_->Password();
    if (!logged_in || typed.empty() || !fields_->RememberPassword()) return;
    secrets::KeyringResult stored;
    const secrets::SiteKey key = website::KeyringKeyOf(request.site);
    worker_.RunOffThread([&stored, &key, &typed, this] {
        stored = engine_->store_password(key, typed, secrets::kDefaultKeyringDeadline);
    });
    if (stored.ok()) {
        SayText("The password is kept in the desktop keyring.");
        // The next run finds the field empty and so takes the password from the keyring.
        fields_->ClearPassword();
        return;
    }
    if (stored.status == secrets::KeyringStatus::kNoKeyring) {
        keyring_available_ = false;
        fields_->SetKeyringAvailable(false);
    }
    SayText("The password was not kept: " + std::string(secrets::ToText(stored.status)), true);
}

// Rebuilds the list and shows the chosen site's form. The fields are overwritten, so a caller that
// wants to keep what was typed must copy it into `forms_` first.
void PublishDialog::ShowSites() {
    site_list_->clear();
    for (const website::SiteForm& form : forms_) {
        // A site without a name is listed by its host, and one without either as "New site".
        site_list_->addItem(form.name.empty() ? (form.host.empty() ? QStringLiteral("New site")
                                                                   : FromUtf8Bytes(form.host))
                                              : FromUtf8Bytes(form.name));
    }
    site_list_->setCurrentIndex(static_cast<int>(chosen_));
    fields_->SetForm(forms_[chosen_]);
    fields_->SetKeyringAvailable(keyring_available_);
    if (!unreadable_[chosen_].empty()) {
        SayText("The kept address of this site cannot be read (" + unreadable_[chosen_] +
                    "): give the server's fields again.",
                true);
    }
    remove_site_button_->setEnabled(!running_);
}

void PublishDialog::ChooseSite(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= forms_.size()) return;
    // Keeps the edits of the site being left, in memory only; the file is written by SaveSites().
    forms_[chosen_] = fields_->Form();
    chosen_ = static_cast<std::size_t>(index);
    ShowSites();
}

void PublishDialog::AddSite() {
    forms_[chosen_] = fields_->Form();
    forms_.emplace_back();
    // An empty entry: the new site counts as kept only once its fields make a valid one.
    kept_.emplace_back();
    unreadable_.emplace_back();
    chosen_ = forms_.size() - 1;
    ShowSites();
}

// Unlike ChooseSite() and AddSite(), this does not read the fields back first, as they belong to
// the site that goes.
void PublishDialog::RemoveSite() {
    const auto at = static_cast<std::ptrdiff_t>(chosen_);
    forms_.erase(forms_.begin() + at);
    kept_.erase(kept_.begin() + at);
    unreadable_.erase(unreadable_.begin() + at);
    if (forms_.empty()) {
        forms_.emplace_back();
        kept_.emplace_back();
        unreadable_.emplace_back();
    }
    // Removing the last of three, index 2, gives min(2, 1) = 1; removing index 0 leaves 0, now the
    // site that followed.
    chosen_ = std::min(chosen_, forms_.size() - 1);
    // Must come before SaveSites(), which copies the fields into `forms_[chosen_]`: with the
    // removed site's fields still showing, they would replace its neighbour's.
    ShowSites();
    std::string problem;
    SaveSites(problem);
}

// Turns the edited forms into sites and writes them if anything changed. The result and `problem`
// speak of the chosen site's fields only; another site that is not valid keeps its last good
// version without a message.
bool PublishDialog::SaveSites(std::string& problem) {
    forms_[chosen_] = fields_->Form();
    bool chosen_valid = true;
    for (std::size_t i = 0; i < forms_.size(); ++i) {
        std::string site_problem;
        // A site shown and left as it was stays as it was kept, not as the fields would write
        // it ("example.org:22" is the same site as "example.org").
        if (kept_[i] && website::FormOfSite(*kept_[i], site_problem) == forms_[i]) continue;
        if (std::optional<PublishSite> site = website::SiteOfForm(forms_[i], site_problem)) {
            kept_[i] = std::move(site);
            unreadable_[i].clear();
        } else if (i == chosen_) {
            chosen_valid = false;
            problem = site_problem;
        }
    }
    PublishSites sites;
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        if (!kept_[i]) continue;
        // Sites never completed are left out, so the choice is renumbered: with the first and
        // third of three kept and `chosen_` = 2, the stored index is 1.
        if (i == chosen_) sites.chosen = sites.sites.size();
        sites.sites.push_back(*kept_[i]);
    }
    site_list_->setItemText(
        static_cast<int>(chosen_),
        FromUtf8Bytes(kept_[chosen_] ? kept_[chosen_]->name : forms_[chosen_].name));
    // Opening and closing the dialog leaves the settings file as it was.
    if (sites == saved_) return chosen_valid;
    const ProfileBatchResult written = WritePublishSites(ProfileFile(setup_.settings_path), sites);
    // `saved_` follows only a successful write, so after a failure the next save finds a
    // difference and tries again.
    if (written.result == ProfileWriteResult::kWritten) {
        saved_ = std::move(sites);
    } else {
        SayText("The sites were not saved in the settings file.", true);
    }
    // A failed write is reported but does not change the result: the chosen site is valid in
    // memory and a run can go on with it.
    return chosen_valid;
}

// Carries what the worker left in `view_` over to the controls. It runs on the timer and once more
// at the end of each attempt, so many lines are drawn in one go instead of one by one.
void PublishDialog::TakeNews() {
    website::ViewNews news = view_.Take();
    for (website::ViewLine& line : news.lines) {
        SayText(line.text, line.warning);
        // Remembered so that ShowResults() does not name the same failure twice. The text is moved
        // away, so this has to follow SayText().
        if (line.warning) warned_.insert(std::move(line.text));
    }
    if (news.progress) {
        const website::SendProgress& progress = *news.progress;
        const double now = static_cast<double>(run_clock_->elapsed()) / 1000.0;
        if (!sending_since_) sending_since_ = now;
        // Multiplied before dividing, or the whole-number division would give 0 until the end:
        // 5,000 of 20,000 bytes gives 250. With nothing to send the bar is full and the division
        // by zero is avoided.
        progress_bar_->setValue(
            progress.bytes_total == 0
                ? 1000
                : static_cast<int>(progress.bytes_done * 1000 / progress.bytes_total));
        progress_text_->setText(
            FromUtf8Bytes(website::ProgressText(progress, now - *sending_since_)));
    }
    // After the progress text, since one batch of news may hold both and the later state has to
    // stay on view.
    if (news.progress_ended) progress_text_->setText(QStringLiteral("Checking..."));
}

void PublishDialog::ShowResults(Action action, const std::string& page_path) {
    if (action == Action::kTest) {
        // Empty when AnswerUntrusted() removed a changed key; its own message is then the result.
        if (!last_connection_) return;
        const website::ConnectionReport& report = *last_connection_;
        if (report.result.ok()) {
            SayText(report.summary);
            progress_text_->setText(QStringLiteral("Connected."));
        } else {
            SayText(report.result.message, true);
            progress_text_->setText(QStringLiteral("Not connected."));
        }
        return;
    }
    if (!last_publish_) return;
    const website::PublishOutcome& outcome = last_publish_->outcome;
    // Files refused or unreadable were warned about as the run went; the rest are named here.
    for (const std::string& failure : outcome.failures) {
        if (!warned_.contains(failure)) SayText(failure, true);
    }
    if (warnings_held_back_ > 0) {
        // Written with Say(), because SayText() would count this line among the warnings held back
        // and not show it.
        Say(QStringLiteral("<span style=\"color:#b00000\">... and %1 more problems, not listed "
                           "here; the files concerned are tried again by the next run.</span>")
                .arg(warnings_held_back_));
    }
    // The two endings left out had their failures named above and get their own closing words
    // below.
    if (!outcome.message.empty() && outcome.end != PublishEnd::kPublished &&
        outcome.end != PublishEnd::kSomeFailed) {
        SayText(outcome.message, true);
    }
    QString ending;
    switch (outcome.end) {
        case PublishEnd::kPublished:
            ending = action == Action::kPreview ? QStringLiteral("Preview done: nothing was sent.")
                                                : QStringLiteral("Published.");
            break;
        case PublishEnd::kSomeFailed:
            ending = QStringLiteral("Published, but some files failed: they are sent next time.");
            break;
        case PublishEnd::kCancelled:
            ending = QStringLiteral(
                "Cancelled: what was sent stays, and the next run sends the "
                "rest.");
            break;
        case PublishEnd::kNotTrusted:
            ending = QStringLiteral("Not connected: the server is not trusted.");
            break;
        default:
            ending = QStringLiteral("Not published.");
            break;
    }
    if (const std::optional<website::CheckReport>& check = last_publish_->check) {
        // Worked out here for the last line of this block, so that the ending shown beside the bar
        // also tells when some address failed.
        const bool all = check->answering == check->total;
        Say(QStringLiteral("<b>%1</b>").arg(Escaped(website::SummaryText(*check))));
        for (const website::AddressFailure& failure : check->first_failures) {
            Say(QStringLiteral("<span style=\"color:#b00000\">%1</span>")
                    .arg(Link(failure.url, website::Describe(failure))));
        }
        if (!all) ending += QStringLiteral(" Some addresses do not answer.");
    }
    if (action == Action::kPublish && !page_path.empty()) {
        // The page as visitors open it, when it arrived.
        const std::string page_end = website::BrowserPathEncode(page_path);
        // Published addresses are encoded, so the page's path is encoded as well before it is
        // compared with their ends. The first match is shown; if the page is not among them,
        // nothing is said.
        for (const website::PublishedAddress& address : outcome.addresses) {
            if (address.url.ends_with(page_end)) {
                Say(QStringLiteral("The page: %1").arg(Link(address.url, address.url)));
                break;
            }
        }
    }
    progress_text_->setText(ending);
    // A run that reported no progress would otherwise end with the bar still at 0.
    if (outcome.end == PublishEnd::kPublished && action == Action::kPublish)
        progress_bar_->setValue(1000);
}

// Takes finished markup and adds it as a paragraph of its own; the caller must have escaped any
// text in it.
void PublishDialog::Say(const QString& html) {
    results_->append(html);
}

void PublishDialog::SayText(const std::string& text, bool warning) {
    // A run that fails every one of 100,000 files, or a plan that names them, would take the
    // pane minutes to lay out: the first lines are shown, and how many more there were.
    const auto [shown, more] = FirstLines(text, kMostLinesOfOneText);
    // Only warnings are limited. Ordinary text is still shown after the limit is reached, so a
    // plan or a summary is not lost behind many failures.
    if (warning && warnings_shown_ >= kMostWarnings) {
        ++warnings_held_back_;
        return;
    }
    if (warning) ++warnings_shown_;
    // Names come from the folders and the server: shown as text, never as markup.
    QString html = Escaped(shown);
    // After the escaping, which would turn these tags into visible text.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The paragraph ends the line already. A text cut by FirstLines() ends with a line break,
    // which would leave an empty line before the count added below.
    while (html.endsWith(QStringLiteral("<br>")))
        html.chop(4);
    if (more > 0) html += QStringLiteral("<br>... and %1 more").arg(more);
    Say(warning ? QStringLiteral("<span style=\"color:#b00000\">%1</span>").arg(html) : html);
}

// Keeps the flag and the controls in step: Cancel is enabled exactly while the others are not.
// `running_` is what Run(), CancelRun() and reject() test.
void PublishDialog::SetRunning(bool running) {
    running_ = running;
    for (QWidget* idle_only : std::initializer_list<QWidget*>{
             site_list_, new_site_button_, remove_site_button_, fields_, test_button_,
             preview_button_, publish_button_, close_button_}) {
        idle_only->setEnabled(!running);
    }
    cancel_button_->setEnabled(running);
    if (!running) publish_button_->setDefault(true);
}

// `setup` is only stored here and called when the dialog is first built, so it describes the
// window as it is then. The prompts belong to this object and start with the window as their
// owner.
PublishTools::PublishTools(QWidget* window, std::function<PublishDialogSetup()> setup)
    : QObject(window),
      window_(window),
      setup_(std::move(setup)),
      prompts_(std::make_unique<QtPublishPrompts>(window)) {
    button_ = MakeHeaderToolButton(
        window,
        {.object_name = QStringLiteral("publish_tools_button"),
         .caption = QStringLiteral("Publish..."),
         .accessible_name = QStringLiteral("Publish"),
         .description = QStringLiteral("Publish the gallery to your own web server")},
        kButtonGeometry);
    connect(button_, &QToolButton::clicked, this, [this] { OpenDialog(); });
}

// Defined here, where QtPublishPrompts is complete and its unique_ptr can delete it.
PublishTools::~PublishTools() = default;

// Builds the dialog on the first call and shows the same one afterwards, with its sites and
// earlier results still in it.
PublishDialog* PublishTools::OpenDialog() {
    if (dialog_ == nullptr) {
        dialog_ = new PublishDialog(*prompts_, setup_(), window_);
        // Its questions open over the dialog, not behind it.
        prompts_->SetOwner(dialog_);
    }
    // Returns while the dialog is open, so the caller gets the pointer at once.
    dialog_->open();
    return dialog_;
}

}  // namespace vellumark
