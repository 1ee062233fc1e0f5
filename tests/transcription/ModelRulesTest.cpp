// SPDX-License-Identifier: MIT
// Which service a base address reaches, the model and the fields each gets, the move away from
// retired models, and what the strict stand-in service accepts and answers.
#include "FakeTranscriptionService.h"
#include "core/settings/Settings.h"
#include "core/transcription/ServiceKind.h"
#include "core/transcription/TranscriptionManager.h"
#include "core/transcription/TranscriptionModels.h"
#include "core/transcription/TranscriptionOptions.h"
#include "fakes/StoredPreferences.h"
#include "fakes/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace dictra {
namespace {

// Follows the way from settings to a transcription request: the base address or an override gives
// the service kind, and the kind decides the default model, whether a retired name is replaced and
// which language and keyword fields are sent. The first tests check these rules as plain
// functions; the later ones upload a small file to a server started by the test and compare the
// fields it recorded. Environment variables and stored preferences are shared by the whole
// process, so fixtures and helpers clear or restore them. Both must be in place before Settings
// builds the options that the manager sends.
constexpr auto kKey = "sk-models-test-5e4d3c2b1a";
using Fields = QList<QPair<QString, QString>>;

// The fields as the stand-in records them: by name, the entries of a list in their order.
Fields byName(Fields fields)
{
    // The sort must be stable: two languages[] entries compare equal by name, and std::sort could
    // swap "de" and "en". Expected lists can then be written in any order of names, while the
    // order within a list still counts.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return fields;
}

TEST(ServiceKindTest, OnlyOpenAisHostOrTheOverrideIsOpenAi)
{
    // The host must match as a whole, ignoring case and an explicit port: a longer host that
    // merely starts with the name, or the name inside a path, stays compatible. The override is
    // trimmed and read without regard to case, and it beats the address; an unknown word such as
    // "something" leaves the decision to the address.
    const struct {
        const char* base;
        const char* override;
        ServiceKind kind;
    } cases[] = {
        {"https://api.openai.com", "", ServiceKind::openai},
        {"https://api.openai.com/", "", ServiceKind::openai},
        {"https://API.OpenAI.com:443", "", ServiceKind::openai},
        {"https://api.openai.com.example.org", "", ServiceKind::compatible},
        {"https://openai.com", "", ServiceKind::compatible},
        {"https://proxy.example.org/api.openai.com", "", ServiceKind::compatible},
        {"http://127.0.0.1:8080", "", ServiceKind::compatible},
        {"http://localhost:8000", "", ServiceKind::compatible},
        {"not a url", "", ServiceKind::compatible},
        {"", "", ServiceKind::compatible},
        {"http://127.0.0.1:8080", "openai", ServiceKind::openai},
        {"http://127.0.0.1:8080", " OpenAI\n", ServiceKind::openai},
        {"http://127.0.0.1:8080", "compatible", ServiceKind::compatible},
        {"https://api.openai.com", "something", ServiceKind::openai},
    };
    for (const auto& c : cases)
        EXPECT_EQ(servicekind::of(QString::fromUtf8(c.base), c.override), c.kind) << c.base << " / " << c.override;
}

TEST(TranscriptionModelsTest, RetiredModelsAndTheirSnapshotsGoToGptTranscribe)
{
    // A snapshot is a retired name followed by a date, as in gpt-4o-transcribe-2025-03-20. Other
    // endings, such as -latest, do not count, so a plain prefix comparison would retire too much.
    // Case is ignored.
    const struct {
        const char* model;
        bool retired;
    } cases[] = {
        {"whisper-1", true},
        {"gpt-4o-transcribe", true},
        {"GPT-4o-Mini-Transcribe", true},
        {"gpt-4o-mini-transcribe-2025-12-15", true},
        {"gpt-4o-transcribe-2025-03-20", true},
        {"gpt-transcribe", false},
        {"gpt-4o-transcribe-diarize", false}, // not a snapshot: another model
        {"gpt-4o-transcribe-latest", false},
        {"whisper-large-v3", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transcriptionmodels::isRetired(QString::fromUtf8(c.model)), c.retired) << c.model;
        // Both functions must agree: a replacement exists exactly for the names that count as
        // retired in this table.
        EXPECT_EQ(transcriptionmodels::replacementFor(QString::fromUtf8(c.model)),
                  c.retired ? std::optional<QString>(QStringLiteral("gpt-transcribe")) : std::nullopt)
            << c.model;
    }
    // value(0) gives an empty string for an empty list, so a missing offer fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(transcriptionmodels::offered().value(0), QStringLiteral("gpt-transcribe"));
    EXPECT_EQ(transcriptionmodels::defaultFor(ServiceKind::openai), QStringLiteral("gpt-transcribe"));
    // The default for compatible servers is a name that counts as retired above; retirement
    // applies to OpenAI's service, and other servers keep getting this name.
    EXPECT_EQ(transcriptionmodels::defaultFor(ServiceKind::compatible), QStringLiteral("gpt-4o-transcribe"));
}

class ModelMigrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        // The tests count log lines, so lines from earlier tests must be gone.
        test::clearDebugLog();
    }
    // Nothing stored comes back as nullopt, which the tests tell apart from a stored value.
    static std::optional<QString> stored(const char* key) { return prefs::readText(QString::fromLatin1(key)); }
};

