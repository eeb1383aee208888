// The assignment page (Z472/skin_assignment.ini): the actions of the programmable keys,
// chosen from the key action menu under each key's button, and the game mode with its
// options.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QString>

#include "pages/page_context.h"
#include "skin/skin.h"

class QAction;

namespace z472::device {
class DevicePage;
class TClassDevice4172;
}  // namespace z472::device

namespace z472 {
struct ProfileRecord;
}

namespace z472::pages {

class AssignmentPage {
public:
    AssignmentPage(const PageContext& context, device::TClassDevice4172& keyboard);
    ~AssignmentPage();

    // Loads the page skin at (left, top) on the form and sets it up; null when the skin
    // cannot be loaded.
    std::unique_ptr<device::DevicePage> CreateSkin(const std::string& skinFolder, int left,
                                                   int top);
    TSkin* Skin() const { return skin_; }

    // The game mode and the captions of the programmable keys.
    void RefreshGameMode();
    void RefreshKeyCaptions();
    void OnAssignmentClick(TSkinButton* button);
    void OnGameModeClick(TSkinButton* button);
    // An item of the key action menu was chosen for key 0..3 of the shown profile; true when
    // the key's action changed.
    bool AssignAction(QAction* menuItem, int key);
    void ApplyLanguage();

private:
    void SetUpSkin();
    // The shown profile's record.
    ProfileRecord* Shown() const;
    // What key 0..3 of the shown profile does, as its button shows it.
    QString CaptionOfKey(int key) const;

    const PageContext& context_;
    device::TClassDevice4172& keyboard_;
    TSkin* skin_ = nullptr;
};

}  // namespace z472::pages
