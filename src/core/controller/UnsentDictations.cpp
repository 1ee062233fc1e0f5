// SPDX-License-Identifier: MIT
#include "UnsentDictations.h"

#include "DictationController.h"

#include <QFileInfo>

namespace dictra {

// Keeps a list of dictations found by their WAV path and emits changed() after an edit, so that
// views can refresh. The setters look the entry up through entry(), which reuses the search of
// find(); a path that is not listed is ignored by all of them except add(). A pointer from find()
// points into m_entries, so it must not be kept across a change of the list.
const UnsentDictation* UnsentDictations::find(const QString& wavPath) const
{
    for (const UnsentDictation& e : m_entries) {
        if (e.wavPath == wavPath)
            return &e;
    }
    return nullptr;
}

UnsentDictation* UnsentDictations::entry(const QString& wavPath)
{
    return const_cast<UnsentDictation*>(std::as_const(*this).find(wavPath));
}

void UnsentDictations::add(const QString& wavPath, const QString& reason, UnsentDictation::Origin origin)
{
    if (UnsentDictation* e = entry(wavPath)) {
        e->reason = reason;
        e->origin = origin;
    } else {
        m_entries.append({wavPath, reason, false, origin});
    }
    emit changed();
}

void UnsentDictations::setSending(const QString& wavPath, bool sending)
{
    // Setting the flag to the value it already has emits nothing, which spares the views a
    // refresh.
    if (UnsentDictation* e = entry(wavPath); e && e->sending != sending) {
        e->sending = sending;
        emit changed();
    }
}

void UnsentDictations::setFailed(const QString& wavPath, const QString& reason)
{
    if (UnsentDictation* e = entry(wavPath)) {
        e->sending = false;
        e->reason = reason;
        e->origin = UnsentDictation::Origin::failed; // it was sent: the detector no longer decides
        emit changed();
    }
}

void UnsentDictations::remove(const QString& wavPath)
{
    const auto removed = m_entries.removeIf([&](const UnsentDictation& e) { return e.wavPath == wavPath; });
    if (removed > 0)
        emit changed();
}

QString UnsentDictations::audioFileOf(const QString& wavPath)
{
    // The WAV file wins while both files exist.
    if (QFileInfo::exists(wavPath))
        return wavPath;
    const QString twin = DictationController::compressedTwin(wavPath);
    return QFileInfo::exists(twin) ? twin : QString();
}

} // namespace dictra