// The settings' move of a retired model for a service of this kind (named by the environment,
// as a request would find it).
std::optional<transcriptionmodels::Migration> migrateStored(ServiceKind kind)
{
    // The previous values are kept because the variables belong to the process and would otherwise
    // leak into later tests.
    const QByteArray kindBefore = qgetenv("DICTRADESK_SERVICE_KIND");
    const QByteArray addressBefore = qgetenv("DICTRADESK_API_BASE_URL");
    // The override alone decides here, so the address can stay as it is. The compatible case needs
    // both steps: no override, and an address that is not OpenAI's host.
    if (kind == ServiceKind::openai) {
        qputenv("DICTRADESK_SERVICE_KIND", "openai");
    } else {
        qunsetenv("DICTRADESK_SERVICE_KIND");
        qputenv("DICTRADESK_API_BASE_URL", "http://127.0.0.1:9");
    }
    // The move has to happen before the variables are restored, since they tell Settings which
    // service it is dealing with.
    const auto moved = Settings().migrateRetiredModel();
    const auto restore = [](const char* name, const QByteArray& value) {
        // qgetenv returns an empty array for an unset variable as well as for an empty one, so an
        // empty value is put back as unset.
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("DICTRADESK_SERVICE_KIND", kindBefore);
    restore("DICTRADESK_API_BASE_URL", addressBefore);
    return moved;
}

TEST_F(ModelMigrationTest, AStoredRetiredModelMovesOnceOnOpenAisService)
{
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("gpt-4o-mini-transcribe"));
    const auto moved = migrateStored(ServiceKind::openai);
    // An ASSERT, because the next lines dereference the optional.
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->from, QStringLiteral("gpt-4o-mini-transcribe"));
    EXPECT_EQ(moved->to, QStringLiteral("gpt-transcribe"));
    EXPECT_EQ(stored(prefs::kTranscriptionModel), QStringLiteral("gpt-transcribe"));
    const QStringList lines = test::debugLogLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QLatin1String("gpt-4o-mini-transcribe"))) << lines[0].toStdString();

    // Once: a retired name chosen again afterwards is the user's choice and stays.
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("whisper-1"));
    // whisper-1 is a retired name too, so it is the memory of the first move, not the name, that
    // stops a second one. The log count below stays at one, as a skipped move writes no line.
    EXPECT_FALSE(migrateStored(ServiceKind::openai).has_value());
    EXPECT_EQ(stored(prefs::kTranscriptionModel), QStringLiteral("whisper-1"));
    EXPECT_EQ(test::debugLogLines().size(), 1);
}

TEST_F(ModelMigrationTest, NothingIsWrittenForACompatibleServerOrAProfileWithoutAModel)
{
    EXPECT_FALSE(migrateStored(ServiceKind::compatible).has_value());
    EXPECT_FALSE(migrateStored(ServiceKind::openai).has_value());
    // The default model is not written into an empty profile, and no move is noted, so the profile
    // still shows that nothing was chosen.
    EXPECT_FALSE(stored(prefs::kTranscriptionModel).has_value());
    EXPECT_FALSE(stored(prefs::kTranscriptionModelMigratedFrom).has_value());

    // The name is retired, but the service is not OpenAI's: neither the stored value nor the log
    // may change.
    prefs::writeText(QString::fromLatin1(prefs::kTranscriptionModel), QStringLiteral("whisper-1"));
    EXPECT_FALSE(migrateStored(ServiceKind::compatible).has_value());
    EXPECT_EQ(stored(prefs::kTranscriptionModel), QStringLiteral("whisper-1"));
    EXPECT_TRUE(test::debugLogLines().isEmpty());
}

