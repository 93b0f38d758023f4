/*
 * Converts a button window's boxes, face colour and font into the set file's 19-field record, and
 * back again. record() writes each field from the controls. The loader calls applyRecordTexts for
 * the texts, colour, font and flags, then applyRecordPlace for the position and size boxes, whose
 * handlers move and size the window, then loadPictureByName for the face picture.
 */
#include "buttons/ButtonSet.h"
#include "buttons/ButtonValues.h"
#include "buttons/ButtonWindow.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/qt/PictureFile.h"

#include <cmath>
#include <cstdio>

// A button window's record in the set file: written from its boxes, read back into them.

namespace corvane {

using namespace buttonvalues;

ButtonRecord ButtonWindow::record() const {
    const ControlSet& c = m_controls;
    char digits[16];
    // The number is zero-padded to three digits: 7 gives "007", while 1234 stays "1234".
    std::snprintf(digits, sizeof digits, "%03d", toWhole(number()));
    ButtonRecord r;
    r[0] = digits;
    r[1] = c.text("INP_B_TXT");
    r[2] = c.text("INP_STR2SEND");
    r[3] = c.text("INP_B_POS_X");
    r[4] = c.text("INP_B_POS_Y");
    r[5] = c.text("INP_B_SIZE_X");
    r[6] = c.text("INP_B_SIZE_Y");
    r[7] = c.text("INP_WIN_PRE");
    r[8] = std::to_string(static_cast<int32_t>(c.get("B_ACTION").backColor()));
    // The font name is written to both field 9 and field 12.
    r[9] = m_font.name;
    r[10] = flagText(m_font.bold);
    r[11] = flagText(m_font.italic);
    r[12] = m_font.name;
    r[13] = fontSizeText(m_font.size);
    r[14] = flagText(m_font.strikethrough);
    r[15] = flagText(m_font.underline);
    r[16] = c.text("AFF_PIC_NAME");
    r[17] = c.value("SW_GAP") == 1 ? "1" : "0";
    r[18] = c.get("B_TRANSPARENT").tag();
    return r;
}

void ButtonWindow::applyRecordTexts(const ButtonRecord& r) {
    ControlSet& c = m_controls;
    c.setText("INP_B_TXT", r[1]);
    c.setText("INP_STR2SEND", r[2]);
    c.setText("INP_WIN_PRE", r[7]);
    if (const auto colour = colourValue(r[8]))
        c.get("B_ACTION").setBackColor(*colour);
    FaceFont f = m_font;
    if (!r[9].empty())
        f.name = r[9];
    f.bold = IS_TRUE(r[10]);
    f.italic = IS_TRUE(r[11]);
    // Field 12 is read after field 9, so a non-empty field 12 decides the name.
    if (!r[12].empty())
        f.name = r[12];
    // An unreadable size, or one not above zero, keeps the current size; the flags around it are
    // always overwritten.
    if (const float size = readFontSize(r[13]); size > 0)
        f.size = size;
    f.strikethrough = IS_TRUE(r[14]);
    f.underline = IS_TRUE(r[15]);
    setFaceFont(f);
    c.setText("AFF_PIC_NAME", r[16]);
    // SW_GAP is on only when the field's whole number is 1.
    c.setValue("SW_GAP", toWhole(readNumber(r[17])) == 1 ? 1 : 0);
    setTransparencyTag(r[18]);
}

// The transparency is a number; one that is not finite leaves the tag as it was.
void ButtonWindow::setTransparencyTag(const std::string& text) {
    const double v = readNumber(text);
    if (std::isfinite(v))
        m_controls.get("B_TRANSPARENT").setTag(decimalText(v));
}

void ButtonWindow::applyRecordPlace(const ButtonRecord& r) {
    // Positions are applied before sizes, in field order.
    for (int i : {3, 4, 5, 6}) {
        static const char* const kBoxes[] = {"INP_B_POS_X", "INP_B_POS_Y", "INP_B_SIZE_X", "INP_B_SIZE_Y"};
        Control& box = m_controls.get(kBoxes[i - 3]);
        // When the box already holds the value, a trailing blank is written first, so the final
        // write differs from the box's text.
        if (box.text() == r[static_cast<size_t>(i)])
            box.setText(r[static_cast<size_t>(i)] + " "); // the handler must run once
        box.setText(r[static_cast<size_t>(i)]);
    }
}

void ButtonWindow::loadPictureByName() {
    const std::string name = m_controls.text("AFF_PIC_NAME");
    QPixmap picture;
    // Read through the bounded reader: a FIFO at the name is never waited for.
    if (ButtonSet::isPictureName(name))
        picture = QPixmap::fromImage(loadPictureFile(m_set.instanceFile(name)));
    // A name that is not a picture name gives an empty picture, which clears the face.
    setPicture(picture);
}

} // namespace corvane
