// The signature library against index files on disk, in a private support folder.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/signature_library.h"
#include "support/await.h"

using testing_support::await;
using vellumor::SavedSignature;
using vellumor::SignatureLibrary;
using vellumor::SignatureSource;

namespace {

// Image bytes stored for every added signature; the tests compare files on disk with them byte for
// byte, so their content itself never matters.
const QByteArray tinyPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");

// Gives an empty array when the file cannot be opened, so a missing index or image fails the
// comparison instead of the read.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first, so a test can seed the support folder before the library has
// ever made it. A failed ASSERT_TRUE here only returns from this helper, not from the calling
// test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets its own support folder and its own library object.
class SignatureLibraryTest : public ::testing::Test {
protected:
    // APPDATA must point into the temporary directory before any test body runs, because
    // SignatureLibrary::folder() and indexPath() are resolved from the environment; the previous
    // value is restored in TearDown.
    void SetUp() override {
        ASSERT_TRUE(_appData.isValid());
        _savedAppData = qgetenv("APPDATA");
        qputenv("APPDATA", _appData.path().toUtf8());
    }
    void TearDown() override { qputenv("APPDATA", _savedAppData); }

    QString folder() const { return SignatureLibrary::folder(); }
    QString inFolder(const QString& name) const { return folder() + u'/' + name; }
    // Lists the PNG files really on disk, separately from what the library lists, so leftover or
    // missing images show up.
    QStringList pngs() const { return QDir(folder()).entryList({"*.png"}, QDir::Files); }
    // Names in the library's list order, which these tests expect to be newest first.
    QStringList names() const {
        QStringList out;
        for (const SavedSignature& s : library.items()) out << s.name;
        return out;
    }
    // Adds tinyPng and waits for the result; an empty optional means the library refused the add.
    std::optional<SavedSignature> add(const QString& name, SignatureSource source = SignatureSource::drawn) {
        return await(library.add(name, tinyPng, source));
    }

    SignatureLibrary library;
    QTemporaryDir _appData;
    QByteArray _savedAppData;
};

// Starting with no index at all, reload yields an empty library with no default. The first add
// then trims the name, stores the image, writes a one-entry index and makes that entry the
// default.
TEST_F(SignatureLibraryTest, AddingToNoFolderCreatesTheImageAndAOneLineIndex) {
    await(library.reload());
    EXPECT_TRUE(library.isEmpty());
    EXPECT_FALSE(library.defaultSignature());

    const std::optional<SavedSignature> added = add("  My signature ", SignatureSource::imported);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "My signature");
    EXPECT_TRUE(QRegularExpression("^sig_\\d{16}_\\d+$").match(added->id).hasMatch()) << added->id.toStdString();
    EXPECT_EQ(readAll(inFolder(added->file)), tinyPng);

    const QString index = QString::fromUtf8(readAll(SignatureLibrary::indexPath()));
    // The \1 backreference ties defaultId, the entry id and the file name (id plus .png) to one
    // generated id. The anchors and literal braces fix both the key order and the compact form: no
    // spaces and no extra keys. createdAt may end in three or six fractional digits.
    const QRegularExpression shape(
        "^\\{\"version\":1,\"defaultId\":\"(sig_[0-9_]+)\",\"items\":\\[\\{\"id\":\"\\1\",\"name\":\"My signature\","
        "\"file\":\"\\1\\.png\",\"createdAt\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.(\\d{3}|\\d{6})\","
        "\"source\":\"imported\"\\}\\]\\}$");
    EXPECT_TRUE(shape.match(index).hasMatch()) << index.toStdString();
    EXPECT_TRUE(library.isDefault(*added));
}

// Index files as found on disk: what the library lists, and what it writes
// back after one change.
struct IndexCase {
    // Label used in failure messages and, through the name generator below, in the test's own
    // name.
    const char* what;
    // Exact bytes written as the index before reload; a damaged index's set-aside copy must equal
    // them.
    QByteArray index;
    QStringList images;  // files present in the folder
    QStringList names;   // listed, in order
    QString starred;     // id of defaultSignature, "" for none
    bool damaged;        // set aside on the next add
};

// Runs the plain fixture's SetUp and TearDown once for each IndexCase listed in
// INSTANTIATE_TEST_SUITE_P below.
class SignatureLibraryIndex : public SignatureLibraryTest, public ::testing::WithParamInterface<IndexCase> {};

