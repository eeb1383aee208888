// TForm1, the main window controller: the window built from "skin_main.ini", its item
// styles and texts, the captions of the device, page and versions, the page tabs, the
// profile and device menus, and the commands of the window (save, reset, factory reset,
// import, export, language).
#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QUrl>
#include <cstdio>
#include <mutex>

#include "core/text_format.h"
#include "core/user_colours.h"
#include "device/class_device_4172.h"
#include "editors/light_sync_editor.h"
#include "editors/profile_manager_dialog.h"
#include "editors/text_entry_dialog.h"
#include "macro/form_setup.h"
#include "pages/keyboard_pages.h"
#include "platform/xkb_key_names.h"
#include "ui/language_menu.h"
#include "shell/main_form.h"
#include "update/update_form.h"
#include "ui/main_form_services.h"
#include "ui/message_box.h"
#include "shell/tray_icon.h"
#include "skin/names/light_sync_names.h"
#include "skin/names/main_names.h"
#include "skin/names/profile_manager_names.h"
#include "skin/skin_image.h"
#include "skin/skin_mouse.h"
#include "skin/skin_setters.h"
#include "skin/skin_value.h"
#include "skin/ui_helpers.h"

namespace z472::shell {

using namespace z472::ui;

namespace names = z472::names::main_window;

namespace {

// The window's text colours (0xBBGGRR).
constexpr SkinColour kGrey = 0x808080;
constexpr SkinColour kLightGrey = 0xC0C0C0;
constexpr SkinColour kWhite = 0xFFFFFF;
constexpr SkinColour kDisabledGrey = 0x4B4B4B;
constexpr SkinColour kRed = 0x0000FF;
constexpr SkinColour kYellow = 0x00FFFF;
// Four-colour sets passed to SetLabel4Colours. The hot set differs from the plain one only in its
// third colour, red instead of white, and styles the Profile Management item; the update button
// builds its own set with yellow as the first colour.
constexpr std::array<SkinColour, 4> kCommandColours = {kGrey, kLightGrey, kWhite, kDisabledGrey};
constexpr std::array<SkinColour, 4> kHotCommandColours = {kGrey, kLightGrey, kRed, kDisabledGrey};

// Alignment values passed to the SetLabel family: negative means left, zero centred, positive
// right.
constexpr int kAlignLeft = -1;
constexpr int kAlignCentre = 0;
constexpr int kAlignRight = 1;

// Text ids the window shows.
constexpr int kTextSave = 83;
constexpr int kTextReset = 84;
constexpr int kTextProfile = 86;
constexpr int kTextDefault = 90;
constexpr int kTextResetQuestion = 138;
constexpr int kTextResetHint = 139;
constexpr int kTextImport = 166;
constexpr int kTextExport = 167;
constexpr int kTextLightSync = 182;
constexpr int kTextProfileManagement = 198;
constexpr int kTextUpdate = 209;
constexpr int kTextVersionUpdate = 253;
constexpr int kTextFirmwareNotSupported = 265;
constexpr int kTextHardwareError = 284;

// The click targets by their index in the dispatch table.
enum ClickTarget {
    // The order must match names::kClickTargets. MainSkinClick looks up a clicked item's name
    // there and switches on the index it finds. A target inserted here without the same entry at
    // the same place there shifts every later case onto the wrong item.
    kClickMin,
    kClickExit,
    kClickOk,
    kClickApply,
    kClickCancel,
    kClickHelp,
    kClickWeb,
    kClickPagePos,
    kClickLanguage,
    kClickPrevDevice,
    kClickNextDevice,
    kClickProfileSelect,
    kClickProfileManagement,
    kClickUpdateTool,
    kClickDeviceSelect,
    kClickResetDefault,
    kClickReset,
    kClickImport,
    kClickExport,
    kClickLightSync,
    kClickUpdateButton,
};

// Turns GetModelName's out-parameter into a return value; the result stays empty if the device
// writes nothing into it.
std::string ModelName(const device::TClassDevice& d) {
    std::string name;
    d.GetModelName(name);
    return name;
}

}  // namespace

// A build-time definition overrides the built-in address. The result is both the Web item's
// caption and the page that Help and Web open.
QString MakerWebSite() {
#ifdef Z472_MAKER_WEB_SITE
    return QStringLiteral(Z472_MAKER_WEB_SITE);
#else
    return QStringLiteral("https://www.brimvale.example/");
#endif
}

// Empty when the build defines no version; the captions then show nothing where the version would
// stand.
QString ProgramVersion() {
#ifdef Z472_PROGRAM_VERSION
    return QStringLiteral(Z472_PROGRAM_VERSION);
#else
    return QString();
#endif
}

// The value is cast to 16 bits before formatting. RefreshDeviceCaptions only calls this for a
// non-negative firmware version, so its "no version" value of below zero never reaches the cast.
QString FirmwareVersionText(int version) {
    return QString::fromStdString(FormatBcdVersion(static_cast<std::uint16_t>(version)));
}

// Caption text goes through EscapeMenuText before it becomes a QAction caption, so profile and
// model names are shown as written.
QString EscapeMenuCaption(const QString& caption) {
    return QString::fromStdU16String(EscapeMenuText(caption.toStdU16String()));
}

// All window texts come from the current language's table by id; an id the table lacks yields
// whatever GetText returns for it.
QString TForm1::Text(int id) const { return QString::fromStdU16String(texts_->GetText(id)); }

// Five profiles, indices 0 to 4, shown one-based. For example, index 2 gives the text for id 86
// followed by "3". Any other index gives an empty string, which then blanks the selector's
// caption.
QString TForm1::ProfileLabel(int index) const {
    if (index < 0 || index > 4) return QString();
    return Text(kTextProfile) + QString::number(index + 1);
}

// ---- Building the window -----------------------------------------------------------------

bool TForm1::BuildMainWindow() {
    // The menus are rebuilt on every build. The old skin is freed before the new one is created,
    // while the skin image is made once and reused. The method returns false if the skin file
    // cannot be loaded or any device fails to create its pages.
    deviceMenu_ = std::make_unique<QMenu>();
    profileMenu_ = std::make_unique<QMenu>();
    FreeSkin(mainSkin_);
    if (!image_) image_ = new TSkinImage(this);
    mainSkin_ = CreateSkin(skinFolder_, std::string(names::kSkinFile), this, image_,
                           [this](TSkin* skin, TSkinButton* item) { MainSkinClick(skin, item); },
                           0, 0);
    if (!mainSkin_) return false;
    // Without a primary screen, a fixed rectangle stands in for the desktop so PlaceForm still
    // gets bounds.
    const QRect desktop = QGuiApplication::primaryScreen()
                              ? QGuiApplication::primaryScreen()->virtualGeometry()
                              : QRect(0, 0, 1920, 1080);
    // QRect's right() and bottom() are inclusive, so one is added to each to pass the far edges.
    // For example, a 1920-wide desktop at 0 has right() 1919 and passes 1920.
    PlaceForm(mainSkin_.get(), desktop.left(), desktop.top(), desktop.right() + 1,
              desktop.bottom() + 1, true, 0xFFFFFF);

    // The PagePos item only marks where device pages go: its top-left becomes the origin every
    // device's CreatePages receives, and the item itself is hidden. Without the item, the previous
    // origin is kept.
    if (TSkinButton* pagePos = FindButton(mainSkin_.get(), names::kPagePos)) {
        pagePosLeft_ = pagePos->Main.Rect.left;
        pagePosTop_ = pagePos->Main.Rect.top;
        SetButtonVisible(mainSkin_.get(), names::kPagePos, false);
    }
    CreateKeyboardPages();
    for (int i = 0; i < registry_->GetDeviceCount(); ++i) {
        // Events are processed between devices so the window stays responsive while pages are
        // built. A failing device ends the build, and devices before it keep the pages they made.
        QCoreApplication::processEvents();
        device::TClassDevice* d = registry_->GetDevice(i);
        if (d && !d->CreatePages(skinFolder_, this, pagePosLeft_, pagePosTop_)) return false;
    }
    StyleMainItems();

    profileMenu_->clear();
    // Profile actions exist only if the skin has a profile selector. Each action carries its
    // profile index, which ChooseProfileFromMenu reads back and RefreshProfileSelector pairs with
    // its position.
    if (FindButton(mainSkin_.get(), names::kProfileSelect)) {
        for (int j = 0; j < 5; ++j) profileMenu_->addAction(EscapeMenuCaption(ProfileLabel(j)))->setData(j);
    }
    registry_->CurrentDevice = 0;
    return true;
}

void TForm1::changeEvent(QEvent* event) {
    // The base handler runs first. Only activation and window-state changes are passed on, to
    // every device in the registry. The registry check covers events that arrive before it exists.
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange && event->type() != QEvent::WindowStateChange)
        return;
    if (!registry_) return;
    for (int i = 0; i < registry_->GetDeviceCount(); ++i)
        if (auto* d = registry_->GetDevice(i)) d->OnWindowStateChanged();
}

