// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace dictra {

class UnsentDictations;

// The unsent dictations as rows with their time, why they are unsent, Send and Discard. Hidden
// while the list is empty. Light (the dashboard) or dark (the popover) to suit its host.
class UnsentListView final : public QWidget {
    Q_OBJECT

public:
    enum class Look { light, dark };

    UnsentListView(const UnsentDictations& list, Look look, QWidget* parent = nullptr);

signals:
    void sendRequested(const QString& wavPath);
    void discardRequested(const QString& wavPath);

private:
    void rebuild();

    const UnsentDictations& m_list;
    Look m_look;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace dictra
