// Typing texts on Wayland through the desktop's RemoteDesktop portal
// (org.freedesktop.portal.RemoteDesktop): a session with the keyboard only, in which each
// character is the press and release of its keysym (NotifyKeyboardKeysym; the compositor
// finds the key).
//
// The desktop asks the user once whether the program may type into other programs. The
// consent is kept ("persist until revoked", persist_mode 2): the portal then gives a restore
// token, stored in the configuration folder (mode 0600, saved atomically), and the next
// session of a later run starts with it without a dialog. A token is good for one session:
// each start gives a new one, which replaces the stored one. Before a start without a token
// (when the desktop will ask) consentExplanation() is emitted, so the window can say what
// the dialog is about; with `explainFirst` the desktop is asked only after the window's
// answer (explanationAnswered), so the user reads why before the desktop's dialog comes up.
// A refused dialog, or an explanation declined, is remembered for this run: nothing more is
// asked and typeText() says why until the program starts again.
//
// Every call is asynchronous; texts typed while the session starts wait for it.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/text_typer.h"

namespace z472 {

class PortalTextTyper final : public QObject, public TextTyper {
    Q_OBJECT

public:
    struct Options {
        QDBusConnection bus = QDBusConnection::sessionBus();
        std::string tokenPath;  // the restore token's file (configuration folder)
        // Wait for explanationAnswered() after consentExplanation() before asking the desktop.
        bool explainFirst = false;
    };

    // Whether the desktop portal runs or the bus can start it (a question to the bus only;
    // nothing is started, no session, no dialog).
    static bool Available(const QDBusConnection& bus, std::string* why = nullptr);
    // The file name of the restore token in the configuration folder.
    static const char* TokenFileName();
    // What the window shows before the desktop asks (English): the question's reason, and a
    // second, smaller line on what is asked for and for how long.
    static QString ConsentText();
    static QString ConsentDetail();

    explicit PortalTextTyper(Options options, QObject* parent = nullptr);
    ~PortalTextTyper() override;

    [[nodiscard]] bool typeText(std::u16string_view text, std::string* why) override;
    bool busy() const override { return !pending_.empty(); }

    // Why typing is off for this run (empty while it is not).
    const QString& failure() const { return failure_; }
    bool sessionStarted() const { return state_ == State::Ready; }
    // Whether the explanation is out and its answer awaited (explainFirst only).
    bool awaitingExplanationAnswer() const { return state_ == State::Explaining; }
    // The user's answer to the explanation: go on and let the desktop ask, or type nothing
    // for this run. Ignored unless an answer is awaited.
    void explanationAnswered(bool proceed);

signals:
    // The desktop is about to ask the user for consent (no stored token).
    void consentExplanation(const QString& text);
    // The session could not be started: the desktop refused, or the portal failed.
    void failed(const QString& why);
    // Every queued character has been sent.
    void finished();

private slots:
    void onResponse(uint code, const QVariantMap& results);
    void onSessionClosed();

private:
    enum class State { Idle, Explaining, Creating, Selecting, Starting, Ready, Failed };
    void startSession();
    void createSession();
    void request(const char* method, QVariantList arguments, QVariantMap options, State next);
    void sendPending();
    void fail(const QString& why);
    void closeSession();
    QString storedToken() const;
    void storeToken(const QString& token);

    Options options_;
    State state_ = State::Idle;
    QString session_;       // the session's object path
    QString requestPath_;   // the request whose Response is awaited
    std::deque<std::uint32_t> pending_;
    QString failure_;
    int serial_ = 0;
};

// The portal as a typer factory: opens in a KDE Plasma or GNOME Wayland session whose bus
// has (or can start) the desktop portal. Put before XTest, which reaches only XWayland
// programs there. `tokenPath` is the restore
// token's file (configuration folder + TokenFileName()).
// `explainFirst` as in the options: the window answers the explanation before the desktop asks.
TextTyperFactory PortalTextTyperFactory(std::string tokenPath, bool explainFirst = false);

}  // namespace z472
