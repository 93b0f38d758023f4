// form_window: a small form for the field writer's end-to-end tests: three text fields and two
// buttons, laid out field, field, button, field, button so that the fields' and the buttons'
// numbers differ from their places in the window. It reports, one line each, on stdout:
//   READY <window id>              once shown
//   TEXT <field 1..3> <text hex>   every change of a field's text (UTF-8 in hexadecimal, "-" empty)
//   PRESS <button 1..2>            every press of a button
// Usage: form_window [--title TITLE]
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QFile out;

void report(const QByteArray& line) {
    out.write(line + '\n');
    out.flush();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"title", "Window title.", "title", "Corvane Form"});
    parser.process(app);
    if (!out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;

    QWidget window;
    window.setWindowTitle(parser.value("title"));
    auto* layout = new QVBoxLayout(&window);
    int fields = 0, buttons = 0;
    auto addField = [&] {
        const int n = ++fields;
        auto* field = new QLineEdit(&window);
        field->setAccessibleName(QStringLiteral("Field %1").arg(n));
        QObject::connect(field, &QLineEdit::textChanged, [n](const QString& text) {
            const QByteArray h = text.toUtf8().toHex();
            report("TEXT " + QByteArray::number(n) + ' ' + (h.isEmpty() ? QByteArray("-") : h));
        });
        layout->addWidget(field);
    };
    auto addButton = [&](const QString& caption) {
        const int n = ++buttons;
        auto* button = new QPushButton(caption, &window);
        QObject::connect(button, &QPushButton::clicked, [n] { report("PRESS " + QByteArray::number(n)); });
        layout->addWidget(button);
    };
    addField();
    addField();
    addButton(QStringLiteral("Apply"));
    addField();
    addButton(QStringLiteral("Send"));
    window.resize(300, 200);
    window.show();
    QTimer::singleShot(0, [&] { report("READY " + QByteArray::number(window.winId())); });
    return app.exec();
}