TEST(TranscriptionLanguagesTest, OldSingleValuesLoadUnchangedAndListsKeepTheirOrder)
{
    using transcriptionoptions::joinLanguages;
    using transcriptionoptions::parseLanguages;
    EXPECT_EQ(parseLanguages(QStringLiteral("en")), QStringList{QStringLiteral("en")});
    EXPECT_EQ(parseLanguages(QStringLiteral("de")), QStringList{QStringLiteral("de")});
    // Entries are trimmed, and the second "fr", the unknown "xx" and the empty ends are dropped,
    // which leaves fr and de in the order of their first appearance.
    EXPECT_EQ(parseLanguages(QStringLiteral(" fr , de,fr,xx,")),
              (QStringList{QStringLiteral("fr"), QStringLiteral("de")}));
    // "auto" is read as an empty list, and an empty list is written as "auto", so the automatic
    // setting survives being loaded and saved.
    EXPECT_TRUE(parseLanguages(QStringLiteral("auto")).isEmpty());
    EXPECT_EQ(joinLanguages({QStringLiteral("de"), QStringLiteral("en")}), QStringLiteral("de,en"));
    EXPECT_EQ(joinLanguages({}), QStringLiteral("auto"));
    // Keywords are split at commas and line breaks and then trimmed; empty pieces vanish, while a
    // space inside an entry stays.
    EXPECT_EQ(transcriptionoptions::keywordsOf(QStringLiteral(" Kubernetes, Anna Schmidt\nŁódź,,\r\n ")),
              (QStringList{QStringLiteral("Kubernetes"), QStringLiteral("Anna Schmidt"), QStringLiteral("Łódź")}));
}

// The strict stand-in service and a manager that sends to it.
class StrictServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearPreferences();
        test::clearDebugLog();
        // The file written below holds the five letters AUDIO and no recording, so the server's
        // check of the audio is switched off.
        service.setValidateAudio(false);
        // The manager member already exists when this runs, so the address has to be picked up
        // when a request is made, not when the manager is constructed.
        qputenv("DICTRADESK_API_BASE_URL", service.baseUrl());
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("talk.m4a"));
        // The local QFile closes at the end of SetUp, which flushes the bytes to disk before a
        // test uploads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("AUDIO");
    }
    void TearDown() override
    {
        // Otherwise later tests would be pointed at a server that is gone with this fixture, or
        // treated as OpenAI's service.
        qunsetenv("DICTRADESK_API_BASE_URL");
        qunsetenv("DICTRADESK_SERVICE_KIND");
    }

    TranscriptionManager::Result send(const TranscriptionOptions& options)
    {
        // Result and mutex are shared with the callback by value: if the wait below times out, a
        // late callback still writes to live memory and not to a finished stack frame.
        auto result = std::make_shared<std::optional<TranscriptionManager::Result>>();
        auto mutex = std::make_shared<std::mutex>();
        manager.transcribe(
            path,
            [result, mutex](TranscriptionManager::Result r) {
                // The lock lets the callback arrive on another thread than the one that polls for
                // the result.
                std::lock_guard lock(*mutex);
                result->emplace(std::move(r));
            },
            options);
        // qWaitFor keeps the event loop running while it polls, so work that needs this thread's
        // events can go on.
        const bool done = QTest::qWaitFor(
            [&] {
                std::lock_guard lock(*mutex);
                return result->has_value();
            },
            20000);
        EXPECT_TRUE(done);
        std::lock_guard lock(*mutex);
        // After a timeout the optional is empty; value_or then returns a stand-by result, and the
        // failed EXPECT above has already marked the test.
        return result->value_or(TranscriptionManager::Result(QString()));
    }

    static void setStored(const char* key, const char* value)
    {
        // A null pointer leaves the key unset, which is not the same as storing an empty text:
        // only an unset key brings in the default.
        if (value)
            prefs::writeText(QString::fromLatin1(key), QString::fromUtf8(value));
    }

    // Declared before the manager, so it is destroyed after it and the server outlives the object
    // that sends to it.
    e2e::FakeTranscriptionService service{kKey};
    TranscriptionManager manager{[] { return std::optional<QString>(QString::fromLatin1(kKey)); }};
    QTemporaryDir dir;
    QString path;
};

