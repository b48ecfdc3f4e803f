#include "HttpsTestServer.hpp"
#include "OstrelTelemetry/Telemetry.hpp"
#include "TestSupport/LocalHttpsServer.hpp"
#include "TestSupport/QtWait.hpp"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

using testing::HttpsTestServer;
using testing::waitUntil;

AppSignalContext testContext() {
    return {"com.example.kelto", "1.4+27", "6.1.0", "x86_64", "up_to_16GB"};
}

TallixSessionOptions trusting(const HttpsTestServer& server) {
    TallixSessionOptions options;
    options.caCertificates = QList<QSslCertificate>{server.certificates().authority};
    return options;
}

std::unique_ptr<TallixClient> clientFor(const HttpsTestServer& server, const QString& path = "/base",
                                        TallixSessionOptions options = {}) {
    if (!options.caCertificates) {
        options.caCertificates = trusting(server).caCertificates;
    }
    auto configuration = TallixConfiguration::make(server.url(path).toStdString(), "key-123");
    EXPECT_TRUE(configuration);
    return std::make_unique<TallixClient>(configuration, testContext(), options);
}

/// Sends one feedback report and waits for its answer.
std::optional<bool> sendFeedback(TallixClient& client, const QString& message, bool bug = false) {
    std::optional<bool> result;
    client.feedback(message, bug, [&result](bool accepted) { result = accepted; });
    waitUntil([&] { return result.has_value(); }, 10000);
    return result;
}

TEST(TallixConfiguration, AcceptsOnlyAnHttpsEndpointWithAHostAndAKeyWithoutControlCharacters) {
    struct Case {
        const char* endpoint;
        const char* key;
        bool valid;
    };
    const Case cases[] = {
        {"https://stats.example.com", "k", true},
        {"https://stats.example.com/base/", " spaced key ", true},
        {"http://stats.example.com", "k", false},
        {"https:///path", "k", false},
        {"https://user@stats.example.com", "k", false},
        {"https://user:secret@stats.example.com", "k", false},
        {"https://stats.example.com/?q=1", "k", false},
        {"https://stats.example.com/#top", "k", false},
        {"", "k", false},
        {"not a url", "k", false},
        {"https://stats.example.com", "", false},
        {"https://stats.example.com", "k\n", false},
        {"https://stats.example.com", "k\r\nX-Injected: 1", false},
        {"https://stats.example.com", "k\tx", false},
        {"https://stats.example.com", "k\x7f", false},
        {"https://stats.example.com", "k\u0085", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TallixConfiguration::make(c.endpoint, c.key).has_value(), c.valid)
            << c.endpoint << " / " << c.key;
    }
    EXPECT_EQ(TallixConfiguration::make("https://stats.example.com/base/", " spaced key ")->key(),
              " spaced key ");
}

TEST(TallixConfiguration, AppendsTheRelativePathToTheEndpointsOwnPath) {
    for (const char* endpoint : {"https://h.example/base", "https://h.example/base/"}) {
        EXPECT_EQ(TallixConfiguration::make(endpoint, "k")->url("v1/events").toString(),
                  "https://h.example/base/v1/events")
            << endpoint;
    }
    EXPECT_EQ(TallixConfiguration::make("https://h.example", "k")->url("v1/feedback").toString(),
              "https://h.example/v1/feedback");
}

TEST(AppSignalContext, DescribesTheReleaseMemoryAndSystemInTheirWireForms) {
    EXPECT_EQ(AppSignalContext::releaseOf("1.4", "27"), "1.4+27");
    EXPECT_EQ(AppSignalContext::releaseOf(std::nullopt, std::nullopt), "0+0");
    const std::pair<std::uint64_t, const char*> memory[] = {
        {8ull << 30, "up_to_8GB"},         {(9ull << 30) - 1, "up_to_8GB"}, {9ull << 30, "up_to_16GB"},
        {(17ull << 30) - 1, "up_to_16GB"}, {17ull << 30, "up_to_32GB"},     {33ull << 30, "over_32GB"},
    };
    for (const auto& [bytes, expected] : memory) {
        EXPECT_EQ(AppSignalContext::memoryClassOf(bytes), expected) << bytes;
    }
    EXPECT_EQ(AppSignalContext::versionOfRelease("6.1.0-18-amd64"), "6.1.0");
    EXPECT_EQ(AppSignalContext::versionOfRelease("5.15"), "5.15.0");
    EXPECT_EQ(AppSignalContext::versionOfRelease("garbage"), "0.0.0");

    AppSignalContext here = AppSignalContext::make(std::nullopt, "2.0", std::nullopt);
    EXPECT_EQ(here.app, "ostrel");
    EXPECT_EQ(here.release, "2.0+0");
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(QString::fromStdString(here.os)).hasMatch());
    EXPECT_FALSE(here.architecture.empty());
}

