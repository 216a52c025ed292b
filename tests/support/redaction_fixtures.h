#pragma once
// Documents that hide a word in the places a redaction has to clear, one
// place at a time or all at once.
#include <QByteArray>
#include <QString>

namespace testing_support {

// Where a word can hide in a PDF.
enum class HidingPlace {
    pageText,         // the text of page 1
    note,             // a sticky note's text on page 1
    formField,        // the value of the text field "code" on page 1
    properties,       // the document information (title)
    bookmark,         // an outline entry's title
    attachment,       // an attached file's name and contents
    earlierRevision,  // a catalog entry of the first revision, replaced by an incremental update
    hiddenPageData,   // page 1's /PieceInfo
    picture,          // page 1 is a picture of the word, without any text
};

// A one-page document whose only copy of `word` is in `place`; it carries no
// document information or metadata of its own.
QByteArray documentHidingIn(HidingPlace place, const QString& word);

// Four pages holding `word` everywhere at once:
//  page 1 untouched text, with a note mentioning the word and /PieceInfo holding it;
//  page 2 cropped (CropBox inside the MediaBox), the word twice in its text;
//  page 3 turned by /Rotate 90, the word in its text;
//  page 4 untouched text, with the form field "code" whose value is the word.
// Also the title, XMP metadata, a bookmark, an attached file and an
// incremental revision whose first catalog held the word.
QByteArray documentHidingEverywhere(const QString& word);

// One page whose text holds `word` and which also shows it in a picture.
QByteArray documentWithWordInTextAndPicture(const QString& word);

// Strips /Info and catalog /Metadata (QPdfWriter writes both).
QByteArray withoutDocumentData(const QByteArray& pdf);

// Appends an incremental update that replaces the catalog by a copy without
// `key`; the old catalog stays in the file's bytes.
QByteArray withIncrementalCatalogUpdate(const QByteArray& pdf, const QByteArray& key);

}  // namespace testing_support