void TForm1::CreateKeyboardPages() {
    // Key names in the pages' captions follow the X server's keyboard layout; the layout is
    // read the first time a name is shown.
    static std::once_flag keyNames;
    // The once_flag is static, so the layout hook is installed at most once per process, even when
    // the window is rebuilt. It is installed only under the X11 platform plugin.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        std::call_once(keyNames, [] { InstallXkbKeyNamesOnFirstUse(std::string()); });
    // The text editor and the macro window are created once and survive rebuilds. They are made
    // even when no keyboard is present.
    if (!textEditor_)
        textEditor_ = std::make_unique<editors::TFormEdit>(
            this, *services_, skinFolder_, [this](int id) { return GetText(id); });
    if (!macroWindow_)
        macroWindow_ = std::make_unique<macro::TFormSetup>(
            this, *services_, macroStore_, skinFolder_, [this](int id) { return GetText(id); },
            [this] { return Capture(); });
    device::TClassDevice4172* keyboard = registry_->GetKeyboard();
    // Pages exist only for the keyboard device and are built only once; a later rebuild keeps the
    // first set.
    if (!keyboard || keyboardPages_) return;
    pages::PageContext context;
    context.form = this;
    context.services = services_.get();
    context.text = [this](int id) { return GetText(id); };
    context.fontFace = [this] { return UiFontName(); };
    context.keyActionMenu = keyActionMenu_.get();
    context.textEditor = textEditor_.get();
    context.macroWindow = macroWindow_.get();
    // The keyboard pointer is captured raw. The test asks whether that same device is the current
    // one.
    context.keyboardShown = [this, keyboard] {
        return registry_->GetCurrentDevice() == keyboard;
    };
    context.windowInFront = [this] {
        return isVisible() && !isMinimized() && isActiveWindow();
    };
    // The form owns the pages; the keyboard gets a plain pointer to them through SetPages.
    keyboardPages_ = std::make_unique<pages::KeyboardPages>(std::move(context), *keyboard);
    keyboard->SetPages(keyboardPages_.get());
}

