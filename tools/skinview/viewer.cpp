#include "viewer.h"

#include <cstdio>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "preview.h"
#include "skin/names/gallery_names.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"

namespace z472::skinview {
namespace {

using skinbuild::PaintStep;
using skinbuild::PaintVerb;

namespace gallery = names::gallery;

constexpr int kLoggedEvents = 8;      // lines kept in the status caption
constexpr int kOnceHandlerMs = 2000;  // how long a once-button's click is "handled"

// The popup-menu theme the windows install (frame, background, text, selection, hot,
// disabled); the colours are those the main window passes to the menu skin.
QString MenuStyle() {
    return QStringLiteral(
        "QMenu { background: #323232; border: 1px solid #808080; color: #C0C0C0; padding: 2px; }"
        "QMenu::item { padding: 3px 24px 3px 22px; min-height: 14px; }"
        "QMenu::item:selected { background: #646464; border: 1px solid #808080; color: #FF0000; }"
        "QMenu::item:disabled { color: #808080; }"
        "QMenu::separator { height: 1px; background: #808080; margin: 3px 1px; }");
}

// The list boxes' scroll bars in the colours of the ScrollBar.bmp sprite. The engine's
// sprite attachment (skinned list-box scroll bars) replaces this when it exists.
QString InterimScrollBarStyle() {
    return QStringLiteral(
        "QScrollBar:vertical { background: #16191D; width: 14px; margin: 0; border-left: 1px solid "
        "#2A2E34; }"
        "QScrollBar::handle:vertical { background: #3A3F47; min-height: 20px; border-radius: 3px; "
        "margin: 2px 3px; }"
        "QScrollBar::handle:vertical:hover { background: #5A616B; }"
        "QScrollBar::handle:vertical:pressed { background: #E0282E; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

}  // namespace

Viewer::Viewer(SkinLocation where, std::optional<skinbuild::SkinSource> source)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      where_(std::move(where)),
      source_(std::move(source)) {
    setWindowTitle(QStringLiteral("z472-skinview: ") + QString::fromStdString(where_.iniName));
    if (source_) {
        for (const PaintStep& step : source_->recipe.steps)
            if (skinbuild::TakesButtonNames(step.verb))
                for (const std::string& name : step.args) steps_[name] = &step;
    }
}

Viewer::~Viewer() {
    FreeSkin(skin_);
}

const PaintStep* Viewer::stepOf(const std::string& name) const {
    const auto it = steps_.find(name);
    return it == steps_.end() ? nullptr : it->second;
}

bool Viewer::open(std::string* why) {
    skin_ = CreateSkin(
        where_.folder, where_.iniName, this, nullptr,
        [this](TSkin* skin, TSkinButton* button) { onClick(skin, button); }, 0, 0);
    if (!skin_) {
        if (why)
            *why = where_.folder + where_.iniName +
                   ": cannot be opened as a skin (missing ini file or Normal picture; the "
                   "pictures of a source skin are painted by the build into build/skins/)";
        return false;
    }
    resize(skin_->NormalImage.size());
    if (source_) {
        const std::string iniFolder =
            where_.folder + where_.iniName.substr(0, where_.iniName.rfind('/') + 1);
        ApplyPreview(skin_.get(), *source_, iniFolder);
        addListBoxes();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    PlaceForm(skin_.get(), desktop.left(), desktop.top(), desktop.right() + 1, desktop.bottom() + 1,
              true, 0xFFFFFF);
    show();
    raise();
    // Hover and clicks need the active window; ask once the window is mapped (a window
    // manager may refuse, then the first click activates it).
    QTimer::singleShot(100, this, [this] { activateWindow(); });
    return true;
}

void Viewer::addListBoxes() {
    for (const PaintStep& step : source_->recipe.steps) {
        if (step.verb != PaintVerb::List) continue;
        for (const std::string& name : step.args) {
            const TSkinButton* b = FindButton(skin_.get(), name);
            if (!b) continue;
            auto* list = new QListWidget(this);
            list->setFrameShape(QFrame::NoFrame);
            // Driven by the mouse only: keyboard focus would pick a first row by itself.
            list->setFocusPolicy(Qt::NoFocus);
            // Inside the well's frame, in the well's own colour (the button's FillColour).
            list->setGeometry(b->IniRect.left + 2, b->IniRect.top + 2, b->IniRect.width() - 4,
                              b->IniRect.height() - 4);
            list->setStyleSheet(
                QStringLiteral(
                    "QListWidget { background: %1; color: #C0C0C0; outline: none; }"
                    "QListWidget::item { padding: 2px 6px; }"
                    "QListWidget::item:hover { color: #FFFFFF; }"
                    "QListWidget::item:selected { background: #9E1C21; color: #FFFFFF; }")
                    .arg(SkinColourToQColor(b->FillColour).name()) +
                InterimScrollBarStyle());
            const int items = step.intOption("items", 20);
            for (int i = 1; i <= items; ++i) list->addItem(QStringLiteral("Macro %1").arg(i));
            const QString listName = QString::fromStdString(name);
            connect(list, &QListWidget::currentRowChanged, this, [this, listName](int row) {
                log(QStringLiteral("list %1 row=%2").arg(listName).arg(row));
            });
            list->show();
            if (!firstList_) firstList_ = list;
        }
    }
}

void Viewer::openMenu(TSkinButton* button, const PaintStep& step) {
    auto* menu = new QMenu(this);
    menu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(MenuStyle());
    menu->setMinimumWidth(button->IniRect.width());
    const std::string name = button->Name;
    const std::string* items = step.option("menu");
    const QStringList entries =
        items ? QString::fromStdString(*items).split(QLatin1Char('|')) : QStringList();
    for (const QString& entry : entries) {
        if (entry == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry);
        connect(action, &QAction::triggered, this, [this, name, entry] {
            log(QStringLiteral("menu %1 item=%2").arg(QString::fromStdString(name), entry));
            SetButtonText(skin_.get(), name, entry);
        });
    }
    SetPopupMenuOpen(true);
    connect(menu, &QMenu::aboutToHide, this, [] { SetPopupMenuOpen(false); });
    // Non-blocking, so a screenshot timer still runs while the menu is open.
    menu->popup(mapToGlobal(QPoint(button->IniRect.left, button->IniRect.bottom + 1)));
}

void Viewer::onClick(TSkin* skin, TSkinButton* button) {
    if (!button) {
        log(QStringLiteral("selection"));
        return;
    }
    const QString name = QString::fromStdString(button->Name);
    const QString value = ButtonValue(*button);
    log(QStringLiteral("click ") + name +
        (value.isEmpty() ? QString() : QStringLiteral(" ") + value));

    if (button->Name == gallery::kCloseButton) {
        close();
        return;
    }
    if (button->Name == gallery::kMinimiseButton) {
        showMinimized();
        return;
    }
    if (const PaintStep* step = stepOf(button->Name)) {
        if (step->verb == PaintVerb::Dropdown) openMenu(button, *step);
        // Swatches of one step act as one choice: the clicked one wears the checked ring.
        if (step->verb == PaintVerb::Swatch && step->args.size() > 1) {
            for (const std::string& other : step->args)
                if (other != button->Name) SetButtonChecked(skin, other, false);
            SetButtonChecked(skin, button->Name, true);
        }
    }
    // A once-button stays disabled while its click is handled: make that visible.
    if (button->Once) WaitWithMessages(kOnceHandlerMs);
}

void Viewer::log(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    events_.append(line);
    while (events_.size() > kLoggedEvents) events_.removeFirst();
    SetButtonText(skin_.get(), gallery::kStatusCaption, events_.join(QLatin1Char('\n')));
}

void Viewer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Viewer::target(const QString& spec, QPoint* point, std::string* why) const {
    const qsizetype colon = spec.lastIndexOf(QLatin1Char(':'));
    const QString part = colon < 0 ? QString() : spec.mid(colon + 1);
    const bool hasPart = part == QLatin1String("up") || part == QLatin1String("down") ||
                         part == QLatin1String("thumb");
    const std::string name = (hasPart ? spec.left(colon) : spec).toStdString();
    const TSkinButton* b = FindButton(skin_.get(), name);
    if (!b) {
        if (why) *why = "no button " + name;
        return false;
    }
    const SkinRect& r = !hasPart                        ? b->Main.Rect
                        : part == QLatin1String("up")   ? b->UpArrow.Rect
                        : part == QLatin1String("down") ? b->DownArrow.Rect
                                                        : b->Thumb.Rect;
    *point = QPoint(r.left + r.width() / 2, r.top + r.height() / 2);
    return true;
}

void Viewer::pointer(const QPoint& p, int action) {
    QWidget* image = skin_ ? skin_->ImageControl.data() : nullptr;
    if (!image) return;
    pointer_ = p;
    // The real pointer goes there too, as the hover watch asks the window system where it
    // is; but not while the button is held: the window system would report that move with
    // its own (released) button and end the drag.
    if (!held_) QCursor::setPos(image->mapToGlobal(p));
    if (action == 1) {
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, p);
        held_ = true;
    } else if (action == 2) {
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, p);
        held_ = false;
    } else {
        QTest::mouseMove(image, p);
    }
}

bool Viewer::playStep(const QString& text, std::string* why) {
    const QString step = text.trimmed();
    if (step.isEmpty()) return true;
    const qsizetype space = step.indexOf(QLatin1Char(' '));
    const QString verb = step.left(space < 0 ? step.size() : space);
    const QString rest = space < 0 ? QString() : step.mid(space + 1).trimmed();
    QPoint p;
    if (verb == QLatin1String("hover") || verb == QLatin1String("press") ||
        verb == QLatin1String("click")) {
        if (!target(rest, &p, why)) return false;
        pointer(p, 0);
        if (verb != QLatin1String("hover")) pointer(p, 1);
        if (verb == QLatin1String("click")) pointer(p, 2);
        return true;
    }
    if (verb == QLatin1String("move")) {
        const QStringList xy = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool okX = false, okY = false;
        if (xy.size() == 2) p = QPoint(xy[0].toInt(&okX), xy[1].toInt(&okY));
        if (!okX || !okY) {
            if (why) *why = "move needs X Y";
            return false;
        }
        pointer(p, 0);
        return true;
    }
    if (verb == QLatin1String("release")) {
        pointer(pointer_, 2);
        return true;
    }
    if (verb == QLatin1String("highlight") || verb == QLatin1String("pick")) {
        if (!menu_) {
            if (why) *why = "no popup menu is open";
            return false;
        }
        for (QAction* action : menu_->actions()) {
            if (action->text() != rest) continue;
            if (verb == QLatin1String("highlight")) {
                menu_->setActiveAction(action);
            } else {
                menu_->close();
                action->trigger();
            }
            return true;
        }
        if (why) *why = "the menu has no item " + rest.toStdString();
        return false;
    }
    if (verb == QLatin1String("row")) {
        bool ok = false;
        const int row = rest.toInt(&ok);
        if (!firstList_ || !ok || row < 0 || row >= firstList_->count()) {
            if (why) *why = "no list row " + rest.toStdString();
            return false;
        }
        firstList_->setCurrentRow(row);
        return true;
    }
    if (verb == QLatin1String("wait")) return true;  // the pause is the player's
    if (why) *why = "unknown step: " + step.toStdString();
    return false;
}

bool Viewer::play(const QString& script, std::function<void()> done, std::string* why) {
    script_ = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (script_.isEmpty()) {
        if (why) *why = "empty script";
        return false;
    }
    scriptDone_ = std::move(done);
    // The window counts as active also where no window manager activates it.
    QApplication::setActiveWindow(this);
    QTimer::singleShot(300, this, [this] { playNext(0); });
    return true;
}

void Viewer::playNext(int i) {
    if (i >= script_.size()) {
        if (scriptDone_) scriptDone_();
        return;
    }
    std::string why;
    if (!playStep(script_[i], &why)) {
        std::fprintf(stderr, "z472-skinview: --play step %d: %s\n", i + 1, why.c_str());
        QApplication::exit(1);
        return;
    }
    int pause = 150;
    const QString step = script_[i].trimmed();
    if (step.startsWith(QLatin1String("wait "))) pause = step.mid(5).trimmed().toInt();
    QTimer::singleShot(pause, this, [this, i] { playNext(i + 1); });
}

bool Viewer::saveScreenshot(const QString& file) {
    QPixmap shot;
    if (QScreen* screen = this->screen()) shot = screen->grabWindow(0, x(), y(), width(), height());
    if (shot.isNull()) shot = grab();
    return shot.save(file, "PNG");
}

}  // namespace z472::skinview
