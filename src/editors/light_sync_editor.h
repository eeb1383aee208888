// The light sync editor ("skin_synchronize.ini"): the one lighting setting the main window
// keeps for every connected lighting device (effect, RGB or single colour, speed,
// brightness, the device types that take part, a colour and nine user colours). It edits a
// copy of the record and previews every change on the devices at once; OK hands the copy
// back, Cancel puts the devices back to the stored setting. Modal over the main window; the
// skin is created at each opening and freed when the editor closes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "core/light_sync.h"
#include "editors/colour_picker_part.h"
#include "skin/skin.h"

class QMenu;

namespace z472::ui {
class MainFormServices;
}

namespace z472::editors {

// What the editor asks of the main window.
struct LightSyncHooks {
    // The device types present: one bit per type, over the connected lighting devices.
    std::function<int()> presentMask;
    // Applies `record` to the lighting devices (all types for typeIndex < 0, else the devices
    // of that type); with no record the devices go back to the stored setting.
    std::function<void(const LightSyncData* record, int typeIndex)> preview;
    // The user colour table's file ("customDefineColor.txt" in the configuration folder);
    // empty: the table is neither read nor written.
    std::string userColoursPath;
};

class LightSyncEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;

    // `skinFolder` ends with '/'; `text` gives UI texts by id.
    LightSyncEditor(QWidget* mainForm, ui::MainFormServices& services, std::string skinFolder,
                    std::function<std::u16string(int id)> text);
    ~LightSyncEditor() override;

    // Edits `copy` (record and sum; the sum is carried along unchanged). Returns 1 (OK:
    // `copy` holds the edited record) or 2 (Cancel, Exit, Escape, or a skin that cannot be
    // loaded; the devices are put back).
    int RunLightSyncEditor(const std::string& skinFile, LightSyncCopy& copy, LightSyncHooks hooks);

    // The device types present changed (a device came or went): the icons follow.
    void SetPresentMask(int mask);

    // For tests.
    TSkin* Skin() const { return skin_.get(); }
    bool IsRunning() const { return running_; }
    const LightSyncData& Record() const { return copy_.record; }
    ColourPickerPart& Picker() { return picker_; }
    QMenu* EffectMenu() const { return effectMenu_; }

public slots:
    void reject() override;

private:
    void SkinClick(TSkinButton* button);
    void SetUpSkin();
    void ShowEffectPart();
    // Enables the colour controls in single-colour mode with an effect other than the colour
    // cycle, shows the colour, moves the field when asked and previews when asked.
    void ShowColourPart(bool updateField, bool preview);
    void ShowDeviceIcons();
    void ChooseEffect(int tag);
    void Preview(int typeIndex = -1);
    void ColourChanged(bool preview);
    // The picker's user colours A..I and current colour into the record.
    void TakeColours();

    QWidget* mainForm_;
    ui::MainFormServices& services_;
    std::string skinFolder_;
    std::function<std::u16string(int)> text_;
    SkinPtr skin_;
    TSkinImage* image_ = nullptr;
    QMenu* effectMenu_ = nullptr;
    ColourPickerPart picker_;
    LightSyncCopy copy_;
    LightSyncHooks hooks_;
    int presentMask_ = 0;
    bool running_ = false;
};

}  // namespace z472::editors