// Items are styled with empty text. ApplyMainWindowTexts and RefreshDeviceCaptions fill the
// captions later. The four page tabs become hidden toggles until RebuildPageTabs shows as many as
// the current device needs. pageTabs_ keeps their pointers so RebuildPageTabs can rename them.
void TForm1::StyleMainItems() {
    TSkin* s = mainSkin_.get();
    const QString none;
    SetLabel3Colours(s, names::kLanguage, none, kAlignCentre, 10, kGrey, kLightGrey, kRed, fsBold,
                     false, false, false);
    for (int j = 0; j < 4; ++j) {
        SetLabel4Colours(s, names::kPageTabs[j], none, kAlignCentre, 14, kCommandColours, fsBold,
                         false, false, false);
        MakeToggle(s, names::kPageTabs[j], 0, false);
        SetDrawWhenHidden(s, names::kPageTabs[j], true);
        SetButtonVisible(s, names::kPageTabs[j], false);
        pageTabs_[j] = FindButton(s, names::kPageTabs[j]);
    }
    SetLabel4Colours(s, names::kProfileSelect, none, kAlignCentre, 14, kCommandColours, fsBold,
                     false, true, false);
    SetLabel4Colours(s, names::kProfileManagement, none, kAlignCentre, 14, kHotCommandColours,
                     fsBold, false, true, false);
    SetLabel(s, names::kDeviceCaption1, none, kAlignCentre, 10, kGrey, fsBold, true, true, true);
    SetLabel(s, names::kDeviceCaption, none, kAlignRight, 10, kGrey, fsBold, true, false, true);
    SetLabel(s, names::kPageCaption, none, kAlignLeft, 10, kGrey, fsBold, true, false, true);
    SetLabel3Colours(s, names::kDeviceSelectPopup, none, kAlignCentre, 14, kGrey, kLightGrey,
                     kWhite, fsBold, false, true, false);
    SetLabel(s, names::kSwFwVersion, none, kAlignLeft, 10, kWhite, fsBold, true, true, true);
    SetLabel(s, names::kSwVersion, none, kAlignCentre, 10, kWhite, fsBold, true, true, true);
    SetLabel(s, names::kHwVersion, none, kAlignCentre, 10, kWhite, fsBold, true, false, true);
    SetLabel(s, names::kNotSupportCaption, none, kAlignCentre, 14, kYellow, fsBold, true, true,
             true);
    for (std::string_view item : {names::kOk, names::kApply, names::kCancel, names::kReset,
                                  names::kImport, names::kExport, names::kResetDefault})
        SetLabel4Colours(s, item, none, kAlignCentre, 12, kCommandColours, fsBold, false, false,
                         false);
    SetLabel(s, names::kUpdateTool, none, kAlignCentre, 7, kWhite, 0, false, false, false);
    SetLabel4Colours(s, names::kUpdateButton, none, kAlignCentre, 12,
                     {kYellow, kLightGrey, kWhite, kDisabledGrey}, fsBold, false, false, false);
    // Stays disabled until RefreshUpdateTool finds a usable device that offers an update.
    SetButtonEnabled(s, names::kUpdateButton, false);
    SetLabel4Colours(s, names::kLightSync, none, kAlignCentre, 14, kCommandColours, fsBold, false,
                     true, false);
    SetLabel3Colours(s, names::kWeb, none, kAlignCentre, 10, kGrey, kLightGrey, kRed, fsBold,
                     false, false, true);
    // The device picture frame starts empty; RefreshDeviceCaptions shows the current device's
    // image in it.
    MakeImageFrame(s, names::kDeviceImage, "");
}

void TForm1::ApplyMainWindowTexts() {
    TSkin* s = mainSkin_.get();
    // Does nothing before the main skin exists.
    if (!s) return;
    SetButtonText(s, names::kLanguage, Text(kTextLanguageName));
    SetButtonText(s, names::kProfileManagement, Text(kTextProfileManagement));
    SetButtonText(s, names::kOk, Text(TFormHint::kTextOk));
    SetButtonText(s, names::kApply, Text(kTextSave));
    SetButtonText(s, names::kCancel, Text(TFormHint::kTextCancel));
    SetButtonText(s, names::kReset, Text(kTextReset));
    SetButtonText(s, names::kImport, Text(kTextImport));
    SetButtonText(s, names::kExport, Text(kTextExport));
    SetButtonText(s, names::kLightSync, Text(kTextLightSync));
    SetButtonText(s, names::kResetDefault, Text(kTextDefault));
    for (int j = 0; j < 4; ++j)
        SetButtonText(s, names::kPageTabs[j], PageTabText(j));
    SetButtonText(s, names::kWeb, MakerWebSite());
    // Two lines either way: "DEMO" over the version in demo mode, an empty first line otherwise,
    // so the version always sits on the second line.
    SetButtonText(s, names::kSwVersion,
                  (IsDemoMode() ? QStringLiteral("DEMO") : QString()) + QLatin1Char('\n') +
                      ProgramVersion());
}

// ---- Clicks ------------------------------------------------------------------------------

void TForm1::ClickItem(std::string_view name) {
    // Clicks an item by name as if the user had. A name the skin lacks is ignored.
    if (TSkinButton* b = FindButton(mainSkin_.get(), name)) MainSkinClick(mainSkin_.get(), b);
}

