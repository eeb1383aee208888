/*
 * Builds a QMenu tree from the key menu items and maps each QAction back to its item, the heading
 * above it and its template. The constructor fills entries_ (action to item and heading) and
 * byName_ (name to action) through the recursive AddItems, and ApplyTexts and
 * ApplyDeviceVisibility then walk entries_. ShowKeyActionMenu stores the key in tag_, applies the
 * device's capabilities and hands the menu to the popup function. The popup's callback turns the
 * chosen action into a KeyActionChoice through ChoiceOf, which checks the action and every heading
 * above it against the same caps_, so a hidden item never becomes a choice.
 */
#include "ui/key_action_menu.h"

#include <QAction>
#include <utility>

#include "device/class_device.h"
#include "ui/menu_caption.h"

namespace z472::ui {

// A null device keeps the default-constructed caps; otherwise each of the four flags is the
// device's own answer.
MenuDeviceCaps DeviceMenuCaps(const device::TClassDevice* device) {
    MenuDeviceCaps caps;
    if (device == nullptr) return caps;
    caps.mouseActions = device->SupportsMouseActions();
    caps.dpiActions = device->SupportsDpiActions();
    caps.reportRateActions = device->SupportsReportRateActions();
    caps.shiftAction = device->SupportsShiftAction();
    return caps;
}

KeyActionPopupMenu::KeyActionPopupMenu(QWidget* parent) : QMenu(parent) {
    setObjectName(QStringLiteral("TntPopupMenuButtonConfig"));
    AddItems(this, nullptr, KeyActionMenu());
    // caps_ is still value-initialised here, so the items start with the visibility
    // DeviceMenuCaps(nullptr) would give, until ShowKeyActionMenu applies a real device.
    ApplyDeviceVisibility(caps_);
}

// The recursion passes the sub-menu's own action down as heading, so every entry remembers the
// heading directly above it; IsOffered climbs these links upwards.
void KeyActionPopupMenu::AddItems(QMenu* menu, const QAction* heading,
                                  const std::vector<KeyMenuItem>& items) {
    for (const KeyMenuItem& item : items) {
        QAction* action = nullptr;
        const QString name =
            QString::fromLatin1(item.name.data(), static_cast<qsizetype>(item.name.size()));
        if (item.choice == MenuChoice::kSubMenu) {
            auto* subMenu = new QMenu(menu);
            subMenu->setObjectName(name);
            // addMenu returns the action heading the sub-menu; it becomes an entry like a leaf, so
            // hiding it by caps hides the whole subtree.
            action = menu->addMenu(subMenu);
            AddItems(subMenu, action, item.subItems);
        } else {
            action = menu->addAction(QString());
            // The template lives as long as the program (core's static table).
            action->setData(QVariant::fromValue(reinterpret_cast<quintptr>(item.actionTemplate)));
        }
        action->setObjectName(name);
        // The entry points at the item in items, not at a copy of it.
        entries_[action] = Entry{action, &item, heading};
        // emplace keeps the first action for a name: a later item with the same name still gets
        // its own entry but FindAction never returns it.
        byName_.emplace(item.name, action);
    }
}

void KeyActionPopupMenu::ApplyTexts(const UiTextLookup& text) {
    // An empty lookup leaves every caption as it is, which for a freshly built menu is empty text.
    if (!text) return;
    for (const auto& [key, entry] : entries_) {
        entry.action->setText(MenuCaption(text(entry.item->captionTextId)));
    }
}

void KeyActionPopupMenu::ApplyDeviceVisibility(const MenuDeviceCaps& caps) {
    caps_ = caps;
    for (const auto& [key, entry] : entries_) {
        // caps_ is kept so that IsOffered later judges choices by exactly the caps that decided
        // what is visible.
        entry.action->setVisible(IsMenuItemOffered(*entry.item, caps_));
    }
}

bool KeyActionPopupMenu::ShowKeyActionMenu(TSkin* skin, const std::string& item, int key,
                                           const device::TClassDevice* device,
                                           KeyActionHandler handler,
                                           const PopupMenuFunction& popup) {
    // Without a popup function neither tag_ nor the visibility changes.
    if (!popup) return false;
    tag_ = key;
    ApplyDeviceVisibility(DeviceMenuCaps(device));
    // The handler is moved into the callback; a null action, a heading, an action of another menu
    // or an item not offered gives no choice and calls nothing.
    popup(this, skin, item, 0, [this, handler = std::move(handler)](QAction* chosen) {
        const std::optional<KeyActionChoice> choice = ChoiceOf(chosen);
        if (choice && handler) handler(*choice);
    });
    return true;
}

bool KeyActionPopupMenu::IsOffered(const QAction* action) const {
    // An item counts as offered only when it and every heading above it are.
    while (action != nullptr) {
        const auto found = entries_.find(action);
        // An action this menu did not build is never offered.
        if (found == entries_.end()) return false;
        if (!IsMenuItemOffered(*found->second.item, caps_)) return false;
        action = found->second.heading;
    }
    return true;
}

std::optional<KeyActionChoice> KeyActionPopupMenu::ChoiceOf(QAction* action) const {
    const KeyMenuItem* item = ItemOf(action);
    if (item == nullptr || item->choice == MenuChoice::kSubMenu) return std::nullopt;
    // A leaf without a template is not a choice; the key stored in tag_ by the last
    // ShowKeyActionMenu goes into the choice.
    if (item->actionTemplate == nullptr || !IsOffered(action)) return std::nullopt;
    return KeyActionChoice{action, item, &item->actionTemplate->action, tag_};
}

QAction* KeyActionPopupMenu::FindAction(std::string_view name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

const KeyMenuItem* KeyActionPopupMenu::ItemOf(const QAction* action) const {
    const auto found = entries_.find(action);
    return found == entries_.end() ? nullptr : found->second.item;
}

const ActionTemplate* KeyActionPopupMenu::TemplateOfTag(const QVariant& tag) {
    // Only a value that is the address of one of the templates counts: a tag of another
    // menu never turns into a pointer.
    if (tag.metaType() != QMetaType::fromType<quintptr>()) return nullptr;
    const quintptr address = tag.value<quintptr>();
    // A linear search comparing addresses as integers, so an arbitrary number in a tag is never
    // dereferenced.
    for (const ActionTemplate& candidate : ActionTemplates()) {
        if (reinterpret_cast<quintptr>(&candidate) == address) return &candidate;
    }
    return nullptr;
}

const KeyAction& KeyActionPopupMenu::MacroTemplate() const {
    // When the MacroManagement item is missing or its data is not one of the templates, the core's
    // macro template is used instead.
    if (const QAction* macro = FindAction("MacroManagement")) {
        if (const ActionTemplate* carried = TemplateOfTag(macro->data())) {
            return carried->action;
        }
    }
    return z472::MacroTemplate();
}

}  // namespace z472::ui
