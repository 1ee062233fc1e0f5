// SPDX-License-Identifier: MIT
// A window with one focused text field that reports the shortcuts it receives, used to see which
// keys a synthetic keystroke delivers. It prints "READY" once shown, then for every key press
// other than a lone modifier "KEY <the key with its modifiers, as QKeySequence portable text>".
// It quits when its standard input closes.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

void printLine(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

class KeyEchoField final : public QLineEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        default:
            printLine("KEY " + QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText).toUtf8());
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("DictraKeyEcho"));
    auto* field = new KeyEchoField;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(400, 80);
    window.show();
    field->setFocus();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    printLine("READY");
    return app.exec();
}
