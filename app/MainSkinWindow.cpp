/*
 * Fills the MainSkin hooks with lambdas that read and change the main window and its colours at
 * each call. window and colours are captured by reference, so both must outlive the hooks. help is
 * called at each use, so the HelpLinks it returns is looked up afresh every time.
 */
#include "app/MainSkinWindow.h"

#include "app/FMain.h"
#include "app/HelpLinks.h"
#include "app/URLLink.h"
#include "platform/Ansi.h"
#include "platform/Colour.h"
#include "platform/qt/PictureFile.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace corvane {

void wireMainSkinWindow(MainSkin::Hooks& h, FMain& window, std::function<HelpLinks&()> help, MainSkinColours& colours) {
    h.caption = [&window] { return qStringToAnsi(window.windowTitle()); };
    h.setCaption = [&window](const std::string& c) { window.setWindowTitle(ansiToQString(c)); };
    h.foreColor = [&colours] { return colours.fore; };
    h.backColor = [&colours] { return colours.back; };
    // Keeps the raw values, which foreColor and backColor return unchanged, while the palette gets
    // resolveColour's conversion of them.
    h.setColors = [&window, &colours](uint32_t fore, uint32_t back) {
        colours.fore = fore;
        colours.back = back;
        QPalette p = window.palette();
        p.setColor(QPalette::WindowText, resolveColour(fore));
        p.setColor(QPalette::Window, resolveColour(back));
        window.setPalette(p);
    };
    constexpr int twips = FMain::kTwipsPerPixel;
    h.geometry = [&window] {
        // Multiplies pixels by the twips factor. Left and top come from the frame's corner, while
        // width and height are the window's own size.
        const QPoint corner = window.frameGeometry().topLeft();
        return std::vector<int>{corner.x() * twips, corner.y() * twips, window.width() * twips,
                                window.height() * twips};
    };
    // A top-level widget's move() places its frame: before the window has one, Qt asks the
    // window manager to put the frame's corner there.
    h.setGeometry = [&window](int left, int top, int width, int height) {
        // Integer division drops any remainder, so a setGeometry followed by geometry rounds each
        // value down to whole pixels' worth of twips.
        window.resize(width / twips, height / twips);
        window.move(left / twips, top / twips);
    };
    h.visible = [&window] { return window.isVisible(); };
    h.setVisible = [&window](bool v) { window.setVisible(v); };
    h.linkUrl = [help](const std::string& name) { return help().link(name).URL(); };
    h.setLinkUrl = [help](const std::string& name, const std::string& url) { help().link(name).setURL(url); };
    using Picture = MainSkin::Hooks::Picture;
    // The icon is taken at 32 by 32 pixels. A label gives its pixmap for any kind of picture, but
    // a button gives its icon only for Picture::Normal. A missing widget leaves the pixmap null.
    h.savePicture = [&window](const std::string& name, int index, Picture which, const QString& path, QString* error) {
        QPixmap pm;
        if (which == Picture::Icon) {
            pm = window.windowIcon().pixmap(32, 32);
        } else if (QWidget* w = window.widget(name, index)) {
            if (auto* label = qobject_cast<QLabel*>(w))
                pm = label->pixmap();
            else if (auto* button = qobject_cast<QAbstractButton*>(w); button && which == Picture::Normal)
                pm = button->icon().pixmap(button->iconSize());
        }
        if (pm.isNull())
            return true; // no picture: no file to write
        return which == Picture::Icon ? saveIcon(pm.toImage(), path, error)
                                      : saveBmpWithAlpha(pm.toImage(), path, error);
    };
    // Returns false when the file yields no image, or when the named widget is neither a label
    // nor, for Picture::Normal, a button. qobject_cast on a missing widget gives null, so that
    // case also ends in false.
    h.loadPicture = [&window](const std::string& name, int index, Picture which, const QString& path) {
        const QImage img = loadPictureFile(path);
        if (img.isNull())
            return false;
        const QPixmap pm = QPixmap::fromImage(img);
        if (which == Picture::Icon) {
            window.setWindowIcon(QIcon(pm));
            return true;
        }
        QWidget* w = window.widget(name, index);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setPixmap(pm);
            return true;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && which == Picture::Normal) {
            button->setIcon(QIcon(pm));
            return true;
        }
        return false;
    };
}

} // namespace corvane
