#include "shell/tray_icon.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSystemTrayIcon>

namespace z472::shell {

namespace {

QIcon LoadIcon(const QString& path) {
    if (!QFileInfo(path).isFile()) return {};
    QIcon icon(path);
    if (icon.availableSizes().isEmpty()) return {};  // not a picture Qt can read
    return icon;
}

}  // namespace

ShellTray::ShellTray(QObject* parent)
    : QObject(parent), menu_(std::make_unique<QMenu>()) {
    config_ = menu_->addAction(QString());
    QFont bold = config_->font();
    bold.setBold(true);
    config_->setFont(bold);  // the default item
    menu_->setDefaultAction(config_);
    separatorUpdate_ = menu_->addSeparator();
    separatorUpdate_->setVisible(false);
    checkUpdate_ = menu_->addAction(QString());
    checkUpdate_->setVisible(false);
    checkUpdate_->setEnabled(false);
    separatorExit_ = menu_->addSeparator();
    exit_ = menu_->addAction(QString());
    config_->setEnabled(false);
    connect(config_, &QAction::triggered, this, [this] {
        if (enabled_) emit configClicked();
    });
    connect(checkUpdate_, &QAction::triggered, this, [this] {
        if (enabled_) emit checkUpdateClicked();
    });
    // "Exit" too obeys the enabled flag: a firmware update must not be cut off from here.
    connect(exit_, &QAction::triggered, this, [this] {
        if (enabled_) emit exitClicked();
    });

    icon_ = new QSystemTrayIcon(this);
    icon_->setToolTip(QString::fromLatin1(kHint));
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (!enabled_) return;
                // Status-notifier trays report a left click as Trigger and never a double
                // click; XEmbed trays report both. Either opens the window, as a double click
                // does on Windows.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    emit iconDoubleClicked();
            });
}

ShellTray::~ShellTray() {
    if (icon_) icon_->hide();
}

void ShellTray::LoadIcons(const QString& folder) {
    unplugged_ = LoadIcon(folder + QString::fromLatin1(kUnpluggedIconFile));
    normal_ = LoadIcon(folder + QString::fromLatin1(kNormalIconFile));
    if (!normal_.isNull()) QApplication::setWindowIcon(normal_);
}

void ShellTray::showIcon(const QIcon& icon) {
    shown_ = icon;
    icon_->setIcon(icon);
}

void ShellTray::Show() {
    if (icon_->icon().isNull()) showIcon(!unplugged_.isNull() ? unplugged_ : normal_);
    icon_->show();
}

void ShellTray::AttachMenu() { icon_->setContextMenu(menu_.get()); }

void ShellTray::SetPlugged(bool plugged) {
    plugged_ = plugged;
    config_->setEnabled(plugged && enabled_);
    if (plugged) icon_->show();
    // Without the normal icon the tray keeps what it has; the unplugged look falls back to
    // the normal icon when its own file is missing.
    if (normal_.isNull()) return;
    showIcon(plugged || unplugged_.isNull() ? normal_ : unplugged_);
}

bool ShellTray::IsUnpluggedLookShown() const {
    return !unplugged_.isNull() && shown_.cacheKey() == unplugged_.cacheKey();
}

void ShellTray::SetTexts(const QString& config, const QString& checkUpdate, const QString& exit) {
    config_->setText(config);
    checkUpdate_->setText(checkUpdate);
    exit_->setText(exit);
}

void ShellTray::SetEnabled(bool enabled) {
    enabled_ = enabled;
    exit_->setEnabled(enabled);
    config_->setEnabled(enabled && plugged_);
    checkUpdate_->setEnabled(enabled && checkUpdateEnabled_);
}

void ShellTray::SetCheckUpdateEnabled(bool enabled) {
    checkUpdateEnabled_ = enabled;
    checkUpdate_->setEnabled(enabled && enabled_);
}

void ShellTray::SetNote(const QString& note) {
    const QString hint = QString::fromLatin1(kHint);
    icon_->setToolTip(note.isEmpty() ? hint : hint + QLatin1Char('\n') + note);
}

void ShellTray::Hide() { icon_->hide(); }

bool ShellTray::ConfigEnabled() const { return plugged_; }

}  // namespace z472::shell
