/*
 * Types text on Wayland through the desktop portal's RemoteDesktop interface, driven by a state
 * machine over asynchronous D-Bus calls. typeText queues keysyms, and from Idle startSession
 * either waits for the window's answer to the explanation or goes straight to CreateSession. Each
 * portal call goes through request(), and onResponse moves the state from Creating to Selecting to
 * Starting to Ready, where the queue is sent as key presses and releases. Any refusal or error
 * goes through fail().
 */
#include "platform/portal_text_typer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>

#include "core/file_io.h"
#include "core/typed_text.h"
#include "platform/session_bus.h"

namespace z472 {

namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kRemoteDesktop[] = "org.freedesktop.portal.RemoteDesktop";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kSessionInterface[] = "org.freedesktop.portal.Session";
constexpr uint kDeviceKeyboard = 1;
constexpr uint kPersistUntilRevoked = 2;
constexpr std::size_t kMaxTokenBytes = 4096;

// Builds a RemoteDesktop method call on the portal's desktop object; the arguments are passed in
// order, and request() always appends the options map last.
QDBusMessage PortalCall(const char* method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRemoteDesktop, method);
    call.setArguments(arguments);
    return call;
}

// The portal's request object for `token`: .../request/SENDER/TOKEN, SENDER the caller's
// unique name without ':' and with '.' as '_' (documented by xdg-desktop-portal, so the
// Response can be subscribed to before the call and cannot be missed).
QString RequestPath(const QDBusConnection& bus, const QString& token) {
    // Example: the unique name ':1.42' loses its colon and becomes '1_42', so token 'z472_3' gives
    // .../request/1_42/z472_3.
    QString sender = bus.baseService();
    sender.remove(0, 1).replace('.', '_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

}  // namespace

// The bus is asked first whether the portal runs now, then whether it could be started. Invalid
// replies count as no.
bool PortalTextTyper::Available(const QDBusConnection& bus, std::string* why) {
    if (!bus.isConnected()) {
        if (why) *why = "no session bus";
        return false;
    }
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kPortalService);
    if (registered.isValid() && registered.value()) return true;
    // The portal is usually started by the bus on first use: asking for the list of such
    // names starts nothing.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    if (activatable.isValid() && activatable.value().contains(QLatin1String(kPortalService))) return true;
    if (why) *why = "no desktop portal is installed (org.freedesktop.portal.Desktop)";
    return false;
}

const char* PortalTextTyper::TokenFileName() { return "remote-desktop-token"; }

QString PortalTextTyper::ConsentText() {
    return QStringLiteral(
        "To type the texts of your keys into other programs, this program needs the "
        "desktop's permission. The desktop asks you once now.");
}

QString PortalTextTyper::ConsentDetail() {
    return QStringLiteral(
        "Only the keyboard is asked for; the permission is kept until you revoke it in the "
        "desktop's settings.");
}

