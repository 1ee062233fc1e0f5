// SPDX-License-Identifier: MIT
// Owns the clipboard with a rich content, as a word processor or a browser would: plain text,
// HTML and a PNG image, in a process of its own. Prints "READY" once it owns the clipboard and
// "LOST" when another client takes it; exits when its standard input closes.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

void printLine(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    auto* data = new QMimeData;
    data->setText(QStringLiteral("rich clipboard text"));
    data->setHtml(QStringLiteral("<p><b>rich</b> clipboard</p>"));
    data->setData(QStringLiteral("image/png"), png);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (!clipboard->ownsClipboard())
            printLine("LOST");
    });
    printLine(clipboard->ownsClipboard() ? "READY" : "NOT OWNER");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