// The item's name is looked up first among the click targets, then among the page tabs. A name in
// neither list, such as a tab renamed by RebuildPageTabs, is ignored.
void TForm1::MainSkinClick(TSkin* skin, TSkinButton* item) {
    if (!item) return;
    const int target = IndexOfName(item->Name, names::kClickTargets);
    if (target < 0) {
        const int tab = IndexOfName(item->Name, names::kPageTabs);
        // A tab counts as the light sync tab only when the current device supports light sync and
        // the tab's index equals its page count. Every other tab shows a device page.
        if (tab >= 0 && IsLightSyncTab(tab)) {
            EditLightSync();
            // The tab opens a dialog, not a page: the page shown keeps its tab checked.
            if (device::TClassDevice* d = registry_->GetCurrentDevice();
                d && mainSkin_ && d->ActivePage >= 0 && d->ActivePage < 4)
                SetButtonChecked(mainSkin_.get(), names::kPageTabs[d->ActivePage], true);
        } else if (tab >= 0) {
            ShowDevicePage(tab);
        }
        return;
    }
    // Fetched once for the cases below that act on the current device; each of them checks for
    // null.
    device::TClassDevice* current = registry_->GetCurrentDevice();
    switch (target) {
        case kClickMin:
            showMinimized();
            break;
        case kClickExit:
        case kClickCancel:
            close();
            break;
        case kClickOk:
        case kClickApply:
            // Every device is asked to write its shown profile, even after an earlier one fails.
            // KeepAliveDevices runs afterwards either way. Only OK then closes the window; Apply
            // leaves it open.
            for (int i = 0; i < registry_->GetDeviceCount(); ++i) {
                auto* d = registry_->GetDevice(i);
                // A SAVE that the keyboard or the disk refused is said, not passed over in
                // silence (the files keep what they held; the next attach brings the
                // keyboard and the files back into agreement).
                if (d && !d->WriteShownProfile(true) && !formState_.IsTerminating())
                    services_->ShowFailedSave("SAVE failed", d->LastError());
            }
            registry_->KeepAliveDevices(-1);
            if (target == kClickOk) close();
            break;
        case kClickHelp:
        case kClickWeb:
            // Help and Web open the same address.
            QDesktopServices::openUrl(QUrl(MakerWebSite()));
            break;
        // PagePos is only the placement marker and has no action.
        case kClickPagePos:
            break;
        case kClickLanguage:
            // The menu's tag for the chosen entry goes to ChangeLanguage. After the menu, the
            // hover state of all items is reset.
            services_->ShowPopupMenu(languageMenu_.get(), skin, names::kLanguage, kPopupBelow,
                                     [this](QAction*, int tag) { ChangeLanguage(tag); });
            ResetAllHover();
            break;
        case kClickPrevDevice:
            registry_->SelectPrevDevice();
            break;
        case kClickNextDevice:
            registry_->SelectNextDevice();
            break;
        case kClickProfileSelect:
            services_->ShowPopupMenu(profileMenu_.get(), skin, names::kProfileSelect, kPopupBelow,
                                     [this](QAction* a, int) { ChooseProfileFromMenu(a); });
            break;
        case kClickProfileManagement: {
            // The rectangle has the window's size, and its left edge is shifted by the item's
            // right edge. For example, a window at (100, 50) and an item ending at x 300 give a
            // dialog rectangle starting at (400, 50).
            const QRect r(geometry().topLeft() + QPoint(item->Main.Rect.right, 0), size());
            OpenProfileManager(r);
            break;
        }
        case kClickUpdateTool: {
            // Also with nothing pending while a keyboard is there: the window then flashes a
            // firmware file the user picks.
            device::TClassDevice* d = registry_->GetCurrentDevice();
            // Same condition that RefreshUpdateTool uses to enable this item, so a click only acts
            // when the item is enabled.
            if (pendingUpdateCount_ > 0 || (d && d->IsUsable())) OpenUpdateDialog(false);
            break;
        }
        case kClickUpdateButton:
            // The second argument, true, is the difference from the Update Tool click, and this
            // path needs updates to be pending.
            if (pendingUpdateCount_ > 0) OpenUpdateDialog(true);
            break;
        case kClickDeviceSelect: {
            // The menu is rebuilt on every click from the devices available at that moment. Each
            // action holds the registry index, so skipping unavailable devices does not shift the
            // selection.
            deviceMenu_->clear();
            for (int i = 0; i < registry_->GetDeviceCount(); ++i) {
                if (!registry_->IsDeviceAvailable(true, i)) continue;
                deviceMenu_
                    ->addAction(EscapeMenuCaption(
                        QString::fromStdString(ModelName(*registry_->GetDevice(i)))))
                    ->setData(i);
            }
            services_->ShowPopupMenu(deviceMenu_.get(), skin, names::kDeviceSelectPopup,
                                     kPopupBelow,
                                     [this](QAction* a, int) { ChooseDeviceFromMenu(a); });
            break;
        }
        case kClickResetDefault:
            // The question is asked even with no current device, but the profile is reset only
            // when the box returns 1 and a device exists.
            if (ShowMessageBox("skin_message.ini", Text(kTextResetQuestion), Text(kTextDefault),
                               Text(kTextResetHint)) == 1 &&
                current) {
                current->ResetShownProfile();
                RefreshProfileSelector();
            }
            break;
        case kClickReset:
            // Each device gets OnWindowHidden(false), then the current device is selected again
            // with the second argument true.
            for (int i = 0; i < registry_->GetDeviceCount(); ++i)
                if (auto* d = registry_->GetDevice(i)) d->OnWindowHidden(false);
            registry_->SelectDevice(registry_->CurrentDevice, true);
            break;
        case kClickImport:
            if (current) ImportProfileDialog(current->ShownProfile);
            break;
        case kClickExport:
            if (current) ExportProfileDialog(current->ShownProfile);
            break;
        case kClickLightSync:
            if (current && current->SupportsLightSync()) EditLightSync();
            break;
    }
}

