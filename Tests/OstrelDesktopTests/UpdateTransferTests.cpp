/*
 * Runs UpdateTransfer against a local HTTPS server and checks when a download ends, with which
 * error, and how much of its body was taken in. The fixture's run() starts one transfer, waits for
 * the completion callback or a time bound, and returns what the callbacks collected as an Outcome.
 * CountingNetwork sits beneath the transfer and keeps the peak byte count, which tells a body that
 * was refused from one that was read and dropped. The last test checks the pace arithmetic alone,
 * without a server.
 */
#include "OstrelDesktop/UpdateTransfer.hpp"
#include "TestSupport/LocalHttpsServer.hpp"
#include "TestSupport/QtWait.hpp"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::LocalHttpsServer;
using Response = LocalHttpsServer::Response;

constexpr qint64 hugeBody = 256LL * 1024 * 1024;

/// A network manager that notes the most body bytes any one of its replies took in from the
/// connection, read by its caller or not: what the network layer held for the transfer.
class CountingNetwork final : public QNetworkAccessManager {
public:
    qint64 largestReply = 0;

protected:
    // QNetworkAccessManager sends every request through this virtual, so the counter is attached
    // without the transfer taking part.
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, data);
        // The total in the second argument is ignored, since Qt reports -1 there when the size is
        // unknown.
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64) { largestReply = std::max(largestReply, received); });
        return reply;
    }
};

// What one run() saw. Check ended first: when the bound runs out, error is empty too and looks
// like success.
struct Outcome {
    bool ended = false;
    std::optional<std::string> error;
    QByteArray body;
    qint64 elapsedMs = 0;
};

class UpdateTransferTest : public ::testing::Test {
public:
    testing::TestCertificates certificates = testing::TestCertificates::make();
    LocalHttpsServer server{certificates};
    CountingNetwork network;

    UpdateTransferOptions options() const {
        UpdateTransferOptions options;
        options.tls = certificates.clientConfiguration();
        // Far above the 50 ms gaps of the trickled responses, so a slow body ends by its pace and
        // not as a stall.
        options.stallTimeoutMs = 5000;
        return options;
    }

    /// Runs one transfer to its end, or for at most `boundMs`.
    Outcome run(const QString& path, qint64 maximumBytes, UpdateTransferPace pace, int boundMs = 20000) {
        UpdateTransfer transfer(network, options());
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        transfer.get(
            QUrl(server.url(path)), maximumBytes, pace,
            [&](const QByteArray& chunk) {
                outcome.body += chunk;
                return true;
            },
            [&](std::optional<QString> error) {
                outcome.ended = true;
                if (error) {
                    outcome.error = error->toStdString();
                }
            });
        testing::waitUntil([&] { return outcome.ended; }, boundMs);
        outcome.elapsedMs = clock.elapsed();
        return outcome;
    }
};

// A flat 20 s without a rate, as long as run() waits by default, so the tests that use it have to
// end for some other reason than pace.
const UpdateTransferPace roomy{20s};

TEST_F(UpdateTransferTest, AFailedOrRedirectedReplysBodyIsNeverReadWhateverItsSizeOrPace) {
    server.route("/elsewhere", Response::ok("the document"));
    struct Case {
        int status;
        const char* error;
    };
    const Case cases[] = {
        {503, "The update server answered with status 503."},
        {404, "The update server answered with status 404."},
        {302, nullptr}, // followed, to the document
    };
    for (const Case& c : cases) {
        for (bool trickles : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.status << (trickles ? " trickling" : " at full speed"));
            Response response = Response::huge(c.status, hugeBody, c.status == 302 ? "/elsewhere" : "");
            if (trickles) {
                // 100 bytes every 50 ms is 2000 B/s, at which 256 MiB would take about 37 hours.
                // Ending within 10 s therefore means that the body was not waited for.
                response.interval = 50ms;
                response.step = 100;
            }
            server.route("/answer", response);
            // All six turns of the two loops share one network, and the peak would otherwise carry
            // over from the turn before.
            network.largestReply = 0;
            Outcome outcome = run("/answer", 1024 * 1024, roomy);
            ASSERT_TRUE(outcome.ended);
            EXPECT_LT(outcome.elapsedMs, 10000) << "ends once the status is in";
            if (c.error) {
                EXPECT_EQ(outcome.error, c.error);
                EXPECT_TRUE(outcome.body.isEmpty());
            } else {
                EXPECT_EQ(outcome.error, std::nullopt);
                EXPECT_EQ(outcome.body, "the document");
            }
            // This holds for the redirect as well: its own huge body must not be taken in on the
            // way to the document.
            EXPECT_LE(network.largestReply, UpdateTransfer::bufferBytes);
        }
    }
}