// Images go down before the index, so reload sees the folder as the case describes. The one add
// then forces a write, and a damaged index is copied aside unchanged at that point. A second
// library reading the rewritten index must then see exactly the listed entries plus the new one.
TEST_P(SignatureLibraryIndex, ListsWhatItCanAndKeepsDamagedFiles) {
    const IndexCase c = GetParam();
    for (const QString& image : c.images) writeAll(inFolder(image), tinyPng);
    writeAll(SignatureLibrary::indexPath(), c.index);
    await(library.reload());
    EXPECT_EQ(names(), c.names) << c.what;
    const std::optional<SavedSignature> starred = library.defaultSignature();
    EXPECT_EQ(starred ? starred->id : QString(), c.starred) << c.what;

    ASSERT_TRUE(add("New"));
    const QStringList aside = QDir(folder()).entryList({"index.damaged-*.json"}, QDir::Files);
    if (c.damaged) {
        ASSERT_EQ(aside.size(), 1) << c.what;
        // The copy must be named index.damaged-, then eight digits, a dash, six digits and .json,
        // and no other copy may exist.
        EXPECT_TRUE(QRegularExpression("^index\\.damaged-\\d{8}-\\d{6}\\.json$").match(aside[0]).hasMatch());
        EXPECT_EQ(readAll(inFolder(aside[0])), c.index) << c.what;
    } else {
        EXPECT_TRUE(aside.isEmpty()) << c.what;
    }
    // What was dropped on reading is gone from the file after the change.
    SignatureLibrary again;
    await(again.reload());
    EXPECT_EQ(again.items().size(), c.names.size() + 1) << c.what;
}

// Two valid entries whose createdAt values carry six and three fractional digits. b is the
// default, yet the list stays Alpha, Beta, so list order follows the file, not the star.
const QByteArray twoEntries =
    R"({"version":1,"defaultId":"b","items":[)"
    R"({"id":"a","name":"Alpha","file":"a.png","createdAt":"2025-03-04T09:05:07.123456","source":"imported"},)"
    R"({"id":"b","name":"Beta","file":"b.png","createdAt":"2025-03-04T09:05:07.120","source":"drawn"}]})";

// Lenient cases: a missing image hides its entry, and a missing or blank name becomes Signature.
// An absent or unmatched defaultId stars the first listed entry. Entries lacking a non-empty id or
// a file, or that are not objects, are skipped, and files reaching outside the folder are dropped.
// None of these is set aside. The damaged cases list nothing: truncated JSON, a non-object root,
// items that are not an array, a non-string defaultId, an empty file.
INSTANTIATE_TEST_SUITE_P(
    Files, SignatureLibraryIndex,
    ::testing::Values(
        IndexCase{"valid", twoEntries, {"a.png", "b.png"}, {"Alpha", "Beta"}, "b", false},
        IndexCase{"a deleted image", twoEntries, {"b.png"}, {"Beta"}, "b", false},
        IndexCase{"no or blank name",
                  R"({"items":[{"id":"a","file":"a.png"},{"id":"b","name":"  ","file":"b.png"}]})",
                  {"a.png", "b.png"}, {"Signature", "Signature"}, "a", false},
        IndexCase{"defaultId matching nothing",
                  R"({"defaultId":"gone","items":[{"id":"a","name":"A","file":"a.png"}]})", {"a.png"}, {"A"}, "a",
                  false},
        IndexCase{"entries without id or file, or not objects",
                  R"({"items":[{"file":"a.png"},{"id":"b"},{"id":"","file":"a.png"},3,null,{"id":"c","file":"a.png"}]})",
                  {"a.png"}, {"Signature"}, "c", false},
        IndexCase{"files outside the folder",
                  R"({"items":[{"id":"a","file":"../victim.png"},{"id":"b","file":"/tmp/b.png"},{"id":"c","file":".."},)"
                  R"({"id":"d","file":"sub\\d.png"},{"id":"e","file":"C:e.png"}]})",
                  {}, {}, "", false},
        IndexCase{"truncated", twoEntries.left(60), {"a.png", "b.png"}, {}, "", true},
        IndexCase{"not an object", "[1,2]", {}, {}, "", true},
        IndexCase{"items not an array", R"({"items":{"id":"a"}})", {}, {}, "", true},
        IndexCase{"numeric defaultId", R"({"defaultId":7,"items":[]})", {}, {}, "", true},
        IndexCase{"empty file", "", {}, {}, "", true}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so each non-letter
        // in the label becomes an underscore, e.g. "a deleted image" gives a_deleted_image.
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QRegularExpression("[^A-Za-z]"), "_");
        return name.toStdString();
    });

