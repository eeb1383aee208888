// The update window with the online update on (a key made at test time, a local HTTP
// server): the program's newer release in the first row with its release notes, "Download"
// saving into the program's download folder, "Update" downloading, verifying and starting
// the installer (an AppImage here) after the user agreed, and a tampered installer refused
// with nothing run.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../core/test_util.h"
#include "../shell/shell_test_util.h"
#include "../support/window_picture.h"
#include "device/class_device_4172.h"
#include "emulator/keyboard_emulator.h"
#include "local_http_server.h"
#include "release_signing.h"
#include "shell/main_form.h"
#include "skin/names/update_names.h"
#include "skin/skin.h"
#include "skin/skin_button.h"
#include "ui/message_box.h"
#include "update/installer_run.h"
#include "update/update_form.h"

namespace z472::update {
namespace {

using test::HttpFile;
using test::ManifestFields;
using test::TempDir;
using test::WaitFor;
namespace items = names::update;

// Server path under which Publish puts the manifest, its signature and the installer; the tests
// count the window's requests for files under it, so a file never fetched shows as zero requests.
const QString kFolder = QStringLiteral("/download1707/WP/Dual Gaming Device/");
// InstallerCommandFor, tested at the end, runs a path ending in .AppImage directly with no
// arguments, so a published shell script under this name runs as it is.
constexpr const char* kAppImage = "brimvale-z472-1.1.0-x86_64.AppImage";

// Each test gets a fresh main window on the emulated keyboard, its own config, runtime and data
// folders, a release key made in the fixture and a local HTTP server; MakeWindow then builds a
// separate update window that points at that key and server.
class UpdateOnlineWindowTest : public ::testing::Test {
protected:
    // XDG_RUNTIME_DIR gets the runtime folder without its last character, the trailing slash that
    // folder() carries (data_.folder() + "download/" below relies on it too). The main window must
    // report Running, and the wait of up to 10 s for a visible window and loaded keyboard data
    // means every test starts from a loaded keyboard.
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR",
                 runtime_.folder().substr(0, runtime_.folder().size() - 1).c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "X-Test", 1);
        shell::ShellOptions options = shell::ParseShellOptions({"--emulate"});
        options.configDir = config_.folder();
        options.skinFolder = Z472_BUILT_SKINS;
        form_ = std::make_unique<shell::TForm1>(options);
        ASSERT_EQ(form_->StartResultCode(), shell::TForm1::StartResult::Running)
            << form_->StartFailure();
        form_->PostCreateInit();
        ASSERT_TRUE(WaitFor([&] { return form_->isVisible() && kb().DataLoaded; }, 10000));
    }
    // The update window is destroyed first, while the main window its context points into still
    // exists; the marker variable is cleared so a later test never inherits a path set by the
    // installer tests.
    void TearDown() override {
        window_.reset();
        ::unsetenv("Z472_TEST_MARKER");
    }

    // Reads the keyboard through the registry on each call and assumes one is registered, which
    // SetUp's wait on DataLoaded already required.
    device::TClassDevice4172& kb() { return *form_->Registry()->GetKeyboard(); }

    // A window like the program's, with this test's key and server.
    void MakeWindow() {
        // The context wires the window to the main window's services, registry, texts and message
        // box, and records the pending-update count in pending_ instead of showing it anywhere.
        UpdateFormContext c;
        c.mainForm = form_.get();
        c.services = &form_->Services();
        c.registry = form_->Registry();
        c.formState = &form_->FormState();
        c.skinFolder = Z472_BUILT_SKINS;
        c.dataFolder = data_.folder();
        c.text = [this](int id) { return form_->GetText(id); };
        c.languageCode = [] { return std::string("EN"); };
        // pending_ then reads 1 after the online check, 2 once the keyboard is offered too, and 0
        // when the server cannot be reached.
        c.setPendingUpdateCount = [this](int n) { pending_ = n; };
        c.messageBox = [this](const std::string& skin, const std::u16string& m,
                              const std::u16string& t, const std::u16string& l) {
            return form_->MessageBoxForm().ShowMessageBox(skin, m, t, l);
        };
        c.chooseFolder = [] { return QString(); };  // the folder dialog cancelled
        c.online.publicKey = key_.PublicKeyLine();
        c.online.serverBase = server_.Base();
        c.online.current = *ParseProgramVersion("1.0.0.0");
        c.online.now = [] { return std::int64_t{1765800000}; };
        window_ = std::make_unique<TFormUpdate>(std::move(c));
    }

