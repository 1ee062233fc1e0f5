// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace dictra {

// Another application's clipboard as it offered it: each format by its name (an X11 target's
// atom name, or a Wayland mime type) with its bytes. The backends that keep snapshots read them
// within the same limits. A format that could not be had whole is left out (with the reason),
// the others are kept.
struct ClipboardSnapshot {
    enum class State {
        complete, // read: formats holds what could be kept, omitted what could not
        empty,    // nobody owns the clipboard
        tooLarge, // not one format fits within kMaxBytes
        failed,   // no display, the owner did not answer in time, or the read was cancelled
    };
    struct Format {
        QByteArray name;
        QByteArray data;
    };
    struct Omission {
        QByteArray name;
        QString reason;
    };

    // The most a snapshot keeps, all formats together, and the time its read may take.
    static constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kTimeLimitMs = 3000;
    // More formats than any application offers; above it only text and image formats are kept.
    static constexpr qsizetype kMaxFormats = 64;

    State state = State::failed;
    QList<Format> formats;
    QList<Omission> omitted;
    qsizetype totalBytes = 0;

    // "text/html, image/png (the owner went away while handing it over)", for the log: the
    // formats grouped by reason, a long group cut short.
    QString omissionList() const
    {
        QStringList reasons;
        QList<QStringList> names;
        for (const Omission& omission : omitted) {
            qsizetype group = reasons.indexOf(omission.reason);
            if (group < 0) {
                reasons << omission.reason;
                names.append(QStringList());
                group = reasons.size() - 1;
            }
            names[group] << QString::fromLatin1(omission.name);
        }
        constexpr qsizetype kNamesShown = 4;
        QStringList parts;
        for (qsizetype i = 0; i < reasons.size(); ++i) {
            QString part = names[i].mid(0, kNamesShown).join(QStringLiteral(", "));
            if (names[i].size() > kNamesShown)
                part += QStringLiteral(" and %1 more").arg(names[i].size() - kNamesShown);
            parts << part + QStringLiteral(" (") + reasons[i] + QLatin1Char(')');
        }
        return parts.join(QStringLiteral("; "));
    }

    // The formats to read of those offered: all of them up to kMaxFormats, else the text
    // formats, then the image formats, as many as fit; the rest go into leftOut.
    static QList<QByteArray> formatsToRead(const QList<QByteArray>& offered, QList<QByteArray>* leftOut)
    {
        if (offered.size() <= kMaxFormats)
            return offered;
        QList<QByteArray> kept;
        const auto isText = [](const QByteArray& name) {
            return name.startsWith("text/") || name == "UTF8_STRING" || name == "STRING" || name == "TEXT" ||
                   name == "COMPOUND_TEXT";
        };
        const auto isImage = [](const QByteArray& name) { return name.startsWith("image/"); };
        for (const bool textPass : {true, false}) {
            for (const QByteArray& name : offered) {
                const bool wanted = textPass ? isText(name) : isImage(name);
                if (kept.size() < kMaxFormats && wanted && !kept.contains(name))
                    kept << name;
            }
        }
        for (const QByteArray& name : offered) {
            if (!kept.contains(name) && leftOut != nullptr)
                *leftOut << name;
        }
        return kept;
    }
};

} // namespace dictra
