/*
 * Tests method channels over a BinaryMessenger. The fixture puts two channels with the same name
 * on one messenger: the app end invokes, the host end handles, and each call is awaited through
 * `await`. The cases cover the value round trip, null arguments and replies, error replies thrown
 * as PlatformException, and "not implemented" against a missing handler, which are told apart by
 * handlerMissing. They also cover first-answer-wins, a dropped result, and joined messengers where
 * each end answers the other.
 */
#include <QCoroTask>
#include <gtest/gtest.h>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_error.h"
#include "support/await.h"

using namespace channel;
using testing_support::await;

namespace {

struct Channels : ::testing::Test {
    BinaryMessenger messenger;
    MethodChannel host{QStringLiteral("vellumor/test"), &messenger};
    MethodChannel app{QStringLiteral("vellumor/test"), &messenger};
};

// Mixes non-ASCII text, nulls at the top and at a nested level, a list of mixed types and a nested
// map, so the round trip checks that each kind survives.
QVariantMap sampleArguments() {
    QVariantMap nested;
    nested.insert(QStringLiteral("flag"), false);
    nested.insert(QStringLiteral("nothing"), QVariant());
    QVariantMap map;
    map.insert(QStringLiteral("text"), QStringLiteral("Grüße — 東京 ✓"));
    map.insert(QStringLiteral("yes"), true);
    map.insert(QStringLiteral("none"), QVariant());
    map.insert(QStringLiteral("list"), QVariantList{QStringLiteral("a"), 2, QVariantList{true, QVariant()}});
    map.insert(QStringLiteral("nested"), nested);
    return map;
}

}  // namespace

TEST_F(Channels, SuccessRoundTripsValuesByCopy) {
    QVariant received;
    host.setMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        EXPECT_EQ(call.method, QStringLiteral("echo"));
        received = call.arguments;
        result->success(call.arguments);
    });
    const QVariantMap sent = sampleArguments();
    const QVariant reply = await(app.invokeMethod(QStringLiteral("echo"), sent));
    // Shows the handler saw the same values that were sent, not only that the reply matched.
    EXPECT_EQ(received.toMap(), sent);
    EXPECT_EQ(reply.toMap(), sent);
    EXPECT_EQ(reply.toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Grüße — 東京 ✓"));
    EXPECT_TRUE(reply.toMap().value(QStringLiteral("none")).isNull());
    // Ensures a bool comes back typed as Bool rather than converted to a number.
    EXPECT_EQ(reply.toMap().value(QStringLiteral("yes")).typeId(), QMetaType::Bool);
}

TEST_F(Channels, NullArgumentsAndNullReply) {
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        EXPECT_TRUE(call.arguments.isNull());
        result->success(QVariant());
    });
    // Invoking with no arguments delivers a null QVariant to the handler.
    EXPECT_TRUE(await(app.invokeMethod(QStringLiteral("read"))).isNull());
}

TEST_F(Channels, ErrorReplyCarriesCodeMessageAndDetails) {
    host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        result->error(QStringLiteral("bad_request"), QStringLiteral("an account name is required"),
                      QVariantList{1, QStringLiteral("two")});
    });
    try {
        await(app.invokeMethod(QStringLiteral("write"), QVariantMap{}));
        // Reached only when no exception was thrown.
        FAIL() << "an error reply must throw";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("bad_request"));
        EXPECT_EQ(e.message(), QStringLiteral("an account name is required"));
        EXPECT_EQ(e.details(), QVariant(QVariantList{1, QStringLiteral("two")}));
    }
}

TEST_F(Channels, NotImplementedAndMissingHandlerAreToldApartFromErrors) {
    host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->notImplemented(); });
    try {
        await(app.invokeMethod(QStringLiteral("unknown")));
        FAIL() << "not implemented must throw";
    } catch (const MissingImplementationException& e) {
        // False here: a handler exists and answered "not implemented" itself.
        EXPECT_FALSE(e.handlerMissing());
        EXPECT_EQ(e.method(), QStringLiteral("unknown"));
    }

    // Shares the messenger but registers no handler.
    MethodChannel nobody(QStringLiteral("vellumor/nobody"), &messenger);
    try {
        await(nobody.invokeMethod(QStringLiteral("read")));
        FAIL() << "a channel without a handler must throw";
    } catch (const MissingImplementationException& e) {
        EXPECT_TRUE(e.handlerMissing());
        EXPECT_EQ(e.channel(), QStringLiteral("vellumor/nobody"));
    }
}

TEST_F(Channels, FirstAnswerWinsAndADroppedResultRepliesNotImplemented) {
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == QLatin1String("twice")) {
            // Only this first answer reaches the caller; the error and second success after it are
            // ignored, so the reply is 1.
            result->success(1);
            result->error(QStringLiteral("late"), QStringLiteral("ignored"));
            result->success(2);
        }
        // "drop": the result goes out of scope unanswered.
    });
    EXPECT_EQ(await(app.invokeMethod(QStringLiteral("twice"))).toInt(), 1);
    // "drop" destroys its result unanswered, which the caller sees as
    // MissingImplementationException.
    EXPECT_THROW(await(app.invokeMethod(QStringLiteral("drop"))), MissingImplementationException);
}

TEST(JoinedMessengers, EachEndServesTheSameChannelNameForTheOther) {
    BinaryMessenger hostEnd;
    BinaryMessenger appEnd;
    // After joining, a call made on one messenger is served by the channel registered on the
    // other.
    BinaryMessenger::join(&hostEnd, &appEnd);
    MethodChannel host{QStringLiteral("vellumor/open_file"), &hostEnd};
    MethodChannel app{QStringLiteral("vellumor/open_file"), &appEnd};
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        result->success(QStringLiteral("host answered ") + call.method);
    });
    app.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        result->success(QStringLiteral("app answered ") + call.method);
    });
    EXPECT_EQ(await(app.invokeMethod(QStringLiteral("ready"))).toString(), QStringLiteral("host answered ready"));
    // The host end can call the app end too, over the same channel name.
    EXPECT_EQ(await(host.invokeMethod(QStringLiteral("open"))).toString(), QStringLiteral("app answered open"));
}