// The action data is the profile index set in BuildMainWindow. The selector is refreshed after the
// switch so its caption and bold entry follow.
void TForm1::ChooseProfileFromMenu(QAction* action) {
    device::TClassDevice* d = registry_->GetCurrentDevice();
    if (!d || !action) return;
    d->ShowProfile(action->data().toInt());
    RefreshProfileSelector();
}

// If the chosen index cannot be selected, for example because the device went away after the menu
// was built, the registry moves on to the next device instead.
void TForm1::ChooseDeviceFromMenu(QAction* action) {
    if (!action) return;
    if (!registry_->SelectDevice(action->data().toInt(), false)) registry_->SelectNextDevice();
}

// ---- Captions ----------------------------------------------------------------------------

void TForm1::RefreshDeviceCaptions() {
    // Does nothing before the skin exists. n counts the available devices and decides whether
    // device switching is offered. The firmware text starts as "---" and changes only when the
    // current device exists and the registry reports it available.
    TSkin* s = mainSkin_.get();
    if (!s) return;
    int n = 0;
    for (int i = 0; i < registry_->GetDeviceCount(); ++i)
        if (registry_->IsDeviceAvailable(true, i)) ++n;
    device::TClassDevice* d = registry_->GetCurrentDevice();
    QString fw = QStringLiteral("---");
    if (d && registry_->IsDeviceAvailable(false, -1)) {
        if (d->FirmwareVersion >= 0) fw = FirmwareVersionText(d->FirmwareVersion);
        // An unusable device is labelled virtual instead of showing its version, except while a
        // flash is running.
        if (!d->IsUsable() && !formState_.flashInProgress) fw = QStringLiteral("(Virtual Device)");
    }
    if (d) {
        // A requested page wins over the active one. For example, RequestedPage -1 and ActivePage
        // 2 name page 2.
        const int page = d->RequestedPage >= 0 ? d->RequestedPage : d->ActivePage;
        SetButtonText(s, names::kPageCaption, Text(d->PageTextId(page)));
        const QString model = QString::fromStdString(ModelName(*d));
        SetButtonText(s, names::kDeviceCaption1, model);
        SetButtonText(s, names::kDeviceCaption, model);
        // A device whose firmware is not accepted gets an all-red device selector.
        if (d->FirmwareOk) {
            SetLabel3Colours(s, names::kDeviceSelectPopup, model, kAlignCentre, 14, kGrey,
                             kLightGrey, kWhite, fsBold, false, true, false);
        } else {
            SetLabel3Colours(s, names::kDeviceSelectPopup, model, kAlignCentre, 14, kRed, kRed,
                             kRed, fsBold, false, true, false);
        }
    }
    // With no current device the caption reads the program version and "FW: ---", prefixed
    // "DEMO-SW" in demo mode.
    SetButtonText(s, names::kSwFwVersion,
                  QStringLiteral("%1: %2, FW: %3")
                      .arg(IsDemoMode() ? QStringLiteral("DEMO-SW") : QStringLiteral("SW"),
                           ProgramVersion(), fw));
    // Having no device counts as firmware being fine, so the FW line stays white.
    const bool firmwareOk = !d || d->FirmwareOk;
    SetLabel(s, names::kHwVersion, QStringLiteral("FW: %1").arg(fw), kAlignCentre, 10,
             firmwareOk ? kWhite : kRed, fsBold, true, false, true);
    // Prev, next and the selector popup are enabled only when more than one device is available.
    SetButtonsEnabled(s, {names::kNextDevicePage, names::kPrevDevicePage, names::kDeviceSelectPopup},
                      n > 1);
    SetButtonEnabled(s, names::kLightSync, d && d->SupportsLightSync());
    RefreshUpdateTool();
    if (d) ShowFrameImage(s, names::kDeviceImage, skinFolder_, d->DeviceImageFile());
    QString notSupported;
    // Firmware trouble takes precedence over a hardware error. The hardware error is reported only
    // for a usable device.
    if (d && !d->FirmwareOk) notSupported = Text(kTextFirmwareNotSupported);
    else if (d && d->IsUsable() && d->HardwareError) notSupported = Text(kTextHardwareError);
    // StatusNote replaces the note whenever an access hint is pending, even over a firmware or
    // hardware message, and also when neither applies.
    if (!accessHint_.isEmpty() || notSupported.isEmpty()) notSupported = StatusNote();
    // The line naming the desktop's backends is long: it takes the small caption font so it
    // fits the caption's three lines; every other note keeps the large one.
    const bool backendsLine = desktopBackends_.session().wayland() &&
                              notSupported == QString::fromStdString(desktopBackends_.StatusLine());
    SetLabel(s, names::kNotSupportCaption, notSupported, kAlignCentre, backendsLine ? 10 : 14,
             kYellow, fsBold, true, true, true);
}

