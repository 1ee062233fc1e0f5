// SPDX-License-Identifier: MIT
#include "VirtualMicrophone.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace dictra::test {

// Builds virtual sound devices with the pactl, pacat and paplay tools, makes test tones and
// measures recordings. A VirtualMicrophone chains a null sink, a remapped source and a silent
// player, and its destructor takes them down in reverse order. writeTone() produces the files that
// playInto() sends to a sink, and wavSamples() reads recordings back for powerAt() and rmsOf(),
// which scale samples by 32768. pactl() blocks for up to 10 s and gives no result for a failed
// start, a timeout, a crash or a non-zero exit code.
std::optional<QString> pactl(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The sink has to exist first, because the source names its monitor as master. A failed step does
// not throw; it shows in isLoaded().
VirtualMicrophone::VirtualMicrophone(const QString& name) : m_name(name)
{
    const auto loadedSink =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + sink(),
               QStringLiteral("rate=16000"), QStringLiteral("channels=1")});
    // pactl prints the index of the new module. Text that is no number becomes 0, which isLoaded()
    // rejects just like -1.
    m_sinkModule = loadedSink ? loadedSink->toInt() : -1;
    const auto source = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                               QStringLiteral("master=") + this->sink() + QStringLiteral(".monitor"),
                               QStringLiteral("source_name=") + m_name});
    m_sourceModule = source ? source->toInt() : -1;
    // An idle null sink renders in blocks of seconds: a silent stream keeps it ticking.
    m_keepAlive.start(QStringLiteral("pacat"),
                      {QStringLiteral("--playback"), QStringLiteral("--device=") + this->sink(),
                       QStringLiteral("--latency-msec=20"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                       QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"), QStringLiteral("/dev/zero")});
    m_keepAlive.waitForStarted(5000);
    pactl({QStringLiteral("suspend-sink"), this->sink(), QStringLiteral("1")});
    pactl({QStringLiteral("suspend-sink"), this->sink(), QStringLiteral("0")});
}

VirtualMicrophone::~VirtualMicrophone()
{
    // /dev/zero has no end, so the player would not stop by itself.
    m_keepAlive.kill();
    m_keepAlive.waitForFinished(5000);
    if (m_sourceModule > 0)
        pactl({QStringLiteral("unload-module"), QString::number(m_sourceModule)});
    if (m_sinkModule > 0)
        pactl({QStringLiteral("unload-module"), QString::number(m_sinkModule)});
}

bool writeTone(const QString& path, double hz, double seconds)
{
    const int frames = int(16000 * seconds);
    QByteArray data(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian(qint16(std::lround(12000 * std::sin(2 * std::numbers::pi * hz * i / 16000))),
                        data.data() + 2 * i);
    QByteArray header("RIFF");
    const auto le32 = [](quint32 v) {
        QByteArray b(4, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    const auto le16 = [](quint16 v) {
        QByteArray b(2, 0);
        qToLittleEndian(v, b.data());
        return b;
    };
    // The RIFF size counts what follows it: 36 + 96000 = 96036 for 3 s. The fmt chunk says PCM,
    // one channel, 16000 frames and 32000 bytes a second.
    header += le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(16000) + le32(32000) +
              le16(2) + le16(16) + "data" + le32(quint32(data.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(header + data) == header.size() + data.size();
}

// The process has no parent, so the caller owns it.
QProcess* playInto(const QString& sink, const QString& wavPath)
{
    auto* p = new QProcess;
    p->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, wavPath});
    p->waitForStarted(5000);
    return p;
}

std::vector<qint16> wavSamples(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    qsizetype offset = 12;
    while (offset + 8 <= all.size()) {
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + offset + 4);
        if (all.mid(offset, 4) == "data") {
            // A size larger than the file is cut to what is there: with 1000 bytes left, 500
            // samples are read.
            const qsizetype count = std::min<qsizetype>(size, all.size() - offset - 8) / 2;
            std::vector<qint16> samples(static_cast<size_t>(count));
            for (qsizetype i = 0; i < count; ++i)
                samples[size_t(i)] = qFromLittleEndian<qint16>(all.constData() + offset + 8 + 2 * i);
            return samples;
        }
        // RIFF pads odd chunks to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        offset += 8 + qsizetype(size) + (size & 1);
    }
    return {};
}

double powerAt(const std::vector<qint16>& samples, double hz, int sampleRate)
{
    if (samples.empty())
        return 0;
    const double w = 2 * std::numbers::pi * hz / sampleRate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (qint16 x : samples) {
        const double s = x / 32768.0 + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
        total += (x / 32768.0) * (x / 32768.0);
    }
    // For amplitude a over N samples this nears (aN/2)² and total nears a²N/2, so the volume
    // cancels out below.
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A pure sine of any amplitude gives about 1.
    return total > 0 ? 2 * power / (double(samples.size()) * total) : 0;
}

double rmsOf(const std::vector<qint16>& samples, size_t from, size_t to)
{
    // Brings the default SIZE_MAX down to the length; an empty range then returns 0 before the
    // division.
    to = std::min(to, samples.size());
    if (from >= to)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
    return std::sqrt(sum / double(to - from));
}

} // namespace dictra::test
