#include "platform/qt/TextFont.h"

#include "platform/Ansi.h"

#include <QFont>

namespace corvane {

QFont toQFont(const TextFont& f) {
    QFont font(ansiToQString(f.name));
    if (f.size > 0)
        font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setStrikeOut(f.strikethrough);
    font.setUnderline(f.underline);
    return font;
}

} // namespace corvane