// Does nothing before the skin exists. Each tab is first hidden with drawing-when-hidden switched
// on, then that flag is switched off, before the visible tabs are chosen.
void TForm1::RebuildPageTabs() {
    TSkin* s = mainSkin_.get();
    if (!s) return;
    for (std::string_view tab : names::kPageTabs) {
        SetDrawWhenHidden(s, tab, true);
        SetButtonVisible(s, tab, false);
        SetDrawWhenHidden(s, tab, false);
    }
    device::TClassDevice* d = registry_->GetCurrentDevice();
    std::vector<std::pair<int, int>> pages;
    // The tab count is the device's page count, plus one for light sync, capped at four. For
    // example, two pages with light sync give three tabs: two pages and the light sync tab at
    // index 2.
    int count = d ? d->GetPageList(pages) : 0;
    if (d && d->SupportsLightSync()) ++count;
    count = std::min(count, 4);
    for (int j = 0; j < 4; ++j) {
        TSkinButton* tab = pageTabs_[j];
        if (!tab) continue;
        if (j < count) {
            tab->Name = std::string(names::kPageTabs[j]);
            tab->Visible = true;
        } else {
            // Unused tabs are renamed so that their name matches no entry in kPageTabs, and
            // MainSkinClick then ignores them. Name-based calls made for all tabs, as in
            // ApplyMainWindowTexts, find nothing under the old name.
            tab->Name = "[Zep-Remove-Page-" + std::to_string(j) + "]";
            tab->Visible = false;
        }
        // Uses the tab's current name, which may be the one just assigned, and the text
        // PageTabText gives for that index.
        SetButtonText(s, tab->Name, PageTabText(j));
    }
    Repaint(s, "", false);
}

void TForm1::ShowDevicePage(int index) {
    // The edits belong to the page being left: left visible, one would keep the input focus
    // under the next page and take the user's typing out of sight.
    HideEditControls(this);
    device::TClassDevice* d = registry_->GetCurrentDevice();
    if (!d) return;
    // A negative index means the page already requested or shown. Anything above 3 has no tab and
    // is ignored.
    if (index < 0) index = d->RequestedPage >= 0 ? d->RequestedPage : d->ActivePage;
    if (!mainSkin_ || index < 0 || index > 3) return;
    d->ShowPage(index);
    // The tab is only checked when it is not already, which avoids a second toggle of a checked
    // item.
    if (!IsButtonChecked(mainSkin_.get(), names::kPageTabs[index]))
        SetButtonChecked(mainSkin_.get(), names::kPageTabs[index], true);
    SetButtonText(mainSkin_.get(), names::kPageCaption, Text(d->PageTextId(index)));
}

void TForm1::RefreshProfileSelector() {
    device::TClassDevice* d = registry_->GetCurrentDevice();
    // With no device, profile 0 is treated as active.
    const int active = d ? d->ShownProfile : 0;
    if (profileMenu_) {
        const auto items = profileMenu_->actions();
        for (int j = 0; j < items.size(); ++j) {
            // Labels are rewritten on every refresh, so a language change reaches the menu. The
            // active profile is bolded and becomes the menu's default action.
            items[j]->setText(EscapeMenuCaption(ProfileLabel(j)));
            QFont font = items[j]->font();
            font.setBold(j == active);
            items[j]->setFont(font);
            if (j == active) profileMenu_->setDefaultAction(items[j]);
        }
    }
    SetButtonText(mainSkin_.get(), names::kProfileSelect, ProfileLabel(active));
}

// Only a positive count switches to the badge images, shows the number and enables the item. Zero
// or less restores the plain images and empty text. RefreshUpdateTool then recomputes whether the
// item is enabled, using the count stored here.
void TForm1::SetPendingUpdateCount(int count) {
    pendingUpdateCount_ = count;
    TSkin* s = mainSkin_.get();
    if (count <= 0) {
        SetButtonImages(s, names::kUpdateTool, skinFolder_, "Main_UpdateToolButton_normal.bmp",
                        "Main_UpdateToolButton_over.bmp", "Main_UpdateToolButton_down.bmp", "",
                        false);
        SetButtonText(s, names::kUpdateTool, QString());
    } else {
        SetButtonImages(s, names::kUpdateTool, skinFolder_, "Main_UpdateToolButton-1_normal.bmp",
                        "Main_UpdateToolButton-1_over.bmp", "Main_UpdateToolButton-1_down.bmp", "",
                        false);
        SetButtonText(s, names::kUpdateTool, QString::number(count));
        SetButtonEnabled(s, names::kUpdateTool, true);
    }
    RefreshUpdateTool();
}

void TForm1::RefreshUpdateTool() {
    TSkin* s = mainSkin_.get();
    if (!s) return;
    // The hint starts with the version-update text. Only when updates are pending and the update
    // window exists does its summary follow on a second line.
    QString hint = Text(kTextVersionUpdate);
    if (pendingUpdateCount_ > 0 && updateForm_) {
        const QString summary = updateForm_->UpdateSummary();
        if (!summary.isEmpty()) hint += QLatin1Char('\n') + summary;
    }
    SetButtonHint(s, names::kUpdateTool, hint, true, true);
    SetButtonText(s, names::kUpdateButton, Text(kTextUpdate));
    device::TClassDevice* d = registry_->GetCurrentDevice();
    // The Update button needs a usable current device that offers an update. The Update Tool needs
    // pending updates or any usable device.
    SetButtonEnabled(s, names::kUpdateButton, d && d->UpdateOffered && d->IsUsable());
    SetButtonEnabled(s, names::kUpdateTool, pendingUpdateCount_ > 0 || (d && d->IsUsable()));
}

