#include "platform/wtype_text_typer.h"

#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "core/typed_text.h"
#include "core/utf16.h"

namespace z472 {

namespace {

// A text still being typed after this long per character has hung (wtype waits for the
// compositor, which may be gone); it is ended.
constexpr int kMsPerCharacterLimit = 200;
constexpr int kMinimumLimitMs = 5000;

}  // namespace

std::string FindWtype() {
    return QStandardPaths::findExecutable(QStringLiteral("wtype")).toStdString();
}

std::string WtypeTextTyper::TextToType(std::u16string_view text) {
    std::string out;
    for (std::uint32_t keysym : KeysymsForText(text)) AppendUtf8(out, CharacterOfKeysym(keysym));
    return out;
}

WtypeTextTyper::WtypeTextTyper(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

WtypeTextTyper::~WtypeTextTyper() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(2000);
    }
}

bool WtypeTextTyper::typeText(std::u16string_view text, std::string* /*why*/) {
    std::string utf8 = TextToType(text);
    if (utf8.empty()) return true;  // nothing typeable: done at once
    pending_.push_back(std::move(utf8));
    if (!running_) QTimer::singleShot(0, this, [this] { startNext(); });
    return true;
}

void WtypeTextTyper::startNext() {
    if (running_) return;
    if (pending_.empty()) {
        emit finished();
        return;
    }
    const std::string text = std::move(pending_.front());
    pending_.pop_front();
    if (!process_) {
        process_ = new QProcess(this);
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->setStandardOutputFile(QProcess::nullDevice());
        connect(process_, &QProcess::finished, this, &WtypeTextTyper::processEnded);
        connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            qWarning("z472: cannot type the text: %s cannot be started", options_.program.c_str());
            running_ = false;
            pending_.clear();
            emit finished();
        });
    }
    running_ = true;
    // wtype sends its keymap when it connects; the compositor hands it to the focused program
    // with the first key, and a program still switching keymaps can drop the first keys
    // (seen under sway: "--help" arrived as "-help" or "lp"). A short pause between the
    // keymap and the first key lets it arrive.
    process_->start(
        QString::fromStdString(options_.program),
        {QStringLiteral("-d"), QString::number(options_.keyDelayMs), QStringLiteral("-s"),
         QString::number(options_.keymapPauseMs), QStringLiteral("-")});
    process_->write(text.data(), static_cast<qint64>(text.size()));
    process_->closeWriteChannel();
    const int limit =
        std::max(kMinimumLimitMs, static_cast<int>(text.size()) * kMsPerCharacterLimit);
    // Only this run is ended: the process object is reused for the next text.
    const int run = ++runs_;
    QTimer::singleShot(limit, process_, [this, run] {
        if (run == runs_ && process_->state() != QProcess::NotRunning) process_->kill();
    });
}

void WtypeTextTyper::processEnded(int exitCode, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || exitCode != 0)
        qWarning("z472: %s could not type the text (exit %d)", options_.program.c_str(), exitCode);
    running_ = false;
    startNext();
}

}  // namespace z472
