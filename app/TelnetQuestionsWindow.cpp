/*
 * Builds the questionnaire window as a grid of widgets, each tied to one of the questionnaire's
 * controls: a bold header row, then one row per question, then a group of record options beside
 * the B_INIT_TERM button. Every widget is made by makeComboBox or new and passed through
 * bindWidget, so the widgets show and change the controls' values and the window holds no values
 * of its own. The window is tracked under its object name when an OwnWindows is given.
 */
#include "app/TelnetQuestionsWindow.h"

#include "channels/TelnetQuestionnaire.h"
#include "platform/controls/ControlBinder.h"
#include "platform/controls/ControlWidget.h"
#include "platform/qt/OwnWindows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The widths of the row's columns, in pixels: number, prompt, next, nothing, enable, type.
constexpr int kPromptWidth = 420;
// Both number lists, INP_QST_NEXT and INP_QST_NOTHING, get this same fixed width.
constexpr int kNumberListWidth = 64;
constexpr int kTypeWidth = 90;

// Binds the widget to the control and hands it back, so that it can be bound and placed in the
// layout in one expression.
template <class W> W* bound(Control& control, W* widget) {
    bindWidget(control, widget);
    return widget;
}

// Bold and word-wrapped, so that a long header such as the prompt column's wraps inside its column
// rather than widening it.
QLabel* header(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

TelnetQuestionsWindow::TelnetQuestionsWindow(TelnetQuestionnaire& questionnaire, OwnWindows* own, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("F_TELNET_QST"));
    setWindowTitle(QString::fromLatin1(TelnetQuestionnaire::kCaption));
    ControlSet& c = questionnaire.controls();

    auto* layout = new QVBoxLayout(this);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(6);
    rows->setVerticalSpacing(3);
    rows->addWidget(header("#", this), 0, 0);
    rows->addWidget(header("Question prompt (double click to edit)", this), 0, 1);
    rows->addWidget(header("Next", this), 0, 2);
    rows->addWidget(header("If empty", this), 0, 3);
    rows->addWidget(header("Type", this), 0, 5);
    // Row 0 holds the headers, so question k sits in grid row k + 1 (question 0 in row 1). Column
    // 4, the enable check box, has no header.
    for (int k = 0; k < TelnetQuestionnaire::kQuestions; ++k) {
        const int r = k + 1;
        rows->addWidget(bound(c.get("AFF_QST_NO", k), new QLabel(this)), r, 0);
        auto* prompt = bound(c.get("INP_QST_PROMPT", k), new QLineEdit(this));
        prompt->setMinimumWidth(kPromptWidth);
        rows->addWidget(prompt, r, 1);
        // Both lists are built the same way and differ only in their control name and grid column.
        for (auto [name, column] : {std::pair{"INP_QST_NEXT", 2}, std::pair{"INP_QST_NOTHING", 3}}) {
            QComboBox* box = makeComboBox(this);
            box->setFixedWidth(kNumberListWidth);
            rows->addWidget(bound(c.get(name, k), box), r, column);
        }
        rows->addWidget(bound(c.get("SW_QST_ENABLE", k), new QCheckBox(this)), r, 4);
        QComboBox* type = makeComboBox(this);
        type->setFixedWidth(kTypeWidth);
        rows->addWidget(bound(c.get("INP_FIELD_TYPE", k), type), r, 5);
    }
    // Only the prompt column takes extra width when the window grows; the other columns keep their
    // fixed widths.
    rows->setColumnStretch(1, 1);
    layout->addLayout(rows);

    auto* options = bound(c.get("FRAME_RECORD"), new QGroupBox(this));
    auto* line = new QHBoxLayout(options);
    line->addWidget(bound(c.get("SW_DATE"), new QCheckBox(options)));
    auto* pattern = bound(c.get("INP_DATE_FORMAT"), new QLineEdit(options));
    pattern->setFixedWidth(120);
    line->addWidget(pattern);
    line->addSpacing(16);
    line->addWidget(bound(c.get("SW_TIME"), new QCheckBox(options)));
    line->addSpacing(16);
    line->addWidget(bound(c.get("SW_IP_ADDR"), new QCheckBox(options)));
    line->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(options, 1);
    bottom->addWidget(bound(c.get("B_INIT_TERM"), new QPushButton(this)));
    layout->addLayout(bottom);

    // With no OwnWindows the window is built the same way but is not tracked.
    if (own)
        own->track(this, "F_TELNET_QST");
}

TelnetQuestionsWindow::~TelnetQuestionsWindow() {
    // The widgets are bound to the questionnaire's controls: they go first, while those live.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

// Does not block the caller; raise and activateWindow bring an already visible window to the front
// and give it focus.
void TelnetQuestionsWindow::showOnTop() {
    show();
    raise();
    activateWindow();
}

void TelnetQuestionsWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window: the terminals' state lives on.
    event->ignore();
    hide();
}

} // namespace corvane
