// A child program for the keyring-state tests: it runs SecretStore through the
// real credentials channel in its own D-Bus session (or none), so locking the
// keyring or losing the bus never disturbs the tests running beside it. The
// secret comes on standard input; every outcome is printed as one line, and
// never the secret itself.
//
// Usage: vellumor_keyring_child locked|unavailable|leak NAME < secret
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "channel/binary_messenger.h"
#include "channel/platform_error.h"
#include "host/credentials_channel.h"
#include "host/keyring_reader.h"
#include "services/secret_store.h"
#include "services/user_error.h"
#include "support/await.h"

using testing_support::await;
using vellumor::SecretStore;

namespace {

const QString kService = QStringLiteral("Vellumor Test");

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const vellumor::UserError& e) {
        return QStringLiteral("failed: ") + e.message();
    } catch (const channel::PlatformException& e) {
        return QStringLiteral("failed %1: %2").arg(e.code(), e.message());
    } catch (const std::exception& e) {
        return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
    }
}

void tryRead(const QString& name, const QString& secret) {
    try {
        const std::optional<QString> value = await(SecretStore::read(name, kService));
        say(QStringLiteral("read: ") + (!value ? QStringLiteral("none")
                                               : *value == secret ? QStringLiteral("matches")
                                                                  : QStringLiteral("differs")));
    } catch (...) {
        say(QStringLiteral("read: ") + failure(std::current_exception()));
    }
}

void tryWrite(const QString& step, const QString& name, const QString& secret) {
    try {
        await(SecretStore::write(name, QStringLiteral("Vellumor test key"), secret, kService));
        say(step + QStringLiteral(": ok"));
    } catch (...) {
        say(step + QStringLiteral(": ") + failure(std::current_exception()));
    }
}

void tryDelete(const QString& name) {
    try {
        await(SecretStore::remove(name, kService));
        say(QStringLiteral("delete: ok"));
    } catch (...) {
        say(QStringLiteral("delete: ") + failure(std::current_exception()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) return 2;
    const std::string mode = argv[1];
    const QString name = QString::fromUtf8(argv[2]);
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const QString secret = QString::fromStdString(input);

    channel::BinaryMessenger hostEnd, appEnd;
    channel::BinaryMessenger::join(&hostEnd, &appEnd);
    auto credentials = host::registerCredentialsChannel(&hostEnd);
    SecretStore::setMessenger(&appEnd);

    if (mode == "locked") {
        tryWrite(QStringLiteral("write while unlocked"), name, secret);
        say(testing_support::lockDefaultCollection() ? QStringLiteral("lock: ok") : QStringLiteral("lock: failed"));
        tryRead(name, secret);
        tryWrite(QStringLiteral("write"), name, secret);
        tryDelete(name);
    } else if (mode == "unavailable") {
        tryRead(name, secret);
        tryWrite(QStringLiteral("write"), name, secret);
        tryDelete(name);
    } else if (mode == "leak") {
        tryWrite(QStringLiteral("write"), name, secret);
        tryRead(name, secret);
        // Refused: too long for one credential, and the refusal names no secret.
        tryWrite(QStringLiteral("write too long"), name, secret.repeated(2561 / qMax(1, int(input.size())) + 1));
        // The item stays, so its (encrypted) keyring file is looked at too.
    } else {
        return 2;
    }
    say(QStringLiteral("available: ") +
        (await(SecretStore::isAvailable()) ? QStringLiteral("true") : QStringLiteral("false")));
    return 0;
}