    // installer is what the signed manifest is made from and served is what the server hands out
    // under file; the two differ only in the tampered test. The row hint later equals the text
    // under <EN>, since languageCode answers EN.
    void Publish(const std::string& installer, const std::string& served, const std::string& file) {
        ManifestFields fields;
        fields.file = file;
        fields.notes = "[" + file + "]\n<EN>\nFaster flashing.\n\nFewer clicks.\n";
        const std::string manifest = test::MakeManifest(installer, fields);
        server_.Put(kFolder + "latest.manifest", HttpFile{QByteArray::fromStdString(manifest)});
        // The signature is made over the exact manifest bytes that are served, with the key whose
        // public line MakeWindow gives the window.
        server_.Put(kFolder + "latest.manifest.minisig",
                    HttpFile{QByteArray::fromStdString(key_.Sign(manifest))});
        server_.Put(kFolder + QString::fromStdString(file),
                    HttpFile{QByteArray::fromStdString(served)});
    }

    // CheckNewVersion only starts the check and the answer arrives later, so the helper waits for
    // Checking to drop and prints the window's last reason when no newer version was found.
    void CheckOnline() {
        ASSERT_TRUE(window_->CheckNewVersion());
        ASSERT_TRUE(WaitFor([&] { return !window_->Online().Checking; }, 10000));
        ASSERT_TRUE(window_->NewVersionAvailable()) << window_->Online().LastReason().toStdString();
    }

    // Shows the window and runs `script` in it; answers message boxes with `answer` (1 OK,
    // 2 Cancel) and closes the window once nothing runs any more after `done` holds.
    void Run(const std::function<void()>& script, int answer = 1) {
        // started makes the script run once, on the first steps tick after the window is up.
        bool started = false;
        // Two timers: a timer's handler is not entered again while it runs, and the script
        // runs the whole update (questions included) inside its handler.
        QTimer boxes;
        boxes.setInterval(5);
        // Records the caption of each box shown and answers it: answer 1 presses Return, any other
        // value rejects the box.
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            ui::TFormHint& box = form_->MessageBoxForm();
            if (!box.IsShowingBox()) return;
            ++boxes_;
            lastBox_ = FindButton(box.Skin(), "Caption Message")->Caption.toStdU16String();
            if (answer == 1)
                QTest::keyClick(&box, Qt::Key_Return);
            else
                box.reject();
        });
        boxes.start();
        QTimer steps;
        steps.setInterval(5);
        // Later ticks cancel the window as soon as it is no longer busy, so a finished download or
        // install ends the run without a click.
        QObject::connect(&steps, &QTimer::timeout, [&] {
            if (!window_->IsRunning()) return;
            if (!started) {
                started = true;
                script();
                return;
            }
            if (!window_->IsBusy()) window_->done(TFormUpdate::kResultCancel);
        });
        steps.start();
        // A window still open and idle after 30 s fails the test and is cancelled so the test
        // cannot hang; a busy window is left alone.
        QTimer::singleShot(30000, window_.get(), [this] {
            if (window_->IsRunning() && !window_->IsBusy()) {
                ADD_FAILURE() << "the window was still open";
                window_->done(TFormUpdate::kResultCancel);
            }
        });
        // Runs until the window is done, which the timers above bring about, so started is checked
        // only after it returns.
        window_->ShowUpdateDialog(false, false);
        EXPECT_TRUE(started);
    }

    // Caption of a progress-page item; the item must exist, since the result of FindButton is
    // dereferenced directly.
    std::string Text(std::string_view item) const {
        return FindButton(window_->ProgressSkin(), item)->Caption.toStdString();
    }

    TempDir config_, runtime_, data_;
    std::unique_ptr<shell::TForm1> form_;
    test::ReleaseKey key_;
    test::LocalHttpServer server_;
    std::unique_ptr<TFormUpdate> window_;
    // -1 until the window first reports a count, so a test can tell no report apart from a report
    // of 0.
    int pending_ = -1;
    // Counts every message box the boxes timer answered; lastBox_ keeps the caption of the last
    // one.
    int boxes_ = 0;
    std::u16string lastBox_;
};

