// The macro selection (mode 4 of the macro window, "skin_select_macro.ini"): picks a macro of
// the store for the key from a drop-down of their names and sets how it plays back (repeat
// times, until the key is pressed again, while the key is held). OK gives the key the chosen
// macro; the store file is not written. An empty store opens nothing (result 2).
#pragma once

#include <QObject>

#include "core/macro_manager.h"
#include "macro/macro_window_mode.h"

class QMenu;

namespace z472::macro {

class TFormSetup;

class MacroSelectMode : public QObject, public MacroWindowMode {
    Q_OBJECT
public:
    explicit MacroSelectMode(TFormSetup& window);

    void Layout(TSkin* skin) override;
    bool Show() override;
    void Click(TSkinButton* button) override;
    bool Commit() override;
    void Closing() override;
    void SkinFreed() override { skin_ = nullptr; }

    // For tests.
    QMenu* NamesMenu() const { return namesMenu_; }

private:
    void ShowRecord();

    TFormSetup& window_;
    MacroManager manager_;
    TSkin* skin_ = nullptr;
    QMenu* namesMenu_ = nullptr;
    bool open_ = false;
};

}  // namespace z472::macro
