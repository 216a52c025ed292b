#include "services/support_directory.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

namespace vellumor {
namespace {

// Restores APPDATA after a test changed it (the test main points it at a
// private temporary folder for the whole run).
class AppDataGuard {
public:
    AppDataGuard() : _had(qEnvironmentVariableIsSet("APPDATA")), _value(qgetenv("APPDATA")) {}
    ~AppDataGuard() {
        if (_had) qputenv("APPDATA", _value);
        else qunsetenv("APPDATA");
    }

private:
    bool _had;
    QByteArray _value;
};

TEST(SupportDirectory, FollowsAppDataOnEachCall) {
    AppDataGuard guard;
    qputenv("APPDATA", "/tmp/vellumor-a");
    EXPECT_EQ(defaultSupportDirectory(), QStringLiteral("/tmp/vellumor-a/Vellumor"));
    qputenv("APPDATA", "/tmp/vellumor-b/");
    EXPECT_EQ(defaultSupportDirectory(), QStringLiteral("/tmp/vellumor-b/Vellumor"));
}

TEST(SupportDirectory, WithoutAppDataUsesThePerUserDataFolder) {
    AppDataGuard guard;
    qunsetenv("APPDATA");
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(defaultSupportDirectory(), data + QStringLiteral("/Vellumor"));
}

}  // namespace
}  // namespace vellumor