// A .deb is only downloaded: served and described bytes are equal, so the saved file must match
// them byte for byte.
TEST_F(UpdateOnlineWindowTest, DownloadOnlySavesIntoTheProgramsDownloadFolder) {
    const std::string installer(70000, 'x');
    Publish(installer, installer, "brimvale-z472_1.1.0_amd64.deb");
    MakeWindow();
    CheckOnline();
    EXPECT_EQ(pending_, 1);
    EXPECT_EQ(window_->UpdateSummary().toStdString(), "brimvale-z472_1.1.0_amd64.deb");
    // The keyboard is offered too (and ticked): a download never flashes it.
    std::vector<std::uint8_t> image(59776, 0xFF);
    // A built-in image, a file version and a ticked keyboard make the second CheckForUpdates offer
    // the keyboard as well, which raises the count from 1 to 2.
    kb().FirmwareFileName = "QV-4172-TR3391B-200821-1.00-0006-0000.hex";
    kb().FirmwareFileVersion = 6;
    kb().EmbeddedImage = image.data();
    kb().EmbeddedImageLength = static_cast<std::uint32_t>(image.size());
    kb().UpdateDeselected = false;
    window_->CheckForUpdates();
    EXPECT_EQ(pending_, 2);
    // Cleared here so the check at the end sees only exchanges made during the run.
    form_->Emulator()->log().clear();
    std::string title, state, name;
    Run([&] {
        TSkin* s = window_->ListSkin();
        // Row 0 holds the program's own release; the keyboard takes the next row.
        ASSERT_EQ(window_->RowMap(0), 0);
        const TSkinButton* row = FindButton(s, items::kRows[0]);
        EXPECT_TRUE(row->Visible);
        EXPECT_EQ(row->Caption.toStdString(), "brimvale-z472_1.1.0_amd64.deb");
        EXPECT_EQ(row->Hint.toStdString(), "Faster flashing.\n\nFewer clicks.");
        EXPECT_FALSE(IsButtonEnabled(s, items::kDownload));  // not ticked at first
        // Ticking row 0 clears AppRowDeselected, and only then is Download enabled.
        window_->ClickItem(items::kRows[0]);
        EXPECT_FALSE(window_->AppRowDeselected());
        ASSERT_TRUE(IsButtonEnabled(s, items::kDownload));
        EXPECT_TRUE(test::SaveWindowPicture(window_.get(), "update-list"));
        // Download runs inside the script; the captions read afterwards are the ones the checks
        // after Run compare.
        window_->ClickItem(items::kDownload);
        EXPECT_TRUE(test::SaveWindowPicture(window_.get(), "update-progress"));
        title = Text(items::kCaptionTitle);
        state = Text(items::kCaptionState);
        name = Text(items::kCaptionDownloadFileName);
        EXPECT_TRUE(IsButtonEnabled(window_->ProgressSkin(), items::kBrowse));  // opens the folder
        // The edit shows the download folder: the data folder plus "download/".
        EXPECT_EQ(window_->LocalFirmwareEdit()->text().toStdString(), data_.folder() + "download/");
    });
    EXPECT_EQ(boxes_, 0);  // nothing is installed, nothing asked
    EXPECT_EQ(title, "Data download");
    EXPECT_EQ(state, "Data download is complete.");
    EXPECT_EQ(name, "brimvale-z472_1.1.0_amd64.deb");
    const std::string saved = data_.folder() + "download/brimvale-z472_1.1.0_amd64.deb";
    EXPECT_EQ(window_->DownloadFolder().toStdString(), data_.folder() + "download/");
    EXPECT_EQ(test::ReadText(saved), installer);
    // No exchange whose first byte is 5 or 6 (programming reports) reaches the emulated keyboard,
    // so the ticked keyboard is not flashed by a download.
    for (const auto& exchange : form_->Emulator()->log().entries())
        EXPECT_FALSE(!exchange.bytes.empty() && (exchange.bytes[0] == 5 || exchange.bytes[0] == 6));
}

