/*
 * Follows which window has the focus in GNOME Shell through the program's extension, and explains
 * a missing answer by asking GNOME Shell for the extension's state. startWatching subscribes to
 * FocusChanged, then asks FocusedWindowPid asynchronously. An answer confirms the watch and
 * reports the pid; an error leads to askExtensionStatus, which asks GetExtensionInfo and fails the
 * watch with a sentence from GnomeExtensionStatusText. generation_ is bumped on each start and
 * stop; each asynchronous reply carries the value it was sent under and is dropped when that no
 * longer matches. QueryGnomeExtensionStatus does the same status lookup, blocking, for the command
 * line.
 */
#include "platform/gnome_shell_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QFileInfo>
#include <QVariantMap>

#include "platform/desktop_dbus_names.h"
#include "platform/gnome_extension_install.h"

namespace z472 {

namespace dn = desktop_dbus;

namespace {

// The extension's own method: the focused window's pid, or an error when no extension answers.
QDBusMessage FocusedWindowPidCall() {
    return QDBusMessage::createMethodCall(dn::kGnomeShellService, dn::kGnomeFocusPath,
                                          dn::kGnomeFocusInterface, "FocusedWindowPid");
}

// GNOME Shell's Extensions interface, asked about this program's uuid; the reply map is read for
// "state" and, for a failed extension, "error".
QDBusMessage ExtensionInfoCall() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        dn::kGnomeShellService, dn::kGnomeShellPath, dn::kGnomeExtensionsInterface,
        "GetExtensionInfo");
    call << QString(dn::kGnomeExtensionUuid);
    return call;
}

GnomeExtensionStatus StatusFromInfo(const QVariantMap& info, QString* detail) {
    const auto state = info.constFind(QStringLiteral("state"));
    // A map without "state" counts as an extension GNOME Shell does not know, that is Absent.
    GnomeExtensionStatus status = GnomeExtensionStatusFromState(
        state != info.constEnd(), state != info.constEnd() ? state->toDouble() : 0);
    // GNOME Shell reads the extension folders when it starts: files installed since are
    // unknown to it until the next login.
    if (status == GnomeExtensionStatus::Absent &&
        QFileInfo(UserGnomeExtensionsFolder() + dn::kGnomeExtensionUuid + "/metadata.json").isFile())
        status = GnomeExtensionStatus::NotLoaded;
    // `detail` is written only for Failed; for every other status it is left as it was.
    if (detail && status == GnomeExtensionStatus::Failed)
        *detail = info.value(QStringLiteral("error")).toString();
    return status;
}

}  // namespace

// The double is truncated to int, so 1.0 gives Running; 5, 8 and any number not listed give
// Unknown.
GnomeExtensionStatus GnomeExtensionStatusFromState(bool known, double state) {
    if (!known) return GnomeExtensionStatus::Absent;
    // GNOME Shell's ExtensionState: 1 enabled/active, 2 disabled/inactive, 3 error,
    // 4 out of date, 5 downloading, 6 initialized (installed, never enabled),
    // 7 deactivating, 8 activating (GNOME 45+), 99 uninstalled.
    switch (static_cast<int>(state)) {
        case 1: return GnomeExtensionStatus::Running;
        case 2:
        case 6:
        case 7: return GnomeExtensionStatus::Disabled;
        case 3: return GnomeExtensionStatus::Failed;
        case 4: return GnomeExtensionStatus::OutOfDate;
        case 99: return GnomeExtensionStatus::Absent;
        default: return GnomeExtensionStatus::Unknown;
    }
}