TEST_F(UpdateTransferTest, ASuccessAnnouncingMoreThanAllowedEndsAtItsHeaders) {
    server.route("/big", Response::huge(200, hugeBody));
    Outcome outcome = run("/big", 1024 * 1024, roomy);
    EXPECT_EQ(outcome.error, "The update server sent more data than expected.");
    EXPECT_LE(network.largestReply, UpdateTransfer::bufferBytes);
    // No chunk was handed over, so the refusal did not come from adding up chunks until they
    // passed 1 MiB.
    EXPECT_TRUE(outcome.body.isEmpty());
}

TEST_F(UpdateTransferTest, ALargeSuccessIsHandedOnWithoutPilingUp) {
    const qint64 size = 32LL * 1024 * 1024;
    server.route("/release", Response::huge(200, size));
    UpdateTransfer transfer(network, options());
    qint64 received = 0;
    // The outer optional says whether the transfer has ended, the inner one whether it failed. A
    // plain optional could not tell success from still running.
    std::optional<std::optional<QString>> result;
    transfer.get(
        QUrl(server.url("/release")), size, roomy,
        [&](const QByteArray& chunk) {
            received += chunk.size();
            return true;
        },
        [&](std::optional<QString> error) { result = std::move(error); });
    ASSERT_TRUE(testing::waitUntil([&] { return result.has_value(); }, 20000));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(received, size);
}

TEST_F(UpdateTransferTest, ATransferThatFallsBehindItsPaceEndsAndOneThatKeepsItFinishes) {
    QByteArray document(16 * 1024, 'd');
    struct Case {
        const char* name;
        Response response;
        UpdateTransferPace pace;
        bool finishes;
    };
    const Case cases[] = {
        // A feed that would take 10 s has 600 ms in all.
        {"plain limit, trickle", Response::trickle(document.left(200), 50ms), {600ms}, false},
        // 320 B/s where at least 2 KiB/s is needed once 300 ms have passed.
        {"rate floor, trickle", Response::trickle(document, 50ms, 16), {300ms, 2048}, false},
        // About 20 KiB/s: slower than the grace alone allows, well above the floor.
        {"rate floor, steady", Response::trickle(document, 50ms, 1024), {300ms, 2048}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/slow", c.response);
        // The 16 KiB maximum sets the limit where there is a rate: 300 ms + 16384 / 2048 s = 8.3
        // s. The steady feed needs about 16 x 50 ms = 0.8 s, the 16-byte trickle about 51 s.
        Outcome outcome = run("/slow", document.size(), c.pace);
        ASSERT_TRUE(outcome.ended);
        if (c.finishes) {
            EXPECT_EQ(outcome.error, std::nullopt);
            EXPECT_EQ(outcome.body, document);
            // Outlasting the grace shows that the grace alone does not end a transfer which keeps
            // its rate.
            EXPECT_GT(outcome.elapsedMs, c.pace.grace.count());
        } else {
            EXPECT_EQ(outcome.error, "The update server took too long to send it.");
            EXPECT_GE(outcome.elapsedMs, c.pace.grace.count());
            EXPECT_LT(outcome.elapsedMs, c.pace.limitFor(document.size()).count() + 3000);
        }
    }
}

TEST(UpdateTransferPace, LimitGrowsWithTheBodyFromTheGrace) {
    UpdateTransferPace pace{60s, 16 * 1024};
    EXPECT_EQ(pace.limitFor(0), 60s);
    // 100 MiB at 16 KiB/s takes 6400 s, which is added to the grace.
    EXPECT_EQ(pace.limitFor(100LL * 1024 * 1024), 60s + 6400s);
    EXPECT_EQ((UpdateTransferPace{2min}.limitFor(1 << 20)), 2min) << "no rate: the grace is the limit";
    // Turning the largest qint64 into milliseconds before dividing by the rate would overflow and
    // could give a limit below the grace.
    EXPECT_GT(pace.limitFor(std::numeric_limits<qint64>::max()), 60s) << "no overflow";
}

} // namespace
} // namespace ostrel
