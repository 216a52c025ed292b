#pragma once
// What every fuzz target shares: a Qt application made once (the text layer's
// engine wants one), and a run of our code in which a UserError is the
// expected way to refuse bad input. Anything else escaping is a finding.
#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

#include "services/user_error.h"

namespace fuzz_support {

inline void ensureApplication() {
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vellumor-fuzz";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Runs `work`; a UserError is a refusal, not a fault.
template <typename F>
void refusalsAllowed(F&& work) {
    try {
        work();
    } catch (const vellumor::UserError&) {
    }
}

}  // namespace fuzz_support