TEST_F(StrictServiceTest, AFreshOpenAiProfileSendsGptTranscribeAndReadsTheJsonAnswer)
{
    // The test server has a local address and would count as compatible; the override makes
    // Settings treat it as OpenAI's.
    qputenv("DICTRADESK_SERVICE_KIND", "openai");
    service.answerText("Guten Morgen");
    // 3.25 has an exact binary form, so the equality check below needs no tolerance.
    service.setUsageSeconds(3.25);
    const TranscriptionManager::Result result = send(Settings().transcriptionOptions());
    // GoogleTest evaluates the streamed message only on failure, so error() is not called on a
    // successful result.
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    EXPECT_EQ(result.value().text, QStringLiteral("Guten Morgen"));
    EXPECT_EQ(result.value().audioSeconds, 3.25);
    EXPECT_EQ(result.value().model, QStringLiteral("gpt-transcribe"));
    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].status, 200);
    // Nothing is stored, so the model and the language "en" come from the defaults for this kind
    // of service.
    EXPECT_EQ(uploads[0].fields, byName({{QStringLiteral("model"), QStringLiteral("gpt-transcribe")},
                                         {QStringLiteral("response_format"), QStringLiteral("json")},
                                         {QStringLiteral("language"), QStringLiteral("en")}}));
}

TEST_F(StrictServiceTest, StoredSettingsAndTheServiceKindGiveTheRequestsFields)
{
    const QString model = QStringLiteral("model");
    const QString format = QStringLiteral("response_format");
    const QString json = QStringLiteral("json");
    // On OpenAI's service one language goes out as language, several as repeated languages[], and
    // the prompt is sent whole and again split into keywords[]. A compatible server gets at most
    // the single language field and the prompt; with "de,en" it gets no language at all. "auto"
    // sends none either.
    const struct {
        const char* name;
        ServiceKind kind;
        const char* language; // stored values; null for none stored
        const char* prompt;
        const char* model;
        Fields expected;
    } cases[] = {
        {"OpenAI, an old name moved on, hints as gpt-transcribe takes them",
         ServiceKind::openai,
         "de,en",
         "Kubernetes, Anna Schmidt",
         "gpt-4o-transcribe",
         {{model, QStringLiteral("gpt-transcribe")},
          {format, json},
          {QStringLiteral("languages[]"), QStringLiteral("de")},
          {QStringLiteral("languages[]"), QStringLiteral("en")},
          {QStringLiteral("prompt"), QStringLiteral("Kubernetes, Anna Schmidt")},
          {QStringLiteral("keywords[]"), QStringLiteral("Kubernetes")},
          {QStringLiteral("keywords[]"), QStringLiteral("Anna Schmidt")}}},
        {"OpenAI, whisper-1 moved on, one language",
         ServiceKind::openai,
         "fr",
         nullptr,
         "whisper-1",
         {{model, QStringLiteral("gpt-transcribe")},
          {format, json},
          {QStringLiteral("language"), QStringLiteral("fr")}}},
        {"OpenAI, automatic language",
         ServiceKind::openai,
         "auto",
         nullptr,
         nullptr,
         {{model, QStringLiteral("gpt-transcribe")}, {format, json}}},
        {"compatible server, nothing stored: the name sent until now",
         ServiceKind::compatible,
         nullptr,
         nullptr,
         nullptr,
         {{model, QStringLiteral("gpt-4o-transcribe")},
          {format, json},
          {QStringLiteral("language"), QStringLiteral("en")}}},
        {"compatible server keeps an old name and gets the prompt only",
         ServiceKind::compatible,
         "de",
         "Kubernetes, Anna Schmidt",
         "whisper-1",
         {{model, QStringLiteral("whisper-1")},
          {format, json},
          {QStringLiteral("language"), QStringLiteral("de")},
          {QStringLiteral("prompt"), QStringLiteral("Kubernetes, Anna Schmidt")}}},
        {"compatible server with several languages: none sent",
         ServiceKind::compatible,
         "de,en",
         nullptr,
         "whisper-large-v3",
         {{model, QStringLiteral("whisper-large-v3")}, {format, json}}},
    };
    for (const auto& c : cases) {
        // This also forgets the move made by an earlier case. Without it the second case would
        // keep whisper-1, because a retired model is moved only once per profile.
        test::clearPreferences();
        service.clearUploads();
        setStored(prefs::kTranscriptionLanguage, c.language);
        setStored(prefs::kTranscriptionPrompt, c.prompt);
        setStored(prefs::kTranscriptionModel, c.model);
        // Both branches are needed, as the variable would otherwise carry over from the case
        // before.
        if (c.kind == ServiceKind::openai)
            qputenv("DICTRADESK_SERVICE_KIND", "openai");
        else
            qunsetenv("DICTRADESK_SERVICE_KIND");
        // Must come after the preferences and the service kind are set and before the options are
        // built. In the first case gpt-4o-transcribe becomes gpt-transcribe here, and the request
        // then carries that model's fields.
        Settings().migrateRetiredModel();
        const TranscriptionManager::Result result = send(Settings().transcriptionOptions());
        EXPECT_TRUE(result.hasValue()) << c.name << ": " << result.error().description.toStdString();
        const auto uploads = service.uploads();
        // An ASSERT, as uploads[0] is read next; it also shows that one call makes one upload. A
        // failure here ends the remaining cases too.
        ASSERT_EQ(uploads.size(), 1u) << c.name;
        EXPECT_EQ(uploads[0].fields, byName(c.expected)) << c.name;
        if (c.kind == ServiceKind::compatible) {
            // With no model stored the key must stay unset, even though the request carried the
            // default name.
            EXPECT_EQ(prefs::readText(QString::fromLatin1(prefs::kTranscriptionModel)),
                      c.model ? std::optional<QString>(QString::fromUtf8(c.model)) : std::nullopt)
                << c.name << ": a compatible server's profile is left as it is";
        }
    }
}

