// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace dictra {

class HistoryView;
class TextLabel;

// The history tab's tools under its title: the search field (results as you type, their
// count announced to screen readers), how long entries are kept (lowering it first asks, in a bar
// that names how many entries would go), the export of the shown entries, and the lines that say
// what went wrong (a history that cannot be kept, a failed export).
class HistoryToolbar final : public QWidget {
    Q_OBJECT

public:
    explicit HistoryToolbar(HistoryView& view);

    QLineEdit* searchField() const { return m_search; }
    void focusSearch();
    QComboBox* retentionPicker() const { return m_retention; }
    QWidget* confirmBar() const { return m_confirm; }
    // Shows how many entries the search found (announced), or nothing without a search.
    void showResultCount(int found);
    // The retention choices in the picker's order: days (0: every entry), then "keep none".
    static int daysAt(int index);
    static bool keepsAt(int index);
    // Writes the shown entries to path in the form its name filter or suffix gives.
    void exportTo(const QString& path, const QString& nameFilter);

private:
    void retentionPicked(int index);
    void confirmRetention();
    void cancelRetention();
    void selectCurrentRetention();
    void openExportDialog();
    void exportFinished(bool ok, const QString& message);
    void announce(QWidget* widget, const QString& text);

    HistoryView& m_view;
    QLineEdit* m_search = nullptr;
    TextLabel* m_resultCount = nullptr;
    QComboBox* m_retention = nullptr;
    QPushButton* m_export = nullptr;
    QWidget* m_confirm = nullptr;
    TextLabel* m_confirmText = nullptr;
    TextLabel* m_problem = nullptr;
    TextLabel* m_exportStatus = nullptr;
    int m_pendingIndex = -1;
    int m_exportCount = 0;
};

} // namespace dictra
