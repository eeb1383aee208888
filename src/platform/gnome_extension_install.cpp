/*
 * Installs and enables the program's GNOME Shell extension from the command line, with every step
 * blocking. The shell's major version, read over D-Bus, selects which form of the extension to
 * copy. CopyGnomeExtension copies that form's two files into the user's extension folder.
 * EnableGnomeExtension first asks the running shell to enable it. When that fails, it appends the
 * uuid to org.gnome.shell enabled-extensions by running the gsettings program, and
 * AddToGSettingsStringList rewrites the printed list for that. Failures never throw: each step
 * returns false and puts a sentence for the user in `why` or `message`.
 */
#include "platform/gnome_extension_install.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/file_io.h"
#include "platform/desktop_dbus_names.h"

namespace z472 {

namespace dn = desktop_dbus;

namespace {

// Upper bound on each blocking call to GNOME Shell, both the version query and EnableExtension.
constexpr int kShellCallMs = 5000;
// Cap on the bytes read from each extension source file (64 KiB), passed to ReadFileLimited.
constexpr std::size_t kMaxExtensionFileBytes = 64 * 1024;

// Runs gsettings with `arguments`; the printed output, or empty with `why`.
bool RunGSettings(const QStringList& arguments, QString* output, QString* why) {
    // Looked up on PATH first, so a missing program gives a clear reason instead of a failed
    // start.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty()) {
        *why = QStringLiteral("gsettings is not installed");
        return false;
    }
    QProcess run;
    run.start(program, arguments);
    // A run longer than 10 s, a crash or a non-zero exit all count as failure, and gsettings'
    // stderr goes into `why`.
    if (!run.waitForFinished(10000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0) {
        *why = QStringLiteral("gsettings %1 failed: %2")
                   .arg(arguments.join(' '), QString::fromUtf8(run.readAllStandardError()).trimmed());
        return false;
    }
    // Trimmed so that a printed "['a', 'b']\n" becomes "['a', 'b']" and compares equal to an
    // unchanged rebuilt list, letting EnableGnomeExtension skip the set.
    if (output) *output = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    return true;
}

}  // namespace

QString UserGnomeExtensionsFolder() {
    // GenericDataLocation gives the folder without a trailing slash, hence the leading '/'.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/gnome-shell/extensions/");
}

int GnomeShellMajorVersion(const QDBusConnection& bus, QString* why) {
    QDBusMessage get = QDBusMessage::createMethodCall(dn::kGnomeShellService, dn::kGnomeShellPath,
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString(dn::kGnomeShellInterface) << QStringLiteral("ShellVersion");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, kShellCallMs);
    if (!reply.isValid()) {
        *why = QStringLiteral("GNOME Shell does not answer: %1").arg(reply.error().message());
        return 0;
    }
    const QString version = reply.value().variant().toString();
    bool ok = false;
    // Worked: "46.2" gives section "46" and then 46, and a bare "46" works too; text such as
    // "beta" or a major of 0 is rejected, so a return of 0 always means failure.
    const int major = version.section('.', 0, 0).toInt(&ok);
    if (!ok || major <= 0) {
        *why = QStringLiteral("GNOME Shell reports an unknown version \"%1\"").arg(version);
        return 0;
    }
    return major;
}

QString GnomeExtensionForm(int shellMajor) {
    // These strings are folder names under sourceRoot; 48 or 42 give empty, which
    // CopyGnomeExtension turns into an error.
    if (shellMajor >= 45 && shellMajor <= 47) return QStringLiteral("45-47");
    if (shellMajor >= 43 && shellMajor <= 44) return QStringLiteral("43-44");
    return {};
}

bool CopyGnomeExtension(const QString& sourceRoot, int shellMajor, const QString& extensionsFolder,
                        QString* why) {
    const QString form = GnomeExtensionForm(shellMajor);
    if (form.isEmpty()) {
        *why = QStringLiteral("the extension supports GNOME Shell 43 to 47, not %1").arg(shellMajor);
        return false;
    }
    const QString target = extensionsFolder + dn::kGnomeExtensionUuid + '/';
    std::string error;
    if (!EnsureFolder(target.toStdString(), 0700, &error)) {
        *why = QString::fromStdString(error);
        return false;
    }
    // Each file is read in full before it is saved; a failure on extension.js stops the loop after
    // metadata.json was already replaced.
    for (const char* name : {"metadata.json", "extension.js"}) {
        // No separator is added after sourceRoot, so it must end in '/'; with shell 46 this reads
        // sourceRoot + "45-47/metadata.json".
        const QString source = sourceRoot + form + '/' + name;
        const FileContents contents = ReadFileLimited(source.toStdString(), kMaxExtensionFileBytes);
        if (contents.status != ReadStatus::Ok) {
            *why = QStringLiteral("cannot read %1: %2").arg(source, QString::fromStdString(contents.error));
            return false;
        }
        if (!SaveFileAtomic((target + name).toStdString(), contents.bytes, &error)) {
            *why = QString::fromStdString(error);
            return false;
        }
    }
    return true;
}

bool AddToGSettingsStringList(const QString& printed, const QString& item, QString* result) {
    QString list = printed.trimmed();
    // gsettings prints an empty list with its type, as "@as []"; the prefix is dropped so the
    // bracket checks below apply.
    if (list.startsWith(QLatin1String("@as "))) list = list.mid(4).trimmed();
    if (!list.startsWith('[') || !list.endsWith(']')) return false;
    // Worked: "['a', 'b']" gives inner "'a', 'b'", split into "'a'" and "'b'"; an empty list gives
    // an empty inner, which is not split because one empty part would fail the pattern.
    const QString inner = list.mid(1, list.size() - 2).trimmed();
    // Only plain quoted items: an escape or a quote inside one is a shape this does not
    // rewrite (uuids never have them).
    static const QRegularExpression kItem(QStringLiteral(R"(^'[^'\\]*'$)"));
    QStringList items;
    if (!inner.isEmpty()) {
        for (const QString& part : inner.split(',')) {
            const QString quoted = part.trimmed();
            // One non-matching part rejects the whole text; an item containing a comma splits into
            // pieces that fail here.
            if (!kItem.match(quoted).hasMatch()) return false;
            items << quoted;
        }
    }
    const QString added = '\'' + item + '\'';
    // A list already holding the item comes back with the same items, only re-spaced with ", ".
    if (!items.contains(added)) items << added;
    *result = '[' + items.join(QStringLiteral(", ")) + ']';
    return true;
}

bool EnableGnomeExtension(const QDBusConnection& bus, QString* message) {
    QDBusMessage enable = QDBusMessage::createMethodCall(
        dn::kGnomeShellService, dn::kGnomeShellPath, dn::kGnomeExtensionsInterface,
        "EnableExtension");
    enable << QString(dn::kGnomeExtensionUuid);
    // Both an invalid reply (no answer, a D-Bus error) and a false answer fall through to the
    // gsettings route.
    const QDBusReply<bool> enabled = bus.call(enable, QDBus::Block, kShellCallMs);
    if (enabled.isValid() && enabled.value()) {
        *message = QStringLiteral("enabled; it runs now");
        return true;
    }
    // The running shell does not know the files yet: enabled from the next login on.
    QString current, updated, why;
    if (!RunGSettings({"get", "org.gnome.shell", "enabled-extensions"}, &current, &why)) {
        *message = why;
        return false;
    }
    if (!AddToGSettingsStringList(current, dn::kGnomeExtensionUuid, &updated)) {
        *message = QStringLiteral("org.gnome.shell enabled-extensions has an unexpected form (%1); "
                                  "enable the extension in GNOME's Extensions application")
                       .arg(current);
        return false;
    }
    // When the uuid was already listed, the rebuilt text equals the printed one and nothing is
    // written.
    if (updated != current &&
        !RunGSettings({"set", "org.gnome.shell", "enabled-extensions", updated}, nullptr, &why)) {
        *message = why;
        return false;
    }
    *message = QStringLiteral("enabled from the next login on: GNOME Shell reads new extensions "
                              "when it starts, so log out and back in");
    return true;
}

}  // namespace z472
