// SPDX-License-Identifier: MIT
// A window with one focused text field, used as the paste target of the X11 tests: it runs in a
// process of its own, as a real application would. Commands on standard input, one per line:
//   text   prints "TEXT <base64 of the field's UTF-8 text>"
//   clear  empties the field and prints "CLEARED"
//   select <base64>  sets the field's text, all of it selected, and prints "SET"
//   place <base64>   sets the field's text with the cursor at its end, and prints "SET"
// It prints "READY" once the window is shown and the field's text again when it exits.
// With the option --report-changes (after the title) it also prints, on every change of the
// field, "CHANGED <CLOCK_MONOTONIC ns> <base64 of the text>": the monotonic clock is the same in
// every process, so a benchmark can time a delivery from another process.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

void printLine(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray textLine(const QLineEdit& field)
{
    return "TEXT " + field.text().toUtf8().toBase64();
}

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("DictraPasteTarget"));
    auto* field = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(400, 80);
    window.show();
    field->setFocus();
    if (app.arguments().contains(QStringLiteral("--report-changes"))) {
        QObject::connect(field, &QLineEdit::textChanged, &app, [](const QString& text) {
            printLine("CHANGED " + QByteArray::number(monotonicNs()) + ' ' + text.toUtf8().toBase64());
        });
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "text") {
                printLine(textLine(*field));
            } else if (command == "clear") {
                field->clear();
                printLine("CLEARED");
            } else if (command.startsWith("select ") || command.startsWith("place ")) {
                // The field's text (base64), all of it selected, or the cursor at its end.
                const qsizetype space = command.indexOf(' ');
                field->setText(QString::fromUtf8(QByteArray::fromBase64(command.mid(space + 1))));
                if (command.startsWith("select "))
                    field->selectAll();
                else
                    field->end(false);
                printLine("SET");
            }
        }
    });
    printLine("READY");
    const int status = app.exec();
    printLine(textLine(*field));
    return status;
}