TEST_F(UpdateOnlineWindowTest, UpdateDownloadsVerifiesAndStartsTheInstallerButFlashesNothing) {
    TempDir marks;
    ::setenv("Z472_TEST_MARKER", marks.file("ran").c_str(), 1);
    // The installer is a shell script that writes "ran" into the file named by Z472_TEST_MARKER,
    // so its start shows as that file.
    const std::string installer = "#!/bin/sh\necho ran > \"$Z472_TEST_MARKER\"\n";
    Publish(installer, installer, kAppImage);
    MakeWindow();
    CheckOnline();
    // The keyboard too is offered and ticked: the installer goes first and the run stops
    // there (the keyboard is not flashed in the same run).
    std::vector<std::uint8_t> image(59776, 0xFF);
    kb().FirmwareFileName = "QV-4172-TR3391B-200821-1.00-0006-0000.hex";
    kb().FirmwareFileVersion = 6;
    kb().EmbeddedImage = image.data();
    kb().EmbeddedImageLength = static_cast<std::uint32_t>(image.size());
    // With the image in place the keyboard must be offered, and the count covers both the program
    // and the keyboard.
    window_->CheckForUpdates();
    ASSERT_TRUE(kb().UpdateOffered);
    EXPECT_EQ(pending_, 2);
    form_->Emulator()->log().clear();
    std::string state;
    // Ticks both rows and clicks Update; the question that follows is answered with Return.
    Run([&] {
        window_->ClickItem(items::kRows[0]);
        window_->ClickItem(items::kRows[1]);
        window_->ClickItem(items::kUpdate);
        state = Text(items::kCaptionState);
    });
    // Exactly one box, whose text is the program's text 219; the keyboard brings no second
    // question.
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(lastBox_, form_->GetText(219));
    // 1 here against 0 in the tampered test: the installer was started.
    EXPECT_EQ(window_->LastInstallerResult(), 1);
    EXPECT_EQ(state, "Setup starts up.");
    // The marker holds "ran\n", so the script ran with the environment the test set.
    EXPECT_EQ(test::ReadText(marks.file("ran")), "ran\n");
    for (const auto& exchange : form_->Emulator()->log().entries())
        EXPECT_FALSE(!exchange.bytes.empty() && (exchange.bytes[0] == 5 || exchange.bytes[0] == 6));
    // The keyboard keeps 0x0005, the version the emulated keyboard starts with, and no programming
    // report was sent.
    EXPECT_EQ(kb().FirmwareVersion, 0x0005);
}

TEST_F(UpdateOnlineWindowTest, DecliningTheInstallQuestionDownloadsNothing) {
    const std::string installer = "#!/bin/sh\nexit 0\n";
    Publish(installer, installer, kAppImage);
    MakeWindow();
    CheckOnline();
    // Answer 2 rejects the question; the server then counts zero requests for the installer, so
    // declining stops the run before any download.
    Run(
        [&] {
            window_->ClickItem(items::kRows[0]);
            window_->ClickItem(items::kUpdate);
        },
        2);
    EXPECT_EQ(boxes_, 1);
    EXPECT_EQ(server_.Requests(kFolder + kAppImage), 0);
}

