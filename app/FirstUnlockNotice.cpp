#include "app/ConfigLock.h"

#include "platform/qt/DialogMark.h"

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace corvane {

void ConfigLock::showFirstUnlockNotice(QWidget* parent, bool trayShown) {
    // A modal dialog of the program: keyboard text waits while it is open.
    const DialogMark::Open dialog;
    QDialog notice(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    notice.setFixedSize(4020 / 15, 5130 / 15);
    auto* layout = new QVBoxLayout(&notice);
    auto* banner = new QLabel(QStringLiteral("Corvane Dozedezo"), &notice);
    banner->setAlignment(Qt::AlignCenter);
    banner->setStyleSheet(QStringLiteral("background:#143c82;color:white;font-weight:bold;padding:6px"));
    auto* important = new QLabel(QStringLiteral("IMPORTANT"), &notice);
    important->setAlignment(Qt::AlignCenter);
    important->setStyleSheet(QStringLiteral("background:yellow;color:red;font:bold 24pt Arial"));
    // The task bar with an arrow to the program's tray icon.
    QPixmap tray(240, 110);
    tray.fill(Qt::white);
    {
        QPainter p(&tray);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(0, 80, 240, 30), QColor(60, 60, 70));
        p.fillRect(QRect(200, 86, 18, 18), QColor(40, 120, 200));
        p.setPen(QPen(Qt::red, 4));
        p.drawLine(QPoint(120, 20), QPoint(205, 78));
        p.drawLine(QPoint(205, 78), QPoint(188, 74));
        p.drawLine(QPoint(205, 78), QPoint(200, 62));
    }
    auto* picture = new QLabel(&notice);
    picture->setPixmap(tray);
    picture->setAlignment(Qt::AlignCenter);
    // Without a notification area there is no icon to point at: the window stays open instead.
    picture->setVisible(trayShown);
    auto* text = new QLabel(trayShown ? QStringLiteral("From the next start, Corvane Dozedezo runs in the notification "
                                                       "area: click its icon there to open this window.")
                                      : QStringLiteral("This desktop has no notification area, so Corvane Dozedezo "
                                                       "keeps this window open, at every start too. Type the "
                                                       "password into its top left box to change the configuration."),
                            &notice);
    text->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("OK"), &notice);
    ok->setMinimumHeight(48);
    // Enter answers OK as soon as the notice has the keyboard, before any of its controls has
    // been given the focus (a busy computer gives it late).
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &notice, &QDialog::accept);
    for (QWidget* w : std::initializer_list<QWidget*>{banner, important, picture, text, ok})
        layout->addWidget(w);
    notice.exec();
}

} // namespace corvane
