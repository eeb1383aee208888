#include "viewer.h"

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "preview.h"
#include "skin/centred_edit.h"
#include "skin/names/gallery_names.h"
#include "skin/skin_caption.h"
#include "skin/skin_list_box.h"
#include "skin/skin_mouse.h"
#include "skin/skin_popup_menu.h"
#include "skin/skin_scroll_bar.h"
#include "skin/skin_setters.h"
#include "skin/ui_helpers.h"

namespace z472::skinview {
namespace {

using skinbuild::PaintStep;
using skinbuild::PaintVerb;

namespace gallery = names::gallery;

constexpr int kLoggedEvents = 8;      // lines kept in the status caption
constexpr int kOnceHandlerMs = 2000;  // how long a once-button's click is "handled"

constexpr int kEditTextSize = 9;  // points, as the items' captions

// One entry of a drop-down's "menu=" option: "-" is a separator; leading marks make the
// item the menu's default ("*", drawn bold), checked ("+") or disabled ("!"); "NAME>A/B/C"
// is a submenu of A, B and C.
struct MenuEntry {
    QString text;
    bool separator = false;
    bool isDefault = false;
    bool checked = false;
    bool disabled = false;
    QStringList submenu;
};

std::vector<MenuEntry> MenuEntries(const std::string& option) {
    std::vector<MenuEntry> entries;
    for (QString item : QString::fromStdString(option).split(QLatin1Char('|'))) {
        MenuEntry e;
        if (item == QLatin1String("-")) {
            e.separator = true;
            entries.push_back(e);
            continue;
        }
        for (;;) {
            if (item.startsWith(QLatin1Char('*')))
                e.isDefault = true;
            else if (item.startsWith(QLatin1Char('+')))
                e.checked = true;
            else if (item.startsWith(QLatin1Char('!')))
                e.disabled = true;
            else
                break;
            item.remove(0, 1);
        }
        const qsizetype arrow = item.indexOf(QLatin1Char('>'));
        if (arrow >= 0) {
            e.submenu = item.mid(arrow + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            item = item.left(arrow);
        }
        e.text = item;
        entries.push_back(e);
    }
    return entries;
}

// An action of the menu or of one of its open submenus, by its text, and the menu that
// lists it.
QAction* FindMenuAction(QMenu* menu, const QString& text, QMenu** in) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            *in = menu;
            return action;
        }
        if (QMenu* sub = action->menu(); sub && sub->isVisible())
            if (QAction* found = FindMenuAction(sub, text, in)) return found;
    }
    return nullptr;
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
    // What the main window installs at start-up: the scroll-bar sprite of the skins folder,
    // the popup-menu skin with the main window's colours, and the popup-open flag.
    SetScrollBarPicture(where_.folder + "ScrollBar.bmp");
    SetPopupNotify([](bool open) { SetPopupMenuOpen(open); });
    SetupSkinPopupMenus(0x808080, 0x323232, 0xC0C0C0, 0x646464, 0x808080, 0x0000FF, 0xFFFFFF,
                        0x808080, 100, "", "", 100, "");
    if (source_) {
        const std::string iniFolder =
            where_.folder + where_.iniName.substr(0, where_.iniName.rfind('/') + 1);
        ApplyPreview(skin_.get(), *source_, iniFolder);
        addListBoxes();
        addEdits();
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
            auto* list = new QListWidget(this);
            // Driven by the mouse only: keyboard focus would pick a first row by itself.
            list->setFocusPolicy(Qt::NoFocus);
            const int items = step.intOption("items", 20);
            for (int i = 1; i <= items; ++i)
                list->addItem(i == 3
                                  ? QStringLiteral("Macro 3: a long name is cut with an ellipsis")
                                  : QStringLiteral("Macro %1").arg(i));
            if (!MakeSkinListBox(list, skin_.get(), name)) {
                delete list;
                continue;
            }
            const QString listName = QString::fromStdString(name);
            connect(list, &QListWidget::currentRowChanged, this, [this, listName](int row) {
                log(QStringLiteral("list %1 row=%2").arg(listName).arg(row));
            });
            list->show();
            if (!firstList_) firstList_ = list;
        }
    }
}