// The input has keys out of order, an unknown source and an unreadable createdAt. After one rename
// the whole index is rewritten in the fixed key order: scanned is read as drawn, the bad createdAt
// becomes the constant timestamp expected below, and defaultId is null because none was stored,
// even though defaultSignature() falls back to the first item.
TEST_F(SignatureLibraryTest, AChangeWritesTheIndexBackKeyForKey) {
    writeAll(inFolder("a.png"), tinyPng);
    writeAll(inFolder("b.png"), tinyPng);
    writeAll(SignatureLibrary::indexPath(),
             R"({"items":[{"source":"scanned","file":"a.png","id":"a","name":"Alpha","createdAt":"2025-03-04T09:05:07.123456"},)"
             R"({"id":"b","name":"Beta","file":"b.png","createdAt":"not a date","source":"imported"}]})");
    await(library.reload());
    ASSERT_EQ(library.items().size(), 2);
    EXPECT_EQ(library.items()[0].source, SignatureSource::drawn);
    EXPECT_EQ(library.items()[1].source, SignatureSource::imported);

    // The new name is trimmed, and Alpha's six-digit createdAt passes through the rewrite
    // unchanged.
    await(library.rename(library.items()[1], "  Beta two "));
    EXPECT_EQ(readAll(SignatureLibrary::indexPath()),
              R"({"version":1,"defaultId":null,"items":[)"
              R"({"id":"a","name":"Alpha","file":"a.png","createdAt":"2025-03-04T09:05:07.123456","source":"drawn"},)"
              R"({"id":"b","name":"Beta two","file":"b.png","createdAt":"2026-01-01T00:00:00.000","source":"imported"}]})");
}

// _parseCreatedAt gives a microsecond count, and _formatCreatedAt writes it back with the same
// precision. .123456 keeps six digits, while .120 and .000 keep three, so a trailing zero of a
// millisecond value is not lost or padded to six.
TEST_F(SignatureLibraryTest, CreatedAtKeepsMillisecondsOrMicroseconds) {
    for (const QString text : {"2025-03-04T09:05:07.123456", "2025-03-04T09:05:07.120", "1999-12-31T23:59:59.000"}) {
        const std::optional<qint64> micros = SignatureLibrary::_parseCreatedAt(text);
        ASSERT_TRUE(micros) << text.toStdString();
        EXPECT_EQ(SignatureLibrary::_formatCreatedAt(*micros), text);
    }
    // A time with no fraction still parses, and comes back with three zero digits.
    EXPECT_EQ(SignatureLibrary::_formatCreatedAt(*SignatureLibrary::_parseCreatedAt("2025-03-04T09:05:07")),
              "2025-03-04T09:05:07.000");
    EXPECT_FALSE(SignatureLibrary::_parseCreatedAt("yesterday"));
}

// Fills the library to maxItems, which the counts below pin at 24. The refused add must leave the
// list, the images and the index bytes exactly as before.
TEST_F(SignatureLibraryTest, ATwentyFifthSignatureIsRefused) {
    for (int i = 0; i < SignatureLibrary::maxItems; ++i) ASSERT_TRUE(add("Sig")) << i;
    const QByteArray indexBefore = readAll(SignatureLibrary::indexPath());
    EXPECT_FALSE(add("One too many"));
    EXPECT_EQ(library.items().size(), 24);
    // Identical names are made unique by suffix: Sig, Sig 2, … Sig 24, with the newest listed
    // first.
    EXPECT_EQ(pngs().size(), 24);
    EXPECT_EQ(readAll(SignatureLibrary::indexPath()), indexBefore);
    EXPECT_EQ(library.items().first().name, "Sig 24");  // newest first, names made unique
}

// Removing the default stars the newest remaining entry (third, not second) and deletes its image.
// setDefault on an entry no longer listed is ignored. Removing the rest writes an empty items
// array with a null defaultId and leaves no PNG.
TEST_F(SignatureLibraryTest, RemovingTheStarredStarsTheNewestAndTheLastLeavesNone) {
    const SavedSignature first = *add("First");
    const SavedSignature second = *add("Second");
    const SavedSignature third = *add("Third");
    EXPECT_TRUE(library.isDefault(first));  // the first ever added is starred

    await(library.remove(first));
    EXPECT_TRUE(library.isDefault(third));
    EXPECT_FALSE(QFile::exists(inFolder(first.file)));
    await(library.setDefault(second));
    EXPECT_TRUE(library.isDefault(second));
    await(library.setDefault(first));  // gone: nothing changes
    EXPECT_TRUE(library.isDefault(second));

    await(library.remove(second));
    await(library.remove(third));
    EXPECT_TRUE(library.isEmpty());
    EXPECT_TRUE(readAll(SignatureLibrary::indexPath()).startsWith(R"({"version":1,"defaultId":null,"items":[]})"));
    EXPECT_TRUE(pngs().isEmpty());
}

TEST_F(SignatureLibraryTest, RemovingNeverReachesOutsideTheFolder) {
    // The file the ../ entry points at; it must still exist when the test ends.
    const QString victim = QDir(_appData.path()).filePath("Vellumor/victim.png");
    writeAll(victim, tinyPng);
    writeAll(SignatureLibrary::indexPath(), R"({"items":[{"id":"v","name":"V","file":"../victim.png"}]})");
    await(library.reload());
    // Built by hand because reload drops this entry, so remove and bytesOf must check the path
    // themselves rather than rely on the list.
    SavedSignature handMade{"v", "V", "../victim.png", 0, SignatureSource::drawn};
    await(library.remove(handMade));
    EXPECT_FALSE(await(library.bytesOf(handMade)));
    EXPECT_TRUE(QFile::exists(victim));
}

