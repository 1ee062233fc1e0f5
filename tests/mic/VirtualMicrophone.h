// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace dictra::test {

// A second virtual microphone on the session's PulseAudio: a null sink "<name>spk" whose
// monitor is remapped into the source "<name>", kept rendering by a silent stream. Loaded by
// the constructor, unloaded by the destructor.
class VirtualMicrophone final {
public:
    explicit VirtualMicrophone(const QString& name);
    ~VirtualMicrophone();

    bool isLoaded() const { return m_sinkModule > 0 && m_sourceModule > 0; }
    const QString& source() const { return m_name; }
    QString sink() const { return m_name + QStringLiteral("spk"); }

private:
    QString m_name;
    int m_sinkModule = -1;
    int m_sourceModule = -1;
    QProcess m_keepAlive;
};

// Runs pactl with the arguments; its standard output, or nothing when it failed.
std::optional<QString> pactl(const QStringList& arguments);

// Writes a sine tone (16 kHz mono 16-bit WAV) of the given frequency and length.
bool writeTone(const QString& path, double hz, double seconds);
// Plays a WAV file into a sink, in the background.
QProcess* playInto(const QString& sink, const QString& wavPath);

// The 16-bit samples of a WAV file's data chunk (empty when it cannot be read).
std::vector<qint16> wavSamples(const QString& path);
// The share of the signal's power at this frequency (Goertzel), 0 to about 1.
double powerAt(const std::vector<qint16>& samples, double hz, int sampleRate = 16000);
double rmsOf(const std::vector<qint16>& samples, size_t from = 0, size_t to = SIZE_MAX);

} // namespace dictra::test
