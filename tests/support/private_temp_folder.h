#pragma once
// Points the system's temporary folder (TMPDIR) at a fresh folder while it
// lives, so a test sees exactly the working folders the code under test
// leaves behind; the previous setting comes back afterwards.
#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

namespace testing_support {

class PrivateTempFolder {
public:
    PrivateTempFolder() : _hadTmp(qEnvironmentVariableIsSet("TMPDIR")), _savedTmp(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", _folder.path().toUtf8());
    }
    ~PrivateTempFolder() {
        if (_hadTmp)
            qputenv("TMPDIR", _savedTmp);
        else
            qunsetenv("TMPDIR");
    }
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    bool isValid() const { return _folder.isValid(); }
    QString path() const { return _folder.path(); }
    // The folders in it whose names match one of `patterns` ("vellumor_thumbs_*").
    QStringList folders(const QStringList& patterns) const {
        return QDir(_folder.path()).entryList(patterns, QDir::Dirs | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir _folder;  // made in the real temporary folder, before TMPDIR moves
    bool _hadTmp;
    QByteArray _savedTmp;
};

}  // namespace testing_support
