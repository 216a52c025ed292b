#pragma once
// The documents the benchmarks work on, made in memory.
#include <QByteArray>

// `pages` A4 pages, each with a "Page N" line and 50 lines of text.
QByteArray makeTextDocument(int pages);
