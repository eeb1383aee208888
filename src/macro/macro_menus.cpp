/*
 * Builds and reads the macro manager's popup menus, each item carrying an int tag in its data that
 * the choice callbacks read back. Name items are tagged by index, event-menu items by their
 * EventMenuAction value or by a mouse formula above kMouseTagBase, and insert-mode items by their
 * InsertMode value. ShowEventMenuItems finds items by tag, so BuildEventMenu must have run first.
 */
#include "macro/macro_menus.h"

#include <array>

#include <QAction>
#include <QMenu>

namespace z472::macro {
namespace {

constexpr int kTextRecordBefore = 142;
constexpr int kTextRecordAfter = 143;
constexpr int kTextMouseEvent = 145;
constexpr int kTextEditDelay = 146;
constexpr int kTextDelete = 147;
constexpr int kTextDelayBefore = 196;
constexpr int kTextDelayAfter = 197;
// Left, Right, Middle, Forward, Backward; Down, Up, Click.
constexpr std::array<std::pair<int, int>, 5> kMouseButtons = {
    {{148, 1}, {149, 2}, {150, 4}, {151, 16}, {152, 8}}};
constexpr std::array<int, 3> kMouseActions = {153, 154, 155};

QAction* Item(QMenu* menu, const QString& caption, int tag) {
    QAction* action = menu->addAction(caption);
    action->setData(tag);
    return action;
}

// Items that open a submenu are skipped: their action has no data, so toInt() gives 0, and the
// hidden mouse submenu would be taken for kRecordBefore.
QAction* ItemWithTag(QMenu* menu, int tag) {
    for (QAction* action : menu->actions())
        if (!action->menu() && action->data().toInt() == tag) return action;
    return nullptr;
}

}  // namespace

QString MenuCaptionOfName(const std::u16string& name) {
    QString caption = QString::fromStdU16String(name);
    // Qt reads a single "&" as a mnemonic marker, so "A&B" becomes "A&&B" and shows as typed.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return caption;
}

void FillMacroNamesMenu(QMenu* menu, const std::vector<std::u16string>& names) {
    menu->clear();
    // The tag is the name's index, so a choice maps straight back to names[i], and duplicate names
    // still get distinct tags.
    for (std::size_t i = 0; i < names.size(); ++i)
        Item(menu, MenuCaptionOfName(names[i]), static_cast<int>(i));
}

void BuildEventMenu(QMenu* menu, const std::function<QString(int id)>& text) {
    menu->clear();
    Item(menu, text(kTextRecordBefore), static_cast<int>(EventMenuAction::kRecordBefore));
    Item(menu, text(kTextRecordAfter), static_cast<int>(EventMenuAction::kRecordAfter));
    Item(menu, text(kTextDelayBefore), static_cast<int>(EventMenuAction::kInsertDelayBefore));
    Item(menu, text(kTextDelayAfter), static_cast<int>(EventMenuAction::kInsertDelayAfter));
    // Mouse events are never recorded, and the menu that would insert them stays hidden.
    QMenu* mouse = menu->addMenu(text(kTextMouseEvent));
    for (const auto& [buttonText, mask] : kMouseButtons) {
        QMenu* button = mouse->addMenu(text(buttonText));
        // Tag = 100 + mask * 4 + action index. The button with mask 4 and action 2 gives 100 + 16
        // + 2 = 118. The smallest mask, 1, gives 104, so every mouse tag lies above the six plain
        // actions.
        for (std::size_t a = 0; a < kMouseActions.size(); ++a)
            Item(button, text(kMouseActions[a]), kMouseTagBase + mask * 4 + static_cast<int>(a));
    }
    // Hiding the submenu's own action hides the whole branch, while its items stay built with
    // their tags.
    mouse->menuAction()->setVisible(false);
    Item(menu, text(kTextEditDelay), static_cast<int>(EventMenuAction::kEditDelay));
    Item(menu, text(kTextDelete), static_cast<int>(EventMenuAction::kDelete));
}

void ShowEventMenuItems(QMenu* menu, const EventMenuItems& items) {
    const auto show = [menu](EventMenuAction action, bool visible) {
        if (QAction* item = ItemWithTag(menu, static_cast<int>(action))) item->setVisible(visible);
    };
    show(EventMenuAction::kRecordBefore, items.record);
    show(EventMenuAction::kRecordAfter, items.record);
    show(EventMenuAction::kInsertDelayBefore, items.insertDelay);
    show(EventMenuAction::kInsertDelayAfter, items.insertDelay);
    show(EventMenuAction::kEditDelay, items.editDelay);
    show(EventMenuAction::kDelete, items.remove);
}

EventMenuAction EventMenuActionOf(int tag) {
    // Any tag from kMouseTagBase up is a mouse item, with button and action left in the tag (118:
    // mask 4, action 2).
    if (tag >= kMouseTagBase) return EventMenuAction::kMouseEvent;
    return static_cast<EventMenuAction>(tag);
}

int InsertModeTextId(InsertMode mode) {
    switch (mode) {
        case InsertMode::kRecordBefore:
            return kTextRecordBefore;
        case InsertMode::kRecordAfter:
            return kTextRecordAfter;
        case InsertMode::kDelayBefore:
            return kTextDelayBefore;
        case InsertMode::kDelayAfter:
            return kTextDelayAfter;
    }
    // Reached only for a value outside the four enumerators, which falls back to the record-after
    // text.
    return kTextRecordAfter;
}

void BuildInsertModeMenu(QMenu* menu, const std::function<QString(int id)>& text) {
    menu->clear();
    // Casting 0..3 to InsertMode makes each tag equal the mode value that CheckInsertMode compares
    // against.
    for (int tag = 0; tag < 4; ++tag) {
        QAction* item = Item(menu, text(InsertModeTextId(static_cast<InsertMode>(tag))), tag);
        item->setCheckable(true);
    }
}

void CheckInsertMode(QMenu* menu, InsertMode mode) {
    for (QAction* item : menu->actions())
        item->setChecked(item->data().toInt() == static_cast<int>(mode));
}

}  // namespace z472::macro