TEST_F(UpdateOnlineWindowTest, TamperedInstallerIsRefusedAndNeverRun) {
    TempDir marks;
    ::setenv("Z472_TEST_MARKER", marks.file("ran").c_str(), 1);
    const std::string installer = "#!/bin/sh\necho ran > \"$Z472_TEST_MARKER\"\n";
    std::string tampered = installer;
    // One byte of the served copy differs from the bytes the manifest was made from, while the
    // manifest and its signature stay valid.
    tampered[3] = 'X';
    Publish(installer, tampered, kAppImage);
    MakeWindow();
    CheckOnline();
    std::string state;
    QString reason;
    Run([&] {
        window_->ClickItem(items::kRows[0]);
        window_->ClickItem(items::kUpdate);
        state = Text(items::kCaptionState);
        reason = window_->LastStatusDetail();
    });
    // The download is reported as failed, the detail names SHA-256, the installer result stays 0
    // and the marker file never appears, so the check comes before anything is started.
    EXPECT_EQ(state, "Data download failed!");
    EXPECT_TRUE(reason.contains("SHA-256")) << reason.toStdString();
    EXPECT_EQ(window_->LastInstallerResult(), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(marks.file("ran"))));
}

}  // namespace
}  // namespace z472::update

namespace z472::update {
namespace {

// With nothing published each request fails, so the check ends as a Network refusal, arms a retry
// timer of 10000 ms and reports 0 pending updates.
TEST_F(UpdateOnlineWindowTest, UnreachableServerIsTriedAgainThreeTimes) {
    MakeWindow();  // nothing published: every request fails
    ASSERT_TRUE(window_->CheckNewVersion());
    ASSERT_TRUE(WaitFor([&] { return !window_->Online().Checking; }, 10000));
    EXPECT_EQ(window_->Online().LastRefusal(), UpdateRefusal::Network);
    EXPECT_TRUE(window_->RetryTimer()->isActive());
    EXPECT_EQ(window_->RetryTimer()->interval(), 10000);
    EXPECT_EQ(pending_, 0);
    window_->RetryTimer()->setInterval(1);  // the test does not wait the 10 s
    window_->RetryTimer()->start();
    // Waits until the retries are spent: RetryAttempts back at 0, no check running and the timer
    // stopped.
    ASSERT_TRUE(WaitFor(
        [&] {
            return window_->RetryAttempts() == 0 && !window_->Online().Checking &&
                   !window_->RetryTimer()->isActive();
        },
        10000));
    EXPECT_EQ(server_.Requests(kFolder + "latest.manifest"), 4);  // the first and three more
}

// A .deb goes through the given pkexec path running apt-get install -y on the file; an AppImage is
// itself the program, its path with the space kept whole and no arguments; other names and
// relative paths give no command.
TEST(InstallerCommand, PackageThroughPkexecAptGetAppImageDirectlyNothingElse) {
    const auto deb =
        InstallerCommandFor("/tmp/z-1/brimvale-z472_1.1.0_amd64.deb", "/usr/bin/pkexec");
    ASSERT_TRUE(deb);
    EXPECT_EQ(deb->program, "/usr/bin/pkexec");
    EXPECT_EQ(deb->arguments, (QStringList{"/usr/bin/apt-get", "install", "-y",
                                           "/tmp/z-1/brimvale-z472_1.1.0_amd64.deb"}));
    const auto app = InstallerCommandFor("/tmp/z-1/a b.AppImage", "/usr/bin/pkexec");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->program, "/tmp/z-1/a b.AppImage");
    EXPECT_TRUE(app->arguments.isEmpty());
    EXPECT_FALSE(InstallerCommandFor("/tmp/z-1/setup.exe", "/usr/bin/pkexec"));
    EXPECT_FALSE(InstallerCommandFor("relative.deb", "/usr/bin/pkexec"));
}

}  // namespace
}  // namespace z472::update
