// SPDX-License-Identifier: GPL-3.0-or-later
// Times what a person waits for in the main window, offscreen:
//   - "Generate List" on 100,000 pairs, from the click until the output box holds the snippet
//     and has been painted;
//   - opening the window with two restored folders of 10,000 JPEG files each, until it is shown
//     and both folders are listed (the first-activation re-scan).
// Run with --benchmark_repetitions=N; the aggregates include the median.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "controls/output_box.h"

#include <Qsci/qsciscintilla.h>

namespace {

// Answers the folder chooser from a queue; any message box would mean the run went wrong.
class ScriptedDialogs : public vellumark::UserDialogs {
public:
    void ShowError(const std::string& text) override { Fail(text); }
    void ShowFailure(const std::string& text) override { Fail(text); }
    std::string ChooseFolder(const std::string&, const std::string&) override {
        if (folder_answers.empty()) return {};
        std::string answer = folder_answers.front();
        folder_answers.pop_front();
        return answer;
    }

    std::deque<std::string> folder_answers;

private:
    static void Fail(const std::string& text) {
        std::fprintf(stderr, "unexpected message box: %s\n", text.c_str());
        std::abort();
    }
};

// A folder of `count` empty files named prefix000000.jpg, prefix000001.jpg, ...
std::string MakePhotoFolder(const QTemporaryDir& root, const char* name, const char* prefix,
                            int count) {
    std::string folder = QFile::encodeName(root.filePath(name)).toStdString();
    if (mkdir(folder.c_str(), 0755) != 0) std::abort();
    char file[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(file, sizeof file, "/%s%06d.jpg", prefix, i);
        const int fd = open((folder + file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) std::abort();
        close(fd);
    }
    return folder;
}

template <typename T>
T* Control(QWidget* form, const char* name) {
    T* control = form->findChild<T*>(QString::fromUtf8(name));
    if (!control) std::abort();
    return control;
}

void ShowAndWaitUntilActive(QWidget* form) {
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form)) std::abort();
}

void BM_GenerateList100000Pairs(benchmark::State& state) {
    constexpr int kPairs = 100000;
    const QTemporaryDir root;
    ScriptedDialogs dialogs;
    dialogs.folder_answers = {MakePhotoFolder(root, "thumbs", "t_", kPairs),
                              MakePhotoFolder(root, "full", "p_", kPairs)};
    vellumark::TForm1 form(dialogs, "", {});          // no settings file, no update dialog
    Control<QLineEdit>(&form, "API_edit1")->clear();  // nothing to re-scan at activation
    Control<QLineEdit>(&form, "API_edit2")->clear();
    ShowAndWaitUntilActive(&form);
    auto* browse_thumbnails = Control<QWidget>(&form, "API_grbutton1");
    auto* browse_pictures = Control<QWidget>(&form, "API_grbutton2");
    auto* generate = Control<QWidget>(&form, "API_grbutton3");
    QTest::mouseClick(browse_thumbnails, Qt::LeftButton);
    QTest::mouseClick(browse_pictures, Qt::LeftButton);
    auto* output = Control<vellumark::OutputBox>(&form, "API_richedit1");

    for (auto _ : state) {
        QTest::mouseClick(generate, Qt::LeftButton, {}, QPoint(100, 14));
        output->repaint();
        QApplication::processEvents();
    }
    // 25 fixed lines plus three per pair.
    if (output->lines() != 3 * kPairs + 21) std::abort();
    // Painted: the lines shown have been coloured.
    if (output->SendScintilla(vellumark::OutputBox::SCI_GETENDSTYLED) == 0) std::abort();
    state.counters["MB"] = static_cast<double>(output->length()) / 1e6;
}
BENCHMARK(BM_GenerateList100000Pairs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for the run above: a bare QScintilla editor of the output box's size, no lexer,
// handed the same snippet text and painted. Whatever the window adds on top is ours.
void BM_QScintillaTakesTheSameTextBaseline(benchmark::State& state) {
    constexpr int kPairs = 100000;
    const QTemporaryDir root;
    ScriptedDialogs dialogs;
    dialogs.folder_answers = {MakePhotoFolder(root, "thumbs", "t_", kPairs),
                              MakePhotoFolder(root, "full", "p_", kPairs)};
    std::string text;
    {
        // The text the window generates, taken from its own output box.
        vellumark::TForm1 form(dialogs, "", {});
        Control<QLineEdit>(&form, "API_edit1")->clear();
        Control<QLineEdit>(&form, "API_edit2")->clear();
        ShowAndWaitUntilActive(&form);
        QTest::mouseClick(Control<QWidget>(&form, "API_grbutton1"), Qt::LeftButton);
        QTest::mouseClick(Control<QWidget>(&form, "API_grbutton2"), Qt::LeftButton);
        QTest::mouseClick(Control<QWidget>(&form, "API_grbutton3"), Qt::LeftButton, {},
                          QPoint(100, 14));
        text = Control<vellumark::OutputBox>(&form, "API_richedit1")->Bytes();
    }
    QsciScintilla editor;
    editor.resize(524, 198);
    ShowAndWaitUntilActive(&editor);

    for (auto _ : state) {
        editor.SendScintilla(QsciScintilla::SCI_SETTEXT, text.c_str());
        editor.repaint();
        QApplication::processEvents();
    }
    if (editor.lines() != 3 * kPairs + 21) std::abort();
    state.counters["MB"] = static_cast<double>(editor.length()) / 1e6;
}
BENCHMARK(BM_QScintillaTakesTheSameTextBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartUpWithTwoFoldersOf10000(benchmark::State& state) {
    constexpr int kFiles = 10000;
    const QTemporaryDir root;
    const QString thumbnails =
        QFile::decodeName(MakePhotoFolder(root, "thumbs", "t_", kFiles).c_str());
    const QString pictures = QFile::decodeName(MakePhotoFolder(root, "full", "p_", kFiles).c_str());
    ScriptedDialogs dialogs;

    for (auto _ : state) {
        auto form = std::make_unique<vellumark::TForm1>(dialogs, "", std::function<void()>());
        // As the settings file will restore them.
        Control<QLineEdit>(form.get(), "API_edit1")->setText(thumbnails);
        Control<QLineEdit>(form.get(), "API_edit2")->setText(pictures);
        ShowAndWaitUntilActive(form.get());
        state.PauseTiming();
        if (Control<QLabel>(form.get(), "Label1")->text() !=
            QStringLiteral("Pictures (10000 files):")) {
            std::abort();
        }
        form.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpWithTwoFoldersOf10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
