// The two lists of the macro manager as skinned list boxes drawn onto the skin's picture:
// the macro list (one row per macro of the store, its name) and the event list (one row per
// event of the macro being edited, in four columns: the number, a device icon, an action
// icon and the key's name). The lists are ordinary QListWidgets; the core models
// (MacroStore, MacroEventList) stay the authority and the views are filled from them after
// every change, and report the user's selection back.
#pragma once

#include <QImage>
#include <QListWidget>
#include <QRect>

#include "core/macro_event_list.h"
#include "skin/skin_list_box.h"

namespace z472 {
class MacroStore;
struct TSkin;
}  // namespace z472

namespace z472::macro {

// The icons of the event list, 16 x 16 pixels each.
enum class EventIcon { kKeyboard, kDelayDevice, kMouse, kDown, kUp, kDelayAction };
inline constexpr int kEventIconSize = 16;
const QImage& EventIconImage(EventIcon icon);
// Which icons a row of display kind `kind` shows in its device and action columns.
EventIcon DeviceIconOf(MacroEntryKind kind);
EventIcon ActionIconOf(MacroEntryKind kind);

// The columns of the event list: left edge and width relative to the list, and the height
// of a row.
struct EventColumns {
    int noLeft = 0, noWidth = 0;
    int deviceLeft = 0, deviceWidth = 0;
    int actionLeft = 0, actionWidth = 0;
    int keyLeft = 0, keyWidth = 0;
    int rowHeight = 16;
};
// From the column elements of the skin (relative to the list element's text rectangle); a
// column the skin lacks has width 0 and is not drawn; the row height comes from the key
// column's height (16 when below 1).
EventColumns EventColumnsOf(TSkin* skin);

// The roles the event list's items carry besides their text.
inline constexpr int kEventWordRole = Qt::UserRole;
inline constexpr int kEventKindRole = Qt::UserRole + 1;

// Draws an event list row: the skin's picture behind it (tinted when selected), then the
// columns as EventColumns says.
class MacroEventDelegate : public TSkinListDelegate {
    Q_OBJECT
public:
    MacroEventDelegate(const SkinListLook& look, const EventColumns& columns,
                       QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    const EventColumns& columns() const { return columns_; }

private:
    EventColumns columns_;
};

// Lays the macro list over its element with rows as high as the element "... ItemHeight"
// (16 when that is missing or empty). False when the skin lacks the list's element.
bool MakeMacroListBox(QListWidget* list, TSkin* skin);
// Lays the event list over its element with the four-column drawing. False when the skin
// lacks the list's element.
bool MakeEventListBox(QListWidget* list, TSkin* skin);

// Fills the macro list with the store's names and selects the store's selected macro.
void ShowMacroList(QListWidget* list, const MacroStore& store);
// Fills the event list from the model: rows, selection, current row and top row. Tells the
// model how many rows the view shows.
void ShowEventList(QListWidget* list, MacroEventList& model);
// Takes the selection and the current row the user made in the view into the model.
void ReadEventSelection(const QListWidget* list, MacroEventList& model);

}  // namespace z472::macro
