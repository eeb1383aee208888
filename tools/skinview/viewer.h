// The viewer's window: a plain borderless form with the skin on it, the preview of its
// recipe applied, a skinned list box laid over every list well, a skinned popup menu behind
// every drop-down, a centred edit over every edit field, and a log of clicks, picks, rows
// and edits (stdout, one line each, and the skin's status caption when it has one).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "paint_recipe.h"
#include "skin/skin.h"
#include "skin_location.h"

class QLineEdit;
class QListWidget;
class QMenu;

namespace z472::skinview {

class Viewer : public QWidget {
public:
    Viewer(SkinLocation where, std::optional<skinbuild::SkinSource> source);
    ~Viewer() override;

    // Creates the skin, applies the preview, places the window centred on the screen and
    // shows it. False with the reason when the skin cannot be created.
    bool open(std::string* why);

    // Saves what the screen shows of the window (popup menus included) as a PNG file.
    bool saveScreenshot(const QString& file);

    // Plays a script of mouse actions through the window system, one step every 150 ms,
    // then calls done. Steps, separated by ";":
    //   hover T | press T | click T       T = a button name, or NAME:up, NAME:down (number
    //                                     box arrows), NAME:thumb (slider thumb); the point
    //                                     is the centre of that rectangle
    //   move X Y | release                pointer to picture coordinates; left button up
    //   highlight ITEM | pick ITEM        hover or choose an item of the open popup menu
    //   row N                             select row N of the first list box
    //   type TEXT                         replace the first edit's text, then Enter
    //   wait MS
    // False with the reason for a step that cannot be read or names no button.
    bool play(const QString& script, std::function<void()> done, std::string* why);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onClick(TSkin* skin, TSkinButton* button);
    void log(const QString& line);
    void addListBoxes();
    void addEdits();
    void playNext(int index);
    bool playStep(const QString& step, std::string* why);
    bool target(const QString& spec, QPoint* point, std::string* why) const;
    void pointer(const QPoint& picturePoint, int action);  // 0 move, 1 press, 2 release
    void openMenu(TSkinButton* button, const skinbuild::PaintStep& step);
    const skinbuild::PaintStep* stepOf(const std::string& name) const;

    SkinLocation where_;
    std::optional<skinbuild::SkinSource> source_;
    SkinPtr skin_;
    std::map<std::string, const skinbuild::PaintStep*> steps_;  // button name -> its step
    QStringList events_;    // the latest events, for the status caption
    QPointer<QMenu> menu_;  // the open popup menu
    QListWidget* firstList_ = nullptr;
    QLineEdit* firstEdit_ = nullptr;
    std::map<std::string, QString> menuChoice_;  // drop-down name -> the item picked last
    QPoint pointer_;      // where the played pointer is, in picture coordinates
    bool held_ = false;   // the played left button is down
    QStringList script_;  // the steps of --play
    std::function<void()> scriptDone_;
};

}  // namespace z472::skinview