// The light sync tab is the one right after the device's pages, so its index equals the page
// count. For example, three pages put light sync on tab 3.
bool TForm1::IsLightSyncTab(int tab) const {
    device::TClassDevice* d = registry_->GetCurrentDevice();
    if (!d || !d->SupportsLightSync()) return false;
    std::vector<std::pair<int, int>> pages;
    return tab == d->GetPageList(pages);
}

QString TForm1::PageTabText(int tab) const {
    // The tab after the pages reads as the "Light Sync" item does: it does what that does.
    if (IsLightSyncTab(tab)) return Text(kTextLightSync);
    device::TClassDevice* d = registry_->GetCurrentDevice();
    // Without a device, id -1 is looked up.
    return Text(d ? d->PageSecondId(tab) : -1);
}

// ---- Light sync ----------------------------------------------------------------------------

editors::LightSyncEditor* TForm1::LightSyncEditor() const {
    return lightSyncEditor_.data();
}

void TForm1::LightSyncMaskChanged(int mask) {
    // Only forwarded once the editor has been created; before that, no editor exists to take the
    // mask.
    if (lightSyncEditor_) lightSyncEditor_->SetPresentMask(mask);
}

void TForm1::EditLightSync() {
    // Created on first use and kept. A second call while it runs returns at once, so the editor is
    // never entered twice.
    if (!lightSyncEditor_)
        lightSyncEditor_ = new editors::LightSyncEditor(this, *services_, skinFolder_,
                                                        [this](int id) { return GetText(id); });
    if (lightSyncEditor_->IsRunning()) return;
    // The editor starts from the working state, copied into the confirmed one. Previews are sent
    // to the devices as they happen, with 0 as the second argument.
    lightSync_.ConfirmFromWorking();
    editors::LightSyncHooks hooks;
    hooks.presentMask = [this] { return registry_->LightSyncMask(); };
    hooks.preview = [this](const LightSyncData* record, int typeIndex) {
        registry_->ApplyLightSyncToDevices(record, 0, 0, typeIndex);
    };
    hooks.userColoursPath = configFolder_ + UserColourTable::kFileName;
    // Program watch is off while the editor runs. QPointer detects the form being destroyed during
    // the run, and nothing after the run touches a destroyed form or a terminating one.
    SetProgramWatch(false, false);
    const QPointer<TForm1> self(this);
    const int result = lightSyncEditor_->RunLightSyncEditor(
        std::string(z472::names::light_sync::kSkinFile), lightSync_.confirmed(), std::move(hooks));
    if (!self || formState_.IsTerminating()) return;
    SetProgramWatch(true, false);
    // Only OK copies the result back, saves it (a failure is reported), and applies it to the
    // devices with 1 as the second argument. KeepAliveDevices runs on every result.
    if (result == editors::LightSyncEditor::kResultOk) {
        lightSync_.WorkingFromConfirmed();
        std::string why;
        if (!lightSync_.SaveLightSyncData(&why)) services_->ShowFailedSave("light sync not saved", why);
        registry_->ApplyLightSyncToDevices(&lightSync_.confirmed().record, 1, 0, -1);
    }
    registry_->KeepAliveDevices(-1);
}

// ---- Profile files -------------------------------------------------------------------------