TEST_F(StrictServiceTest, TheServerRefusesFieldsTheModelDoesNotTake)
{
    // The stand-in must catch a client that sends gpt-transcribe's hints to another model.
    TranscriptionOptions options{
        std::nullopt, QString(), QStringLiteral("gpt-4o-transcribe"), {QStringLiteral("de"), QStringLiteral("en")}, {}};
    // The options are built by hand and do not pass through Settings, which would have left out
    // the two languages for this service. The refusal therefore comes from the server, and its
    // status and message reach the description.
    const TranscriptionManager::Result result = send(options);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().description,
              QStringLiteral("Server error (400): Unrecognized request argument supplied: languages[]"));
}

TEST_F(StrictServiceTest, PlainTextAnswersOfACompatibleServerAreStillRead)
{
    service.setPlainTextAnswers(true);
    service.answerText("  plain words ");
    // Cleared preferences and no override: the request is one for a compatible server with the
    // default model.
    const TranscriptionManager::Result result = send(Settings().transcriptionOptions());
    ASSERT_TRUE(result.hasValue()) << result.error().description.toStdString();
    // The spaces around the words are trimmed from a plain answer.
    EXPECT_EQ(result.value().text, QStringLiteral("plain words"));
    // Plain text has no place for a duration, so the value is absent and not zero.
    EXPECT_FALSE(result.value().audioSeconds.has_value());
}

TEST_F(StrictServiceTest, AWithdrawnModelIsANamedErrorThatNoRetryFixes)
{
    // This is the default model for a compatible server, so the unchanged settings below ask for
    // exactly the withdrawn name.
    service.setWithdrawnModels({QStringLiteral("gpt-4o-transcribe")});
    const TranscriptionManager::Result result = send(Settings().transcriptionOptions());
    ASSERT_FALSE(result.hasValue());
    // The inner error is optional as well and must be present before it is dereferenced. It
    // carries the model's name, so two such errors are equal only for the same model.
    ASSERT_TRUE(result.error().error.has_value());
    EXPECT_EQ(*result.error().error, TranscriptionError::modelNotFound(QStringLiteral("gpt-4o-transcribe")));
    EXPECT_EQ(result.error().description,
              QStringLiteral("The service does not offer the model gpt-4o-transcribe to this key (it may have been "
                             "retired, or your project has no access to it). Choose another model in Settings."));
}

} // namespace
} // namespace dictra