TEST(TallixClient, PostsEventsInOrderWithTheKeyAndTheirBodiesAndKeepsNoCookie) {
    HttpsTestServer server;
    server.status = 204;
    server.extraHeaders = "Set-Cookie: session=abc; Path=/\r\n";
    auto client = clientFor(server, "/base/");
    client->setConsent(true, "11111111-2222-4333-8444-555555555555", true);
    client->event(OstrelEvent::appOpened);
    client->event(OstrelEvent::updateFound);
    client->event(OstrelEvent::appUncleanExit);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3 && !client->hasWorker(); }, 10000));

    const char* names[] = {"app.opened", "update.found", "app.uncleanexit"};
    for (std::size_t i = 0; i < 3; ++i) {
        const testing::ReceivedRequest& request = server.requests()[i];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/base/v1/events");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer key-123");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        EXPECT_FALSE(request.headers.contains("cookie"));
        auto body = nlohmann::json::parse(request.body.toStdString());
        EXPECT_EQ(body["name"], names[i]);
        EXPECT_EQ(body["source"], "com.example.kelto");
        EXPECT_EQ(body["release"], "1.4+27");
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                        .match(QString::fromStdString(body["timestamp"].get<std::string>()))
                        .hasMatch());
        EXPECT_EQ(body["properties"], nlohmann::json::object());
        EXPECT_EQ(body["metadata"],
                  (nlohmann::json{{"os", "6.1.0"},
                                  {"architecture", "x86_64"},
                                  {"memory_class", "up_to_16GB"},
                                  {"installation_id", "11111111-2222-4333-8444-555555555555"},
                                  {"location_opt_in", true}}));
    }
}

TEST(TallixClient, FeedbackIsSentWithoutConsentTrimmedAndWithoutTheIdentifier) {
    HttpsTestServer server;
    auto client = clientFor(server, "");
    EXPECT_EQ(sendFeedback(*client, "  \n It crashed.\n\n", true), true);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].path, "/v1/feedback");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer key-123");
    auto body = nlohmann::json::parse(server.requests()[0].body.toStdString());
    EXPECT_EQ(body["message"], "It crashed.");
    EXPECT_EQ(body["category"], "bug");
    EXPECT_EQ(body["metadata"],
              (nlohmann::json{{"os", "6.1.0"}, {"architecture", "x86_64"}, {"memory_class", "up_to_16GB"}}));
    EXPECT_FALSE(body.contains("name"));

    EXPECT_EQ(sendFeedback(*client, "Nice", false), true);
    EXPECT_EQ(nlohmann::json::parse(server.requests()[1].body.toStdString())["category"], "feedback");
}

TEST(TallixClient, FeedbackLengthIsCountedInUtf16UnitsAfterTrimming) {
    HttpsTestServer server;
    auto client = clientFor(server);
    EXPECT_EQ(sendFeedback(*client, " \n\t \n"), false);
    EXPECT_EQ(sendFeedback(*client, QString(2001, QLatin1Char('x'))), false);
    EXPECT_EQ(
        sendFeedback(*client, QString(1000, QChar(0x00E9)) + QString::fromUtf8("😀") + QString(999, 'x')),
        false)
        << "an emoji counts two units";
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(sendFeedback(*client, "  " + QString(2000, QLatin1Char('x')) + "\n"), true);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST(TallixClient, OnlyA2xxAnswerIsAcceptedAndARedirectIsNotFollowed) {
    HttpsTestServer elsewhere;
    HttpsTestServer server;
    TallixSessionOptions options;
    options.caCertificates =
        QList<QSslCertificate>{server.certificates().authority, elsewhere.certificates().authority};
    auto client = clientFor(server, "/base", options);
    struct Case {
        int status;
        QByteArray headers;
        bool accepted;
    };
    const Case cases[] = {
        {200, {}, true},
        {204, {}, true},
        {299, {}, true},
        {400, {}, false},
        {404, {}, false},
        {500, {}, false},
        {302, "Location: " + elsewhere.url("/steal").toUtf8() + "\r\n", false},
        {307, "Location: " + elsewhere.url("/steal").toUtf8() + "\r\n", false},
    };
    for (const Case& c : cases) {
        server.status = c.status;
        server.extraHeaders = c.headers;
        EXPECT_EQ(sendFeedback(*client, "hello"), c.accepted) << c.status;
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));
    EXPECT_TRUE(elsewhere.requests().empty()) << "the key never leaves for another address";
}

