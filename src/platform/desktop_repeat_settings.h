// The desktop's own stored keyboard repeat setting, written when a profile's repeat values
// are applied for good. The X server forgets a rate set over XKB at the end of the session,
// and desktops re-apply their own stored rate at login (GNOME also whenever its setting
// changes), so a lasting change has to go where the desktop keeps it:
//   GNOME: org.gnome.desktop.peripherals.keyboard "delay" and "repeat-interval" (uint32 ms)
//          and "repeat", through the gsettings program (run directly, never through a shell);
//   KDE:   kcminputrc [Keyboard] "RepeatDelay" (ms) and "RepeatRate" (characters per second).
// No other desktop is written.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QProcessEnvironment>
#include <QString>

class QProcess;
class QTimer;

namespace z472 {

enum class RepeatDesktop { None, Gnome, Kde };

// The desktop whose setting is written: the running session's, and only that one (writing
// GNOME's setting outside GNOME only makes dconf complain, and KDE's file means nothing
// elsewhere). The session is named by $XDG_CURRENT_DESKTOP (a ':'-separated list, first known
// entry wins, case ignored: an entry "KDE" is KDE, an entry containing "GNOME" is GNOME), or
// when that is empty by $DESKTOP_SESSION (containing "gnome": GNOME; containing "plasma" or
// "kde": KDE). GNOME keeps its settings in dconf, which stores only through the session bus:
// without `sessionBus` nothing is written there. Any other desktop is left alone.
RepeatDesktop DetectRepeatDesktop(std::string_view currentDesktop, std::string_view desktopSession,
                                  bool sessionBus);

// Whether this session has a D-Bus session bus to reach: $DBUS_SESSION_BUS_ADDRESS (a
// "unix:path=" address only when that socket exists), else $XDG_RUNTIME_DIR/bus.
bool SessionBusReachable();

// The user's configuration folder with a trailing '/': $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config/. Empty when neither is known.
std::string UserConfigFolder();

// Writes the given values into kcminputrc's [Keyboard] group, keeping every other line:
// "RepeatDelay" in milliseconds and "RepeatRate" in characters per second with two decimals
// (KDE turns it back into the same interval). A "KeyRepeat" of "nothing" (repeat off) or an
// unknown word becomes "repeat"; "repeat", "accent" (Plasma 6's accent menu, which still
// repeats) and a missing key are kept. A missing file is created; a file that exists but
// cannot be read is never replaced (it would lose the user's other settings). The save is
// atomic. False with the reason otherwise. `changed` (when given) tells whether the file was
// written (false when it already said so).
[[nodiscard]] bool WriteKdeRepeatSettings(const std::string& kcminputrc, std::optional<int> delayMs,
                                          std::optional<float> rateCps, std::string* why,
                                          bool* changed = nullptr);

// The keys of `schema` in the output of "gsettings list-recursively": lines "SCHEMA KEY VALUE",
// VALUE as "gsettings get" prints it (its words joined by single spaces). Other lines are
// skipped; a key listed twice keeps its last value.
std::map<QString, QString> GsettingsSchemaValues(const QString& output, const QString& schema);

// Stores repeat indexes as the detected desktop's setting, only where the desktop holds
// another value. KDE's file is written at once, and not at all when it already says so.
// GNOME's gsettings runs are queued and run later, one after the other on the event loop (two
// at once could lose a key in gsettings' keyfile back end), each bounded by a time limit: a
// batch starts gsettingsDelayMs after the first store asked for (never on the way to the
// window's first paint), reads the keyboard keys once, drops the writes the desktop already
// has, and reads every value back after it is set (gsettings can exit with 0 without storing
// anything); what became of the written keys is reported through gsettingsFinished() and a
// warning line on failure.
class DesktopRepeatSettings : public QObject {
    Q_OBJECT
public:
    struct Options {
        RepeatDesktop desktop = RepeatDesktop::None;
        std::string configFolder;  // where kcminputrc is, trailing '/'
        QString gsettings;         // the gsettings program; empty when it is not installed
        QProcessEnvironment gsettingsEnvironment = QProcessEnvironment::systemEnvironment();
        int gsettingsTimeoutMs = 5000;
        // The stored setting serves the next login and native Wayland programs (X programs
        // get the session value at once), so it can wait until the program has started.
        int gsettingsDelayMs = 3000;
    };

    // The options for this session: the detected desktop, UserConfigFolder(), gsettings
    // from $PATH.
    static Options OptionsFromEnvironment();

    explicit DesktopRepeatSettings(Options options, QObject* parent = nullptr);
    // Runs what is still queued (each run bounded by the time limit), so that a command
    // that applies a profile and exits at once still stores it.
    ~DesktopRepeatSettings() override;

    RepeatDesktop desktop() const { return options_.desktop; }

    // Stores a delay (speed) index, with key repeat turned on. True when it was written (KDE),
    // queued (GNOME) or there is no known desktop to write; false with the reason for an
    // index out of range, a file that cannot be written, or GNOME without gsettings.
    [[nodiscard]] bool storeDelay(int delay, std::string* why = nullptr);
    [[nodiscard]] bool storeSpeed(int speed, std::string* why = nullptr);

    // Whether gsettings runs are queued or running.
    bool busy() const;

signals:
    // After each gsettings write: the key, and an empty reason on success. A key the desktop
    // already holds is not written and not reported.
    void gsettingsFinished(const QString& key, bool ok, const QString& why);
    // The last queued gsettings run has finished.
    void idle();

private:
    struct Write {
        QString key;
        QString value;
    };
    bool storeKde(std::optional<int> delayMs, std::optional<float> rateCps, std::string* why);
    bool queueGnome(const QString& key, const QString& value, std::string* why);
    static QStringList setArguments(const Write& write);
    static QStringList getArguments(const Write& write);
    static QStringList readArguments();
    // The keys gsettings listed (list-recursively output) into known_.
    void takeKnownValues(const QString& output);
    // Drops the queued writes whose value the desktop already holds.
    void dropKnownWrites();
    // Each batch begins with one read of the keyboard keys; each write is a "set" and a
    // "get" that checks what was stored.
    void startNext();
    void launch(const QStringList& arguments);
    void stepEnded(QString failure, const QString& output);
    // One run without the event loop (for the destructor); the failure or an empty text.
    // `hung` is set when it had to be killed after the time limit.
    QString runNow(const QStringList& arguments, QString* output, bool* hung) const;
    // The reason a finished run failed, or an empty text when it succeeded.
    static QString RunFailure(QProcess& process);
    static QString ReadBackFailure(const Write& write, const QString& output);

    Options options_;
    std::deque<Write> queue_;
    QProcess* running_ = nullptr;
    Write runningWrite_;
    enum class Step { Read, Set, Verify };
    Step step_ = Step::Set;
    // The keyboard keys as the desktop holds them, read at the start of the current batch
    // and updated by its checked writes; forgotten when the batch ends (the user may change
    // them in the desktop's own settings meanwhile).
    bool batchRead_ = false;
    std::map<QString, QString> known_;
    QTimer* timeLimit_ = nullptr;
    QTimer* startDelay_ = nullptr;
};

}  // namespace z472
