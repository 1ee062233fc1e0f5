// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QStringList>

class QCoreApplication;

namespace dictra {

// Installs the translations matching `locale` (the system locale by default, which LANGUAGE,
// LC_ALL and LANG decide) on the application: DictraDesk's own texts, built into the program,
// and Qt's own (qtbase) where the system has them. English needs none: it is the source.
// Returns the files that were loaded, for the log and the tests.
QStringList installTranslations(QCoreApplication& app, const QLocale& locale = QLocale());

} // namespace dictra