TEST(TallixClient, AnAnswersStatusEndsTheRequestWhateverBodyFollows) {
    using Response = testing::LocalHttpsServer::Response;
    testing::TestCertificates certificates = testing::TestCertificates::make();
    testing::LocalHttpsServer server(certificates);
    TallixSessionOptions options;
    options.caCertificates = QList<QSslCertificate>{certificates.authority};
    options.idleTimeout = std::chrono::milliseconds(60000);
    options.totalTimeout = std::chrono::milliseconds(60000);
    TallixClient client(TallixConfiguration::make(server.url("/base").toStdString(), "k"), testContext(),
                        options);
    const qint64 huge = 256LL * 1024 * 1024;
    // What the connection itself can buffer on the way is far below the body.
    const qint64 buffered = 32LL * 1024 * 1024;
    struct Case {
        int status;
        bool accepted;
    };
    for (const Case& c : {Case{503, false}, Case{404, false}, Case{302, false}, Case{200, true}}) {
        for (bool trickles : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.status << (trickles ? " trickling" : " at full speed"));
            Response response =
                Response::huge(c.status, huge, c.status == 302 ? server.url("/x").toUtf8() : "");
            if (trickles) {
                response.interval = std::chrono::milliseconds(50);
                response.step = 100;
            }
            server.route("/base/v1/feedback", response);
            qint64 before = server.bodyBytesWritten();
            QElapsedTimer clock;
            clock.start();
            EXPECT_EQ(sendFeedback(client, "hello"), c.accepted);
            EXPECT_LT(clock.elapsed(), 10000);
            EXPECT_LT(server.bodyBytesWritten() - before, buffered);
        }
    }
    EXPECT_FALSE(server.requests().contains("/x"));
}

TEST(TallixClient, AServerWithAnUntrustedCertificateIsNeverSentAnything) {
    HttpsTestServer server;
    TallixSessionOptions options;
    options.caCertificates = QList<QSslCertificate>{testing::TestCertificates::make().authority};
    auto client = clientFor(server, "/base", options);
    EXPECT_EQ(sendFeedback(*client, "hello"), false);
    EXPECT_TRUE(server.requests().empty());
}

TEST(TallixClient, ASilentServerEndsAtTheTimeBound) {
    HttpsTestServer server;
    server.silent = true;
    TallixSessionOptions options;
    options.idleTimeout = std::chrono::milliseconds(60000);
    options.totalTimeout = std::chrono::milliseconds(300);
    auto client = clientFor(server, "/base", options);
    EXPECT_EQ(sendFeedback(*client, "hello"), false);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST(TallixClient, NothingIsQueuedOrSentWithoutAConfigurationConsentOrIdentifier) {
    TallixClient unconfigured(std::nullopt, testContext());
    unconfigured.setConsent(true, "id", true);
    unconfigured.event(OstrelEvent::appOpened);
    EXPECT_EQ(unconfigured.pendingCount(), 0U);
    EXPECT_EQ(sendFeedback(unconfigured, "hello"), false);

    TallixClient configured(TallixConfiguration::make("https://127.0.0.1:9/", "k"), testContext());
    configured.event(OstrelEvent::appOpened);
    configured.setConsent(true, std::nullopt, true);
    configured.event(OstrelEvent::appOpened);
    EXPECT_EQ(configured.pendingCount(), 0U);
}

TEST(TallixClient, AFullQueueLosesItsOldestEvent) {
    TallixClient client(TallixConfiguration::make("https://127.0.0.1:9/", "k"), testContext());
    client.setConsent(true, "id", false);
    client.event(OstrelEvent::updateFound);
    for (int i = 0; i < 63; ++i) {
        client.event(OstrelEvent::appOpened);
    }
    client.event(OstrelEvent::updateFailed);
    ASSERT_EQ(client.pendingCount(), 64U) << "the drain run starts in a later turn";
    EXPECT_EQ(nlohmann::json::parse(client.queuedBodies().front())["name"], "app.opened");
    EXPECT_EQ(nlohmann::json::parse(client.queuedBodies().back())["name"], "update.failed");
}

TEST(TallixClient, WithdrawnConsentEmptiesTheQueueAndRetiresTheDrainRun) {
    HttpsTestServer server;
    server.silent = true; // the first event stays in flight
    auto client = clientFor(server);
    client->setConsent(true, "id", true);
    client->event(OstrelEvent::appOpened);
    client->event(OstrelEvent::updateFound);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));
    EXPECT_EQ(client->pendingCount(), 1U);

    client->setConsent(true, "id", true);
    EXPECT_TRUE(client->hasWorker()) << "granting again keeps the queue and the run";
    EXPECT_EQ(client->pendingCount(), 1U);

    client->setConsent(false, "id", true);
    EXPECT_EQ(client->pendingCount(), 0U);
    EXPECT_FALSE(client->installation());
    EXPECT_FALSE(client->locationConsent());
    EXPECT_EQ(client->generation(), 1);
    EXPECT_FALSE(client->hasWorker());
    client->event(OstrelEvent::updateFailed);
    EXPECT_EQ(client->pendingCount(), 0U);

    client->setConsent(true, "new", false);
    EXPECT_FALSE(client->locationConsent());
    server.silent = false;
    client->event(OstrelEvent::updateInstalled);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2 && !client->hasWorker(); }, 10000));
    auto body = nlohmann::json::parse(server.requests()[1].body.toStdString());
    EXPECT_EQ(body["name"], "update.installed");
    EXPECT_EQ(body["metadata"]["installation_id"], "new");
    EXPECT_EQ(body["metadata"]["location_opt_in"], false);
}

} // namespace
} // namespace ostrel