PortalTextTyper::PortalTextTyper(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

PortalTextTyper::~PortalTextTyper() { closeSession(); }

// A text that gives no keysyms succeeds without starting anything. Otherwise the keysyms are
// queued: Idle starts a session, Ready sends at once, and in the other waiting states the queue is
// sent when the Start response arrives.
bool PortalTextTyper::typeText(std::u16string_view text, std::string* why) {
    if (state_ == State::Failed) {
        if (why) *why = failure_.toStdString();
        return false;
    }
    const auto keysyms = KeysymsForText(text);
    if (keysyms.empty()) return true;
    pending_.insert(pending_.end(), keysyms.begin(), keysyms.end());
    if (state_ == State::Idle) startSession();
    else if (state_ == State::Ready) sendPending();
    return true;
}

void PortalTextTyper::startSession() {
    // The token file is read on each start. Without a token the desktop will show a dialog, so the
    // explanation goes out first; with explainFirst the typer stops in Explaining until
    // explanationAnswered, otherwise it asks the desktop at once.
    if (storedToken().isEmpty()) {
        if (options_.explainFirst) {
            state_ = State::Explaining;
            emit consentExplanation(ConsentText());
            return;
        }
        emit consentExplanation(ConsentText());
    }
    createSession();
}

void PortalTextTyper::explanationAnswered(bool proceed) {
    if (state_ != State::Explaining) return;
    if (!proceed) {
        fail(QStringLiteral("typing texts into other programs was declined; it stays off until "
                            "the program starts again"));
        return;
    }
    createSession();
}

void PortalTextTyper::createSession() {
    // serial_ also numbers the request tokens, so the first start gives session token
    // z472_session_1 and request token z472_2.
    QVariantMap options{{"session_handle_token", QStringLiteral("z472_session_%1").arg(++serial_)}};
    request("CreateSession", {}, options, State::Creating);
}

// A portal call answered later by a Response signal on its request object.
void PortalTextTyper::request(const char* method, QVariantList arguments, QVariantMap options,
                              State next) {
    // Only the newest request's Response reaches onResponse: the old subscription is dropped, and
    // the new one, along with the state, is set before the call is sent, so a fast answer cannot
    // arrive unheard.
    const QString token = QStringLiteral("z472_%1").arg(++serial_);
    options.insert(QStringLiteral("handle_token"), token);
    if (!requestPath_.isEmpty())
        options_.bus.disconnect(kPortalService, requestPath_, kRequestInterface, "Response", this,
                                SLOT(onResponse(uint, QVariantMap)));
    requestPath_ = RequestPath(options_.bus, token);
    // Only the portal's own connection can send this signal under its name.
    options_.bus.connect(kPortalService, requestPath_, kRequestInterface, "Response", this,
                         SLOT(onResponse(uint, QVariantMap)));
    state_ = next;
    arguments << options;
    auto* call = new QDBusPendingCallWatcher(options_.bus.asyncCall(PortalCall(method, arguments)), this);
    const QString name = QString::fromLatin1(method);
    // Only a failed call matters here; a successful reply is ignored, since the result comes with
    // the Response signal.
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, name] {
        call->deleteLater();
        if (call->isError())
            fail(QStringLiteral("the desktop portal failed (%1: %2)").arg(name, call->error().message()));
    });
}

void PortalTextTyper::onResponse(uint code, const QVariantMap& results) {
    // Code 1 is the portal's answer for a cancelled dialog; any other nonzero code is also a
    // failure, and both end typing for this object.
    if (code == 1) {
        fail(QStringLiteral("the desktop did not allow this program to type (the dialog was "
                            "cancelled); typing texts stays off until the program starts again"));
        return;
    }
    if (code != 0) {
        fail(QStringLiteral("the desktop portal could not start typing (answer %1)").arg(code));
        return;
    }
    // Each successful response moves one step: CreateSession's answer leads to SelectDevices, that
    // one to Start, and Start's to Ready; a response in any other state is ignored.
    switch (state_) {
        case State::Creating: {
            session_ = results.value(QStringLiteral("session_handle")).toString();
            if (session_.isEmpty()) {
                fail(QStringLiteral("the desktop portal gave no session"));
                return;
            }
            options_.bus.connect(kPortalService, session_, kSessionInterface, "Closed", this,
                                 SLOT(onSessionClosed()));
            QVariantMap select{{"types", kDeviceKeyboard}, {"persist_mode", kPersistUntilRevoked}};
            const QString token = storedToken();
            if (!token.isEmpty()) select.insert(QStringLiteral("restore_token"), token);
            request("SelectDevices", {QVariant::fromValue(QDBusObjectPath(session_))}, select,
                    State::Selecting);
            break;
        }
        case State::Selecting:
            request("Start", {QVariant::fromValue(QDBusObjectPath(session_)), QString()}, {},
                    State::Starting);
            break;
        case State::Starting: {
            // devices is a bit mask; without the keyboard bit nothing could be typed.
            if ((results.value(QStringLiteral("devices")).toUInt() & kDeviceKeyboard) == 0) {
                fail(QStringLiteral("the desktop allowed no keyboard to this program"));
                return;
            }
            // A token is good for one start: the new one replaces the stored one.
            const QString token = results.value(QStringLiteral("restore_token")).toString();
            if (!token.isEmpty()) storeToken(token);
            state_ = State::Ready;
            sendPending();
            break;
        }
        default: break;
    }
}