QString GnomeExtensionStatusText(GnomeExtensionStatus status, const QString& detail) {
    const QString uuid = QString(dn::kGnomeExtensionUuid);
    switch (status) {
        case GnomeExtensionStatus::NoShell: return QStringLiteral("GNOME Shell is not running");
        case GnomeExtensionStatus::Absent:
            return QStringLiteral("the GNOME Shell extension %1 is not installed (to install "
                                  "it: z472ctl gnome-extension install)")
                .arg(uuid);
        case GnomeExtensionStatus::NotLoaded:
            return QStringLiteral("the GNOME Shell extension %1 is installed; GNOME Shell loads it "
                                  "at the next login (log out and back in)")
                .arg(uuid);
        case GnomeExtensionStatus::Disabled:
            return QStringLiteral("the GNOME Shell extension %1 is installed but disabled (to "
                                  "enable it: z472ctl gnome-extension install)")
                .arg(uuid);
        case GnomeExtensionStatus::Failed:
            return QStringLiteral("the GNOME Shell extension %1 failed in GNOME Shell%2")
                .arg(uuid, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        case GnomeExtensionStatus::OutOfDate:
            return QStringLiteral("the GNOME Shell extension %1 does not support this version "
                                  "of GNOME Shell")
                .arg(uuid);
        // Here GNOME reports the extension active, yet its method did not answer; `detail` carries
        // that call's error.
        case GnomeExtensionStatus::Running:
            return QStringLiteral("the GNOME Shell extension %1 runs but did not answer%2")
                .arg(uuid, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
        case GnomeExtensionStatus::Unknown: break;
    }
    // Unknown ends up here, with any detail appended after ": ".
    return QStringLiteral("the GNOME Shell extension %1 is in an unknown state%2")
        .arg(uuid, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
}

GnomeExtensionStatus QueryGnomeExtensionStatus(const QDBusConnection& bus, int timeoutMs,
                                               QString* detail) {
    // The bus is checked first, so a missing shell gives NoShell instead of a call that waits for
    // its timeout.
    if (!GnomeShellWatch::Available(bus)) return GnomeExtensionStatus::NoShell;
    const QDBusReply<QVariantMap> info = bus.call(ExtensionInfoCall(), QDBus::Block, timeoutMs);
    if (!info.isValid()) {
        if (detail) *detail = info.error().message();
        return GnomeExtensionStatus::Unknown;
    }
    return StatusFromInfo(info.value(), detail);
}

bool GnomeShellWatch::Available(const QDBusConnection& bus, std::string* why) {
    if (!bus.isConnected()) {
        if (why) *why = "no session bus";
        return false;
    }
    // A question to the bus daemon only; an invalid reply counts as not running.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(dn::kGnomeShellService);
    if (registered.isValid() && registered.value()) return true;
    if (why) *why = "GNOME Shell is not running (no org.gnome.Shell on the session bus)";
    return false;
}

GnomeShellWatch::GnomeShellWatch(Options options, QObject* parent)
    : ProbedProgramWatch(parent), options_(std::move(options)) {}

GnomeShellWatch::~GnomeShellWatch() {
    // Stops a still-active watch, which drops the FocusChanged subscription and makes pending
    // replies stale.
    if (isActive()) stopWatching();
}

QString GnomeShellWatch::modeText() const {
    return QStringLiteral(
        "Linked programs are recognised when their window gets the focus (GNOME Shell "
        "extension)");
}

bool GnomeShellWatch::startWatching() {
    markStarting();
    // Replies still in flight from an earlier start now carry an older generation and are ignored.
    ++generation_;
    // Reset so that extensionStatus reads Unknown until this start has answered or failed.
    status_ = GnomeExtensionStatus::Unknown;
    if (!Available(options_.bus)) {
        status_ = GnomeExtensionStatus::NoShell;
        return refuse(GnomeExtensionStatusText(status_));
    }
    // Subscribed before the first question, so no change between the two is lost.
    subscribed_ = options_.bus.connect(dn::kGnomeShellService, dn::kGnomeFocusPath,
                                       dn::kGnomeFocusInterface, "FocusChanged", this,
                                       SLOT(onFocusChanged(int)));
    if (!subscribed_) return refuse(QStringLiteral("cannot subscribe to GNOME Shell's signal"));

    // Copied into the lambda and compared with generation_ when the reply arrives.
    const int generation = generation_;
    auto* ask = new QDBusPendingCallWatcher(
        options_.bus.asyncCall(FocusedWindowPidCall(), options_.answerMs), this);
    connect(ask, &QDBusPendingCallWatcher::finished, this, [this, ask, generation] {
        // deleteLater, not delete, because the watcher is still emitting finished.
        ask->deleteLater();
        if (generation != generation_) return;
        // An error, a timeout after answerMs or a reply that is not an int all make this invalid.
        const QDBusReply<int> pid = *ask;
        if (!pid.isValid()) {
            askExtensionStatus(pid.error().message());
            return;
        }
        status_ = GnomeExtensionStatus::Running;
        markConfirmed();
        // A pid of 0 or less still confirms the watch but reports no process.
        if (pid.value() > 0) reportProcess(static_cast<pid_t>(pid.value()));
    });
    return true;
}

// The extension did not answer: GNOME Shell says why (not installed, disabled, failed).
void GnomeShellWatch::askExtensionStatus(const QString& callError) {
    const int generation = generation_;
    auto* ask = new QDBusPendingCallWatcher(
        options_.bus.asyncCall(ExtensionInfoCall(), options_.answerMs), this);
    connect(ask, &QDBusPendingCallWatcher::finished, this, [this, ask, generation, callError] {
        ask->deleteLater();
        if (generation != generation_) return;
        const QDBusReply<QVariantMap> info = *ask;
        QString detail;
        // An invalid GetExtensionInfo reply leaves the status Unknown.
        status_ = info.isValid() ? StatusFromInfo(info.value(), &detail)
                                 : GnomeExtensionStatus::Unknown;
        // For Running (active, yet silent) and Unknown, GNOME's answer gives no error text, so the
        // focus call's error is shown instead.
        if (status_ == GnomeExtensionStatus::Running || status_ == GnomeExtensionStatus::Unknown)
            detail = callError;
        // This path never confirms: the start ends as failed with a sentence the window can show.
        fail(GnomeExtensionStatusText(status_, detail));
    });
}

void GnomeShellWatch::onFocusChanged(int pid) {
    // Signals that arrive while the watch is not active are ignored.
    if (!isActive()) return;
    if (pid > 0) reportProcess(static_cast<pid_t>(pid));
}

void GnomeShellWatch::stopWatching() {
    // Invalidates any reply still pending from the current start.
    ++generation_;
    disconnectSignal();
}

void GnomeShellWatch::disconnectSignal() {
    // Makes a stop after a start refused before subscribing, or a second stop, do nothing.
    if (!subscribed_) return;
    options_.bus.disconnect(dn::kGnomeShellService, dn::kGnomeFocusPath, dn::kGnomeFocusInterface,
                            "FocusChanged", this, SLOT(onFocusChanged(int)));
    subscribed_ = false;
}

}  // namespace z472
