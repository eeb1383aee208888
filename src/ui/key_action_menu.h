// The key action menu: the popup that opens under a programmable key on the assignment page
// and offers every action the key can get. It renders the menu tree of core/key_templates.h
// as a QMenu tree: every item exists (also those hidden by design, which are never shown),
// each leaf carries its action template in QAction::data(), and the device decides which of
// the mouse-related items are offered.
#pragma once

#include <QMenu>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/key_actions.h"
#include "core/key_templates.h"

namespace z472 {
struct TSkin;
namespace device {
class TClassDevice;
}
}  // namespace z472

namespace z472::ui {

// What the user chose for a key.
struct KeyActionChoice {
    QAction* action = nullptr;
    const KeyMenuItem* item = nullptr;  // its name, what choosing it does, its editor's skin
    const KeyAction* actionTemplate = nullptr;
    int key = -1;  // the key index the menu was shown for
};
using KeyActionHandler = std::function<void(const KeyActionChoice& choice)>;

// Pops `menu` up as a skinned popup next to the skin item (placement 0: under its left edge;
// 1: right of it) and calls onChoice with the item the user chose: the main form services'
// ShowPopupMenu.
using PopupMenuFunction =
    std::function<void(QMenu* menu, TSkin* skin, const std::string& item, int placement,
                       const std::function<void(QAction*)>& onChoice)>;

// The device's answers that decide the mouse-related items; none (no device) offers what a
// device without mouse actions offers.
MenuDeviceCaps DeviceMenuCaps(const device::TClassDevice* device);

class KeyActionPopupMenu : public QMenu {
    Q_OBJECT
public:
    // Builds the whole tree with the templates attached; captions come with ApplyTexts.
    explicit KeyActionPopupMenu(QWidget* parent = nullptr);

    // Every caption by its text id (the current language's list).
    void ApplyTexts(const UiTextLookup& text);

    // Shows exactly the items the device is offered (IsMenuItemOffered): the mouse buttons,
    // fire buttons, DPI, report rate and Shift only as far as the device supports them,
    // and never the items hidden by design.
    void ApplyDeviceVisibility(const MenuDeviceCaps& caps);

    // The menu for key index `key` under the skin item `item`: the menu's tag becomes the
    // key, the device's visibility is applied, and `popup` shows it. A leaf the user
    // chooses reaches `handler`; a sub-menu heading does nothing. False (and nothing shown)
    // without a popup function.
    bool ShowKeyActionMenu(TSkin* skin, const std::string& item, int key,
                           const device::TClassDevice* device, KeyActionHandler handler,
                           const PopupMenuFunction& popup);

    // The choice an action stands for: none for a heading, an action of another menu, or an
    // item that is not offered now.
    std::optional<KeyActionChoice> ChoiceOf(QAction* action) const;

    // The item's action (any depth), or none.
    QAction* FindAction(std::string_view name) const;
    // The menu item an action renders, or none.
    const KeyMenuItem* ItemOf(const QAction* action) const;
    // The template a tag (QAction::data()) carries; none for a heading or anything that is
    // not one of the templates.
    static const ActionTemplate* TemplateOfTag(const QVariant& tag);

    // The template carried by "MacroManagement" and "MacroSelect": the macro action new
    // macros start from.
    const KeyAction& MacroTemplate() const;

    // The key index of the last ShowKeyActionMenu; -1 before.
    int tag() const { return tag_; }

private:
    struct Entry {
        QAction* action = nullptr;
        const KeyMenuItem* item = nullptr;
        const QAction* heading = nullptr;  // the sub-menu heading above it, none at the top
    };
    void AddItems(QMenu* menu, const QAction* heading, const std::vector<KeyMenuItem>& items);
    bool IsOffered(const QAction* action) const;

    std::unordered_map<const QAction*, Entry> entries_;
    std::unordered_map<std::string_view, QAction*> byName_;
    MenuDeviceCaps caps_{};
    int tag_ = -1;
};

}  // namespace z472::ui