void Viewer::addEdits() {
    for (const PaintStep& step : source_->recipe.steps) {
        if (step.verb != PaintVerb::Edit) continue;
        for (std::size_t i = 0; i < step.args.size(); ++i) {
            const std::string& name = step.args[i];
            TSkinButton* b = FindButton(skin_.get(), name);
            if (!b) continue;
            // As the windows lay their edits: over the text rectangle, without a frame, in
            // the field's colour, the item under it disabled (the edit takes the input).
            auto* edit = new TCenterEdit(this);
            edit->setFrame(false);
            edit->setAutoSelect(false);
            edit->setMaxLength(31);
            const SkinRect& t = b->TextRect;
            edit->setGeometry(t.left, t.top, t.width(), t.height());
            QFont font(skin_->FontFace);
            font.setPixelSize(FontPixelSize(kEditTextSize));
            edit->setFont(font);
            SetEditColours(edit, kItemColours[1], b->FillColour);
            edit->setText(QString::fromStdString(step.listItem("text", i)));
            edit->setEnabled(!step.flag("disabled"));
            SetButtonEnabled(skin_.get(), name, false);
            // Focus by a click only: the window's activation must not put the caret there.
            edit->setFocusPolicy(Qt::ClickFocus);
            const QString editName = QString::fromStdString(name);
            // Logged when a finished edit changed the text (leaving it unchanged is no event).
            auto logged = std::make_shared<QString>(edit->text());
            connect(edit, &QLineEdit::editingFinished, this, [this, edit, editName, logged] {
                if (edit->text() == *logged) return;
                *logged = edit->text();
                log(QStringLiteral("edit %1 text=%2").arg(editName, edit->text()));
            });
            edit->show();
            if (!firstEdit_) firstEdit_ = edit;
        }
    }
}

void Viewer::openMenu(TSkinButton* button, const PaintStep& step) {
    auto* menu = new QMenu(this);
    menu_ = menu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::string name = button->Name;
    const std::string* option = step.option("menu");
    const std::vector<MenuEntry> entries = option ? MenuEntries(*option) : std::vector<MenuEntry>();
    // The item picked last is the checked one; before any pick, the one the recipe marks.
    const auto chosen = menuChoice_.find(name);
    auto addItem = [&](QMenu* into, const QString& text) {
        QAction* action = into->addAction(text);
        connect(action, &QAction::triggered, this, [this, name, text] {
            log(QStringLiteral("menu %1 item=%2").arg(QString::fromStdString(name), text));
            menuChoice_[name] = text;
            SetButtonText(skin_.get(), name, text);
        });
        return action;
    };
    for (const MenuEntry& entry : entries) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = nullptr;
        if (!entry.submenu.isEmpty()) {
            QMenu* sub = menu->addMenu(entry.text);
            for (const QString& item : entry.submenu) addItem(sub, item);
            action = sub->menuAction();
        } else {
            action = addItem(menu, entry.text);
            action->setCheckable(true);
            action->setChecked(chosen == menuChoice_.end() ? entry.checked
                                                           : chosen->second == entry.text);
        }
        action->setEnabled(!entry.disabled);
        if (entry.isDefault) menu->setDefaultAction(action);
    }
    // Dropped from the control: as wide as it, just below it; the control loses its hover
    // look, as the pointer is on the menu now.
    const SkinRect r = button->Main.Rect;
    SetPopupMinWidth(r.width());
    ResetHover(skin_.get());
    // Non-blocking, so a screenshot timer still runs while the menu is open.
    menu->popup(mapToGlobal(QPoint(r.left, r.bottom)));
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
        QMenu* in = nullptr;
        QAction* action = FindMenuAction(menu_, rest, &in);
        if (!action) {
            if (why) *why = "the menu has no item " + rest.toStdString();
            return false;
        }
        if (verb == QLatin1String("highlight")) {
            in->setActiveAction(action);
            // A submenu opens after the menu's hover delay: the step ends when it shows.
            for (int waited = 0; action->menu() && !action->menu()->isVisible() && waited < 2000;
                 waited += 20)
                WaitWithMessages(20);
        } else {
            menu_->close();
            action->trigger();
        }
        return true;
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
    if (verb == QLatin1String("type")) {
        if (!firstEdit_) {
            if (why) *why = "no edit to type into";
            return false;
        }
        // As a user does: into the field, everything replaced, Enter to finish.
        QApplication::setActiveWindow(this);
        firstEdit_->setFocus(Qt::MouseFocusReason);
        firstEdit_->selectAll();
        firstEdit_->insert(rest);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(firstEdit_, &enter);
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
