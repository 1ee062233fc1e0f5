// SPDX-License-Identifier: MIT
#include "LiveAudioFeed.h"

#include "CodecModule.h"
#include "core/LogCategories.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace dictra {

// The capture thread's side. Its block is touched by the capture thread alone; the generation
// is the one value both threads share.
class LiveAudioFeed::Tap final : public SampleTap {
public:
    // A block waiting here is shorter than kBlockSamples, so an append of up to that many samples
    // fits without allocating on the capture thread.
    explicit Tap(LiveAudioFeed* feed) : m_feed(feed) { m_block.reserve(size_t(kBlockSamples) * 2); }

    void samples(const int16_t* samples, qint64 count) override
    {
        if (!follow())
            return;
        m_block.insert(m_block.end(), samples, samples + count);
        // Appends are not split: 1500 samples waiting and 320 more go out as one block of 1820.
        if (qsizetype(m_block.size()) >= kBlockSamples)
            post(false);
    }

    void finished() override
    {
        if (!follow())
            return;
        // Posted even when the block is empty, since the last flag is what brings the feed to emit
        // finished().
        post(true);
    }

    std::atomic<quint64> m_active{0};

private:
    // Whether a live session takes the audio now; the block starts empty for a new session.
    bool follow()
    {
        const quint64 generation = m_active.load(std::memory_order_acquire);
        if (generation == 0)
            return false;
        // Samples left over from a session that was stopped midway must not open the next one.
        if (generation != m_blockGeneration) {
            m_block.clear();
            m_blockGeneration = generation;
        }
        return true;
    }

    void post(bool last)
    {
        // A deep copy, so m_block can be refilled while the queued call still holds these bytes.
        QByteArray bytes(reinterpret_cast<const char*>(m_block.data()), qsizetype(m_block.size() * sizeof(int16_t)));
        m_block.clear();
        LiveAudioFeed* feed = m_feed;
        QMetaObject::invokeMethod(
            feed, [feed, generation = m_blockGeneration, bytes, last] { feed->receive(generation, bytes, last); },
            Qt::QueuedConnection);
    }

    LiveAudioFeed* m_feed;
    std::vector<int16_t> m_block;
    quint64 m_blockGeneration = 0;
};

LiveAudioFeed::LiveAudioFeed(std::shared_ptr<CodecModule> codec, QObject* parent)
    : QObject(parent), m_codec(std::move(codec)), m_tap(std::make_shared<Tap>(this))
{}

LiveAudioFeed::~LiveAudioFeed()
{
    m_tap->m_active.store(0);
}

std::shared_ptr<SampleTap> LiveAudioFeed::tap() const
{
    return m_tap;
}

void LiveAudioFeed::begin()
{
    // The counter is not reset by stop(), so a late block of an earlier recording cannot match a
    // new session's number.
    m_generation = ++m_counter;
    m_pending.clear();
    m_converter.reset();
    m_tap->m_active.store(m_generation, std::memory_order_release);
    if (!m_codec->loadedApi())
        m_codec->loadInBackground();
}

void LiveAudioFeed::stop()
{
    m_generation = 0;
    m_tap->m_active.store(0, std::memory_order_release);
    m_pending.clear();
    m_converter.reset();
}

// False while the module is still loading, with m_pending kept so that the next block retries with
// everything gathered so far. True means a converter exists, which receive() relies on when it
// flushes.
bool LiveAudioFeed::convertPending()
{
    if (!m_converter) {
        const codec::Api* api = m_codec->loadedApi();
        if (!api)
            return false;
        auto converter = CodecModule::createRateConverter(*api, kInputRate, kOutputRate);
        if (!converter) {
            qCWarning(lcLive) << "No rate converter for live audio:" << converter.error().description;
            return false;
        }
        m_converter = std::move(converter).value();
    }
    // Mono 16-bit, so a frame is two bytes: 3200 bytes are 1600 frames, which become about 2400 at
    // 24 kHz.
    const int frames = int(m_pending.size() / 2);
    if (frames == 0)
        return true;
    const int capacity = m_converter->outputCapacity(frames);
    m_converted.resize(size_t(std::max(capacity, 0)));
    const int produced = capacity > 0
                             ? m_converter->convert(m_converted.data(), capacity,
                                                    reinterpret_cast<const uint8_t*>(m_pending.constData()), frames)
                             : 0;
    m_pending.clear();
    if (produced > 0)
        emit audio(QByteArray(reinterpret_cast<const char*>(m_converted.data()), qsizetype(produced) * 2));
    return produced >= 0;
}

void LiveAudioFeed::receive(quint64 generation, const QByteArray& pcm16, bool last)
{
    if (generation == 0 || generation != m_generation)
        return;
    m_pending += pcm16;
    const bool converted = convertPending();
    if (!last)
        return;
    // Only the last block's outcome counts; an earlier false may just mean that the module was not
    // loaded yet.
    bool complete = converted;
    if (converted) {
        const int capacity = m_converter->outputCapacity(0);
        if (capacity > 0) {
            m_converted.resize(size_t(capacity));
            // Null input with zero frames draws out the tail the converter still holds back.
            const int produced = m_converter->convert(m_converted.data(), capacity, nullptr, 0);
            if (produced > 0)
                emit audio(QByteArray(reinterpret_cast<const char*>(m_converted.data()), qsizetype(produced) * 2));
        }
    }
    // Before the signal, so that a slot which calls begin() directly does not have its new session
    // wiped.
    stop();
    emit finished(complete);
}

} // namespace dictra