// A blank new name keeps the old one. Unlike add, rename does not make names unique, so "beta" may
// sit next to "Beta". A fresh library reading the file sees the same order, newest first.
TEST_F(SignatureLibraryTest, RenameKeepsTheOldNameForBlankAndAllowsDuplicates) {
    const SavedSignature a = *add("Alpha");
    const SavedSignature b = *add("Beta");
    await(library.rename(a, "   "));
    EXPECT_EQ(names(), (QStringList{"Beta", "Alpha"}));
    await(library.rename(a, "beta"));
    EXPECT_EQ(names(), (QStringList{"Beta", "beta"}));
    SignatureLibrary fromDisk;
    await(fromDisk.reload());
    EXPECT_EQ(fromDisk.items()[1].name, "beta");
    EXPECT_EQ(fromDisk.items()[0].id, b.id);
}

// Existing names are Signature and signature 2. Comparison ignores case, so SIGNATURE skips the
// taken suffix 2 and gets 3, and a blank request is named Signature 3 the same way. The suffix
// goes onto the whole asked name, so "signature 2" becomes "signature 2 2".
TEST_F(SignatureLibraryTest, UniqueNamesAndNamesFromFiles) {
    add("Signature");
    add("signature 2");
    const struct {
        const char* asked;
        const char* given;
    } unique[] = {{"SIGNATURE", "SIGNATURE 3"}, {"  ", "Signature 3"}, {"Other", "Other"}, {"signature 2", "signature 2 2"}};
    for (const auto& c : unique) EXPECT_EQ(library._uniqueName(c.asked), c.given) << c.asked;

    const struct {
        const char* file;
        const char* name;
    } fromFile[] = {{"my_signature-scan.png", "my signature scan"}, {"my-sig__scan.jpeg", "my sig scan"},
                    {".png", ".png"}, {"__.jpg", "Signature"}, {"archive.tar.gz", "archive.tar"}, {"plain", "plain"}};
    // Only the last extension is dropped, and runs of _ or - become single spaces. If nothing is
    // left after that (__.jpg), the name is Signature, while .png stays as it is.
    for (const auto& c : fromFile) EXPECT_EQ(SignatureLibrary::_nameFromFile(c.file), c.name) << c.file;
}

// The failed add must roll back fully: only Kept stays listed, Kept stays the default, and no PNG
// for the refused add is left behind.
TEST_F(SignatureLibraryTest, AnUnwritableIndexRefusesTheAddAndLeavesNoImage) {
    await(library.reload());
    const SavedSignature kept = *add("Kept");
    // A folder where the index goes: the replacing rename cannot succeed.
    QFile::remove(SignatureLibrary::indexPath());
    // writeAll's mkpath creates indexPath itself as a folder and puts a file inside it, so the
    // path is a non-empty folder.
    writeAll(SignatureLibrary::indexPath() + "/blocker", "x");
    EXPECT_FALSE(add("Lost"));
    EXPECT_EQ(names(), QStringList{"Kept"});
    EXPECT_TRUE(library.isDefault(kept));
    EXPECT_EQ(pngs(), QStringList{kept.file});
}

// Two adds and a reload start before any is awaited. The reload must not replace the list with an
// index read before both adds were written, so both names survive, newest first, and a fresh
// library finds both on disk.
TEST_F(SignatureLibraryTest, OverlappingChangesAllLandBeforeALaterReload) {
    await(library.reload());
    auto first = library.add("One", tinyPng, SignatureSource::drawn);
    auto second = library.add("Two", tinyPng, SignatureSource::drawn);
    auto reread = library.reload();
    ASSERT_TRUE(await(std::move(first)));
    ASSERT_TRUE(await(std::move(second)));
    await(std::move(reread));
    EXPECT_EQ(names(), (QStringList{"Two", "One"}));
    SignatureLibrary fromDisk;
    await(fromDisk.reload());
    EXPECT_EQ(fromDisk.items().size(), 2);
}

// After the PNG is deleted outside the library, imageExists checks the disk, and bytesOf gives an
// empty optional rather than empty bytes.
TEST_F(SignatureLibraryTest, ImagesAreReadBackAndAMissingOneIsNone) {
    const SavedSignature a = *add("A");
    EXPECT_EQ(await(library.bytesOf(a)), tinyPng);
    QFile::remove(inFolder(a.file));
    EXPECT_FALSE(library.imageExists(a));
    EXPECT_FALSE(await(library.bytesOf(a)));
}

}  // namespace
