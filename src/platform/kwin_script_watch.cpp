#include "platform/kwin_script_watch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QFileInfo>
#include <climits>

#include "platform/desktop_dbus_names.h"

namespace z472 {

namespace dn = desktop_dbus;

namespace {

QDBusMessage ScriptingCall(const char* method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(dn::kKWinService, dn::kKWinScriptingPath,
                                                       dn::kKWinScriptingInterface, method);
    call.setArguments(arguments);
    return call;
}

// A process id as the script sends it: 1 to 10 decimal digits, nothing else.
bool ParsePid(const QString& text, qint64* pid) {
    if (text.isEmpty() || text.size() > 10) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    *pid = text.toLongLong();
    return *pid <= INT_MAX;
}

}  // namespace

bool KWinScriptWatch::Available(const QDBusConnection& bus, std::string* why) {
    if (!bus.isConnected()) {
        if (why) *why = "no session bus";
        return false;
    }
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(dn::kKWinService);
    if (registered.isValid() && registered.value()) return true;
    if (why) *why = "KWin is not running (no org.kde.KWin on the session bus)";
    return false;
}

KWinScriptWatch::KWinScriptWatch(Options options, QObject* parent)
    : ProbedProgramWatch(parent), options_(std::move(options)) {
    silence_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("KWin did not run the window script (no call within %1 s)")
                 .arg(options_.silenceMs / 1000.0));
    });
}

KWinScriptWatch::~KWinScriptWatch() {
    if (isActive()) stopWatching();
}

QString KWinScriptWatch::modeText() const {
    return QStringLiteral(
        "Linked programs are recognised when their window becomes active (KWin script)");
}

bool KWinScriptWatch::startWatching() {
    markStarting();
    lastPid_ = 0;
    ++generation_;
    if (!QFileInfo(options_.scriptPath).isFile())
        return refuse(QStringLiteral("the KWin script is missing: %1").arg(options_.scriptPath));
    if (!options_.bus.isConnected()) return refuse(QStringLiteral("no session bus"));
    const QDBusReply<QString> owner = options_.bus.interface()->serviceOwner(dn::kKWinService);
    if (!owner.isValid() || owner.value().isEmpty())
        return refuse(QStringLiteral("KWin is not running (no org.kde.KWin on the session bus)"));
    kwinOwner_ = owner.value();
    if (!options_.bus.registerService(dn::kProgramService)) {
        kwinOwner_.clear();
        return refuse(QStringLiteral("another program owns the name %1 on the session bus")
                          .arg(dn::kProgramService));
    }
    ownsService_ = true;
    if (!options_.bus.registerObject(dn::kActiveWindowPath, this,
                                     QDBusConnection::ExportScriptableSlots)) {
        releaseBus();
        return refuse(QStringLiteral("cannot export %1 on the session bus")
                          .arg(dn::kActiveWindowPath));
    }

    // A copy left loaded by a run that crashed would keep the name taken; the bus delivers
    // both calls in order, so the unload is done before the load.
    options_.bus.send(ScriptingCall("unloadScript", {QString(dn::kKWinScriptPlugin)}));
    const int generation = generation_;
    auto* load = new QDBusPendingCallWatcher(
        options_.bus.asyncCall(ScriptingCall("loadScript", {options_.scriptPath,
                                                            QString(dn::kKWinScriptPlugin)}),
                               options_.silenceMs),
        this);
    connect(load, &QDBusPendingCallWatcher::finished, this, [this, load, generation] {
        load->deleteLater();
        if (generation != generation_) return;
        const QDBusReply<int> id = *load;
        if (!id.isValid())
            fail(QStringLiteral("KWin did not load the window script: %1").arg(id.error().message()));
        else if (id.value() < 0)
            fail(QStringLiteral("KWin refused the window script %1").arg(options_.scriptPath));
        else
            runLoadedScript(id.value(), true);
    });
    silence_.start(options_.silenceMs);
    return true;
}

// KWin 6 exports a loaded script as /Scripting/Script<id>, KWin 5 as /<id>.
void KWinScriptWatch::runLoadedScript(int id, bool kwin6Path) {
    const QString path = kwin6Path ? QStringLiteral("/Scripting/Script%1").arg(id)
                                   : QStringLiteral("/%1").arg(id);
    const QDBusMessage call = QDBusMessage::createMethodCall(dn::kKWinService, path,
                                                             dn::kKWinScriptInterface, "run");
    const int generation = generation_;
    auto* run = new QDBusPendingCallWatcher(options_.bus.asyncCall(call, options_.silenceMs), this);
    connect(run, &QDBusPendingCallWatcher::finished, this, [this, run, id, kwin6Path, generation] {
        run->deleteLater();
        if (generation != generation_ || !run->isError()) return;
        if (kwin6Path)
            runLoadedScript(id, false);
        else
            fail(QStringLiteral("KWin did not run the window script: %1")
                     .arg(run->error().message()));
    });
}

void KWinScriptWatch::WindowActivated(const QString& pid) {
    if (!calledFromDBus()) return;
    if (!isActive() || kwinOwner_.isEmpty() || message().service() != kwinOwner_) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("only KWin reports windows here"));
        return;
    }
    qint64 value = 0;
    if (!ParsePid(pid, &value)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("not a process id"));
        return;
    }
    silence_.stop();
    markConfirmed();
    // Focus moving between windows of one program is one report, as in the other focus modes.
    if (value <= 0 || value == lastPid_) return;
    lastPid_ = value;
    reportProcess(static_cast<pid_t>(value));
}

void KWinScriptWatch::stopWatching() {
    silence_.stop();
    ++generation_;
    if (!kwinOwner_.isEmpty())
        options_.bus.send(ScriptingCall("unloadScript", {QString(dn::kKWinScriptPlugin)}));
    releaseBus();
}

void KWinScriptWatch::releaseBus() {
    options_.bus.unregisterObject(dn::kActiveWindowPath);
    if (ownsService_) options_.bus.unregisterService(dn::kProgramService);
    ownsService_ = false;
    kwinOwner_.clear();
}

}  // namespace z472