void PortalTextTyper::sendPending() {
    // Each keysym is sent as a press (1) and then a release (0), without waiting for replies, so
    // two characters make four calls.
    const QDBusObjectPath session(session_);
    while (!pending_.empty()) {
        const std::uint32_t keysym = pending_.front();
        pending_.pop_front();
        for (const uint state : {1u, 0u})
            options_.bus.send(PortalCall("NotifyKeyboardKeysym",
                                         {QVariant::fromValue(session), QVariantMap(),
                                          static_cast<int>(keysym), state}));
    }
    // finished is emitted even when the queue was already empty.
    emit finished();
}

void PortalTextTyper::onSessionClosed() {
    // The desktop ended the session (revoked, or it restarted): the next text starts another.
    options_.bus.disconnect(kPortalService, session_, kSessionInterface, "Closed", this,
                            SLOT(onSessionClosed()));
    session_.clear();
    // A failure stays as it is; otherwise the queue is kept, and the next typeText starts a new
    // session from Idle.
    if (state_ != State::Failed) state_ = State::Idle;
}

void PortalTextTyper::fail(const QString& why) {
    // The session is closed first, then the state becomes Failed; nothing here moves it out again,
    // so from now on typeText returns this reason. Queued keysyms are dropped.
    closeSession();
    state_ = State::Failed;
    failure_ = why;
    pending_.clear();
    emit failed(why);
}

void PortalTextTyper::closeSession() {
    if (session_.isEmpty()) return;
    // Close is sent without waiting for a reply; the Closed subscription is dropped right after,
    // so this object's own close does not reach onSessionClosed. Without a session it does
    // nothing.
    options_.bus.send(QDBusMessage::createMethodCall(kPortalService, session_, kSessionInterface,
                                                     "Close"));
    options_.bus.disconnect(kPortalService, session_, kSessionInterface, "Closed", this,
                            SLOT(onSessionClosed()));
    session_.clear();
}

QString PortalTextTyper::storedToken() const {
    const FileContents file = ReadFileLimited(options_.tokenPath, kMaxTokenBytes);
    // Any read status other than Ok counts as no token, so a dialog follows. trimmed() removes the
    // newline that storeToken writes.
    if (file.status != ReadStatus::Ok) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(file.bytes.data()),
                             static_cast<qsizetype>(file.bytes.size()))
        .trimmed();
}

// The token lets any program that reads it type without asking: the file is the user's
// alone (0600). It is created with that mode before the atomic save, which keeps the mode
// of the file it replaces.
void PortalTextTyper::storeToken(const QString& token) {
    // O_NOFOLLOW refuses a symbolic link at the path, and fchmod also narrows a file that already
    // existed with a wider mode. If open fails, the save is still tried.
    const int fd = ::open(options_.tokenPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    const QByteArray bytes = token.toUtf8() + '\n';
    std::string why;
    if (!SaveFileAtomic(options_.tokenPath,
                        ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                 static_cast<std::size_t>(bytes.size())),
                        &why))
        qWarning("z472: the desktop's typing permission could not be kept: %s", why.c_str());
}

// The factory's lambda returns nullptr with `why` unset outside a Wayland session of KWin or GNOME
// Shell, or without a named session bus; a missing portal sets `why`. On success it sets the
// choice's note.
TextTyperFactory PortalTextTyperFactory(std::string tokenPath, bool explainFirst) {
    return {"RemoteDesktop portal",
            [tokenPath, explainFirst](const DesktopSession& session, std::string* why,
                        BackendChoice* choice) -> std::unique_ptr<TextTyper> {
                // KDE's and GNOME's portals implement RemoteDesktop; wlroots compositors' portal
                // does not (they have the virtual keyboard instead).
                const bool remoteDesktopPortal = session.compositor == Compositor::KWin ||
                                                 session.compositor == Compositor::GnomeShell;
                if (!session.wayland() || !remoteDesktopPortal || !SessionBusNamed()) return nullptr;
                const QDBusConnection bus = QDBusConnection::sessionBus();
                if (!PortalTextTyper::Available(bus, why)) return nullptr;
                choice->note = "the desktop asks once whether this program may type";
                return std::make_unique<PortalTextTyper>(
                    PortalTextTyper::Options{bus, tokenPath, explainFirst});
            }};
}

}  // namespace z472
