// The notification-area icon and its menu: "Configuration" (the default item, enabled only
// while a keyboard is there), the hidden update check, "Exit". Two looks, plugged and
// unplugged, from "Icon.ico" and "IconUnplug.ico". While disabled (a long operation runs)
// the icon ignores clicks. Where the desktop has no tray, nothing is shown and the program
// still works: the window opens when the keyboard is found, and starting the program again
// shows it.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace z472::shell {

class ShellTray : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNormalIconFile = "Icon.ico";
    static constexpr const char* kUnpluggedIconFile = "IconUnplug.ico";
    static constexpr const char* kHint = "Brimvale Z472-PLT";

    explicit ShellTray(QObject* parent = nullptr);
    ~ShellTray() override;

    // Loads both icons from `folder` (trailing '/'), each only if its file exists. The
    // normal icon, when it loads, also becomes the application's icon.
    void LoadIcons(const QString& folder);
    bool HasNormalIcon() const { return !normal_.isNull(); }

    // Shows the icon with its hint (no menu yet: AttachMenu comes after the texts are set).
    void Show();
    void AttachMenu();
    // The plugged or unplugged look (see SetTrayState) and "Configuration" enabled with it.
    void SetPlugged(bool plugged);
    bool Plugged() const { return plugged_; }
    // While disabled (a long operation, a firmware update) the icon ignores clicks and every
    // item of the menu, "Exit" included, is greyed, so nothing can cut the operation off from
    // here; enabling gives each item its own state back.
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void SetTexts(const QString& config, const QString& checkUpdate, const QString& exit);
    void SetCheckUpdateEnabled(bool enabled);
    // A note under the hint of the icon's tooltip (the access hint); empty: the hint alone.
    void SetNote(const QString& note);
    // Removes the icon from the tray (at exit).
    void Hide();

    bool ConfigEnabled() const;
    QMenu* Menu() const { return menu_.get(); }
    QAction* ConfigAction() const { return config_; }
    QAction* ExitAction() const { return exit_; }
    QSystemTrayIcon* Icon() const { return icon_; }
    // The icon currently shown (for tests: which look is up).
    const QIcon& ShownIcon() const { return shown_; }
    bool IsUnpluggedLookShown() const;

signals:
    void configClicked();
    void exitClicked();
    void checkUpdateClicked();
    // A double click (or a plain click where the tray reports only that) on the icon.
    void iconDoubleClicked();

private:
    void showIcon(const QIcon& icon);

    std::unique_ptr<QMenu> menu_;
    QAction* config_ = nullptr;
    QAction* separatorUpdate_ = nullptr;  // N2
    QAction* checkUpdate_ = nullptr;
    QAction* separatorExit_ = nullptr;  // N1
    QAction* exit_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    QIcon normal_, unplugged_, shown_;
    bool plugged_ = false;
    bool enabled_ = false;
    bool checkUpdateEnabled_ = false;
};

}  // namespace z472::shell
