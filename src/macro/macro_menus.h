// The popup menus of the macro manager: the list of macro names (dropped from the macro
// select element), the editing menu of the event list, and the insert-mode menu of the
// insert page. Each is a QMenu of the main form services, filled here; the skinned popup
// menus draw them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "core/macro_editor.h"

class QAction;
class QMenu;

namespace z472::macro {

// A name as a menu caption: every "&" doubled, so that it shows as typed.
QString MenuCaptionOfName(const std::u16string& name);

// Fills `menu` with one item per name, tagged with its index.
void FillMacroNamesMenu(QMenu* menu, const std::vector<std::u16string>& names);

// What an item of the event list's menu does.
enum class EventMenuAction {
    kRecordBefore = 0,
    kRecordAfter,
    kInsertDelayBefore,
    kInsertDelayAfter,
    kEditDelay,
    kDelete,
    kMouseEvent,  // the hidden mouse submenu: the tag says which button and what
};
// Tags of the mouse items: button mask (1, 2, 4, 8, 16) times 4 plus 0 down, 1 up, 2 click.
inline constexpr int kMouseTagBase = 100;

// Builds the event list's menu once (the UI texts by `text`), then sets which items show.
void BuildEventMenu(QMenu* menu, const std::function<QString(int id)>& text);
void ShowEventMenuItems(QMenu* menu, const EventMenuItems& items);
// The action of an item of that menu.
EventMenuAction EventMenuActionOf(int tag);

// The insert-mode menu: four items tagged 0..3 (record before, record after, delay before,
// delay after); the current mode checked.
void BuildInsertModeMenu(QMenu* menu, const std::function<QString(int id)>& text);
void CheckInsertMode(QMenu* menu, InsertMode mode);
// The UI text of an insert mode (its menu item and the mode element's caption).
int InsertModeTextId(InsertMode mode);

}  // namespace z472::macro