std::optional<QString> TForm1::AskFilePath(bool save, const QString& filter, const QString& suffix,
                                           const QString& proposed) {
    // The default suffix drops the extension's leading dot: ".abc" becomes "abc". The dialog opens
    // in the config folder, with the proposed name preselected when one is given.
    QFileDialog dialog(this);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix.mid(1));
    dialog.setDirectory(QString::fromStdString(configFolder_));
    if (!proposed.isEmpty()) dialog.selectFile(proposed);
    // EnterDialog and LeaveDialog bracket the modal run.
    EnterDialog();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    LeaveDialog();
    // The release of the click that closed the dialog must not reach the skin under the
    // mouse: wait until the button is up.
    while (!formState_.IsTerminating() && isVisible() &&
           (QGuiApplication::mouseButtons() & Qt::LeftButton))
        WaitWithMessages(10);
    // Returns nothing when the dialog is cancelled or no file was chosen; otherwise the first
    // selected file.
    if (!accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

// True as soon as any device rejects the path as a profile file. Import and export then stop
// without a message.
bool TForm1::AnyDeviceRefusesPath(const std::string& path) const {
    for (int i = 0; i < registry_->GetDeviceCount(); ++i)
        if (auto* d = registry_->GetDevice(i); d && !d->IsFreeProfilePath(path)) return true;
    return false;
}

// The filter reads "<type name> (*<extension>)". The profile's name, when there is one, is offered
// as the file name. The transfer's result is not checked.
void TForm1::ExportProfileDialog(int profile) {
    device::TClassDevice* d = registry_->GetCurrentDevice();
    if (!d) return;
    const QString ext = QString::fromStdString(d->ProfileFileExtension());
    const QString filter =
        QStringLiteral("%1 (*%2)").arg(QString::fromStdString(d->ProfileFileTypeName()), ext);
    const auto name = d->GetProfileName(profile, nullptr);
    const std::optional<QString> path =
        AskFilePath(true, filter, ext, name ? QString::fromStdU16String(*name) : QString());
    if (!path) return;
    const std::string chosen = path->toStdString();
    if (AnyDeviceRefusesPath(chosen)) return;
    d->TransferProfileFile(false, profile, chosen);
}

void TForm1::ImportProfileDialog(int profile) {
    device::TClassDevice* d = registry_->GetCurrentDevice();
    if (!d) return;
    const QString ext = QString::fromStdString(d->ProfileFileExtension());
    const QString filter =
        QStringLiteral("%1 (*%2)").arg(QString::fromStdString(d->ProfileFileTypeName()), ext);
    const std::optional<QString> path = AskFilePath(false, filter, ext, QString());
    if (!path) return;
    const std::string chosen = path->toStdString();
    if (AnyDeviceRefusesPath(chosen)) return;
    // A failed import stops here, before macros or the display are touched.
    if (!d->TransferProfileFile(true, profile, chosen)) return;
    // Macros the imported keys play go into the macro store; the key records take the names
    // the store gave them.
    if (auto* keyboard = dynamic_cast<device::TClassDevice4172*>(d)) {
        bool renamed = false;
        // Keys are read from index 0 until the device returns no record. Only records whose action
        // class, masked to its low seven bits, is a macro go to the store. The profile is saved
        // once at the end, and only if at least one record took a name from the store.
        for (int k = 0;; ++k) {
            std::optional<MacroRecord> record = d->GetKeyAssignment(k, profile);
            if (!record) break;
            if ((record->action().actionClass() & 0x7F) != kClassMacro) continue;
            if (macroStore_.AdoptMacroByName(*record))
                if (ProfileRecord* p = keyboard->Store().Profile(profile)) {
                    p->setKeyRecord(k, *record);
                    renamed = true;
                }
        }
        if (renamed) keyboard->Store().SaveProfiles(profile);
    }
    // Showing the shown profile again reloads it, so the imported contents appear.
    d->ShowProfile(d->ShownProfile);
    RefreshProfileSelector();
}

// With no current device the block stays default-constructed. Otherwise it holds the shown profile
// and, for each profile index, the name and linked path the device reports; missing ones are left
// unset.
editors::ProfileManagerBlock TForm1::ReadProfileManagerBlock() const {
    editors::ProfileManagerBlock block;
    device::TClassDevice* d = registry_->GetCurrentDevice();
    if (!d) return block;
    block.current = d->ShownProfile;
    for (int j = 0; j < editors::ProfileManagerBlock::kProfiles; ++j) {
        std::optional<std::u16string> path;
        const std::optional<std::u16string> name = d->GetProfileName(j, &path);
        if (name) block.setName(j, *name);
        if (path) block.setPath(j, *path);
    }
    return block;
}

// Only a keyboard device takes the block; for any other device the call does nothing. Profile
// indices without a record are skipped.
void TForm1::ApplyProfileManagerBlock(const editors::ProfileManagerBlock& block) {
    device::TClassDevice* d = registry_->GetCurrentDevice();
    auto* keyboard = dynamic_cast<device::TClassDevice4172*>(d);
    if (!keyboard) return;
    for (int j = 0; j < editors::ProfileManagerBlock::kProfiles; ++j) {
        ProfileRecord* p = keyboard->Store().Profile(j);
        if (!p) continue;
        p->setName(block.names[static_cast<std::size_t>(j)]);
        p->setProgram(block.paths[static_cast<std::size_t>(j)]);
    }
    // The program watch compares with its own list of links: it takes the new ones now, not
    // only at the next save of the profile files.
    keyboard->Store().SyncProfilePrograms();
    // The profile shown first, so that the selector names the profile now shown.
    d->ShowProfile(block.current);
    RefreshProfileSelector();
}

editors::ProfileManagerDialog* TForm1::ProfileManager() const {
    return profileManager_.data();
}

// Returns -1 when there is no device, when the dialog is not accepted, or when the form is gone or
// terminating. The hooks let the dialog apply, reread, import and export while it is open. After
// OK, the block is applied as it stands and the chosen profile index is returned.
int TForm1::OpenProfileManager(QRect rect) {
    device::TClassDevice* d = registry_->GetCurrentDevice();
    if (!d) return -1;
    if (!profileManager_)
        profileManager_ = new editors::ProfileManagerDialog(
            this, *services_, skinFolder_, [this](int id) { return GetText(id); });
    editors::ProfileManagerBlock block = ReadProfileManagerBlock();
    editors::ProfileManagerHooks hooks;
    hooks.apply = [this](const editors::ProfileManagerBlock& b) { ApplyProfileManagerBlock(b); };
    hooks.read = [this] { return ReadProfileManagerBlock(); };
    hooks.importProfile = [this](int profile) { ImportProfileDialog(profile); };
    hooks.exportProfile = [this](int profile) { ExportProfileDialog(profile); };
    // No profile switch while the links are being edited.
    SetProgramWatch(false, false);
    // The same guard as in EditLightSync, for a form destroyed during the modal run.
    const QPointer<TForm1> self(this);
    const int result = profileManager_->RunProfileManager(
        std::string(z472::names::profile_manager::kSkinFile), block, rect, std::move(hooks));
    if (!self || formState_.IsTerminating()) return -1;
    SetProgramWatch(true, false);
    if (result != editors::ProfileManagerDialog::kResultOk) return -1;
    ApplyProfileManagerBlock(block);
    return block.current;
}

// ---- Message box -----------------------------------------------------------------------------

int TForm1::ShowMessageBox(const std::string& skinIni, const QString& message, const QString& title,
                           const QString& line2) {
    // Converts the texts to UTF-16 and returns the hint form's result unchanged; the Reset Default
    // case compares it with 1.
    return formHint_->ShowMessageBox(skinIni, message.toStdU16String(), title.toStdU16String(),
                                     line2.toStdU16String());
}

}  // namespace z472::shell
